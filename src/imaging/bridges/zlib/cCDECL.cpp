// Plain-call implementation of the dynamic function caller.
#include "imaging/bridges/zlib/cCDECL.h"

#include <dlfcn.h>

#include <cerrno>

namespace imaging::zlib {
namespace {

CdeclCallResult failure(std::int32_t number, std::string description) {
  CdeclCallResult result;
  result.error = CdeclError{number, "cCDECL", std::move(description)};
  return result;
}

// Every parameter travels in an integer register, so calling a function
// through a pointer with the matching number of intptr_t parameters is what
// the C calling convention of this platform does for integer and pointer
// arguments. The result register is returned whole; callers narrow it to the
// function's real return type.
std::intptr_t callWith(void* function, std::span<const std::intptr_t> p) {
  using F0 = std::intptr_t (*)();
  using F1 = std::intptr_t (*)(std::intptr_t);
  using F2 = std::intptr_t (*)(std::intptr_t, std::intptr_t);
  using F3 = std::intptr_t (*)(std::intptr_t, std::intptr_t, std::intptr_t);
  using F4 = std::intptr_t (*)(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t);
  using F5 = std::intptr_t (*)(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t);
  switch (p.size()) {
    case 0: return reinterpret_cast<F0>(function)();
    case 1: return reinterpret_cast<F1>(function)(p[0]);
    case 2: return reinterpret_cast<F2>(function)(p[0], p[1]);
    case 3: return reinterpret_cast<F3>(function)(p[0], p[1], p[2]);
    case 4: return reinterpret_cast<F4>(function)(p[0], p[1], p[2], p[3]);
    default: return reinterpret_cast<F5>(function)(p[0], p[1], p[2], p[3], p[4]);
  }
}

}  // namespace

cCDECL::~cCDECL() { DllUnload(); }

bool cCDECL::DllLoad(const std::string& sName) {
  DllUnload();
  module_ = dlopen(sName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) return false;
  lookUpAgain_ = true;
  return true;
}

bool cCDECL::DllUnload() {
  if (!module_) return false;
  const bool released = dlclose(module_) == 0;
  module_ = nullptr;
  function_ = nullptr;
  return released;
}

CdeclCallResult cCDECL::CallFunc(const std::string& sFunction, std::span<const std::intptr_t> ParmLongs) {
  if (!module_) return failure(cdeclErrDllNotLoaded, "DLL not loaded");
  if (lookUpAgain_ || sFunction != lastFunctionName_ || !function_) {
    void* address = dlsym(module_, sFunction.c_str());
    ++lookupCount_;
    if (!address) return failure(cdeclErrFunctionNotFound, "Failed to locate function: " + sFunction);
    function_ = address;
    lookUpAgain_ = false;
    lastFunctionName_ = sFunction;
  }
  if (ParmLongs.size() > static_cast<std::size_t>(cdeclMaxParameters))
    return failure(cdeclErrTooManyParameters, "Too many parameters");
  errno = 0;
  CdeclCallResult result;
  result.value = callWith(function_, ParmLongs);
  lastError_ = errno;
  return result;
}

std::intptr_t cCDECL::WrapCallback(std::intptr_t nModFuncAddr, int /*nParms*/) const { return nModFuncAddr; }

}  // namespace imaging::zlib
