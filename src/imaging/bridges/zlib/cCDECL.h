// Calls a named export of a dynamically loaded library with up to five
// integer parameters. The original design needed machine-code thunks to call
// caller-cleans functions; x86-64 Linux has one calling convention, so here a
// call is a plain call through the looked-up address, and the interface
// (errors, look-up-once rule, LastError, WrapCallback) is what remains.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace imaging::zlib {

// An error CallFunc reports instead of performing the call.
struct CdeclError {
  std::int32_t number = 0;
  std::string source;
  std::string description;
};

inline constexpr std::int32_t cdeclErrDllNotLoaded = static_cast<std::int32_t>(0x80040000u);
inline constexpr std::int32_t cdeclErrFunctionNotFound = static_cast<std::int32_t>(0x80040001u);
inline constexpr std::int32_t cdeclErrTooManyParameters = static_cast<std::int32_t>(0x80040002u);
inline constexpr int cdeclMaxParameters = 5;

// The outcome of CallFunc: the function's result register, or the error that
// kept the call from being made. Parameters and the result are pointer-sized
// here (a parameter is a value or an address, and addresses are 64-bit).
struct CdeclCallResult {
  std::intptr_t value = 0;
  std::optional<CdeclError> error;
  explicit operator bool() const { return !error; }
};

class cCDECL {
 public:
  cCDECL() = default;
  // Owns its library handle: unlike the original, which left the library
  // loaded for the rest of the process, the handle is released with the
  // object (dlopen counts references, so other users are unaffected).
  ~cCDECL();
  cCDECL(const cCDECL&) = delete;
  cCDECL& operator=(const cCDECL&) = delete;

  // Loads the library; on success the next CallFunc looks its function up
  // again. A library loaded earlier is released first.
  bool DllLoad(const std::string& sName);
  // Releases the loaded library; false when none was loaded or the release failed.
  bool DllUnload();
  // Calls sFunction with ParmLongs as its parameters (first element first).
  // The name is looked up only when it differs from the last one (case
  // sensitive) or after a DllLoad.
  CdeclCallResult CallFunc(const std::string& sFunction, std::span<const std::intptr_t> ParmLongs);
  // errno as it stood right after the latest CallFunc (reset to 0 before it).
  std::int32_t LastError() const { return lastError_; }
  // With one calling convention there is nothing to adapt: the routine's own
  // address is what caller-cleans code calls. nParms is kept for the interface.
  std::intptr_t WrapCallback(std::intptr_t nModFuncAddr, int nParms) const;
  // How many times CallFunc resolved a name; shows the look-up-once rule at work.
  int lookupCount() const { return lookupCount_; }

 private:
  std::int32_t lastError_ = 0;
  bool lookUpAgain_ = false;
  void* module_ = nullptr;
  void* function_ = nullptr;
  std::string lastFunctionName_;
  int lookupCount_ = 0;
};

}  // namespace imaging::zlib
