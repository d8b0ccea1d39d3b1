// Routes the codecs' zlib calls through the dynamically loaded library.
#include "imaging/bridges/zlib/ZlibBridge.h"

#include <array>

namespace imaging::zlib {
namespace {

// The value of Z_OK that every call's result is compared against.
constexpr int zlibOk = 0;
// Passed as compress2's level argument.
constexpr std::intptr_t bestCompression = 9;

// cCDECL takes only integers, so pointers travel as pointer-sized integers.
std::intptr_t asParameter(const void* address) { return reinterpret_cast<std::intptr_t>(address); }

}  // namespace

bool ZlibBridge::start() {
  // Resetting first means a failed restart leaves the bridge unavailable rather than pointing at
  // an earlier library.
  kind_ = zlibNone;
  caller_.reset();
  ZlibLocation location;
  if (!LocateZlib(false, location)) return false;
  // LocateZlib sets isCdecl whenever it succeeds outside check-only mode; without it kind_ is
  // still set but caller_ stays null, and each call below then fails.
  if (location.isCdecl) {
    caller_ = std::make_unique<cCDECL>();
    // The library vanished between the search and the load: behave as without zlib.
    if (!caller_->DllLoad(location.libraryName)) {
      caller_.reset();
      return false;
    }
  }
  kind_ = location.kind;
  // Example: libz.so.1 exporting compress2 gives 2 + 32 = 34; available() masks off 32 and sees 2.
  if (location.hasCompress2) kind_ += zlibHasCompress2;
  return true;
}

bool ZlibBridge::ZlibUncompress(std::uint8_t* destination, unsigned long& destinationLength,
                                const std::uint8_t* source, unsigned long sourceLength) {
  // Both checks are needed because kind_ can be set while caller_ is null.
  if (!available() || !caller_) return false;
  // destinationLength is passed by address so zlib writes the produced size back through the
  // reference.
  const std::array<std::intptr_t, 4> parameters{asParameter(destination), asParameter(&destinationLength),
                                                asParameter(source), static_cast<std::intptr_t>(sourceLength)};
  const auto result = caller_->CallFunc("uncompress", parameters);
  // A CallFunc error, such as a missing export, is reported as false like any non-Z_OK code.
  return result && static_cast<int>(result.value) == zlibOk;
}

bool ZlibBridge::ZlibCompress(std::uint8_t* destination, unsigned long& destinationLength,
                              const std::uint8_t* source, unsigned long sourceLength) {
  if (!available() || !caller_) return false;
  // The flag bit comes from start, set only when the search saw compress2 exported.
  if (kind_ & zlibHasCompress2) {
    const std::array<std::intptr_t, 5> parameters{asParameter(destination), asParameter(&destinationLength),
                                                  asParameter(source), static_cast<std::intptr_t>(sourceLength),
                                                  bestCompression};
    const auto result = caller_->CallFunc("compress2", parameters);
    return result && static_cast<int>(result.value) == zlibOk;
  }
  // zlib's compress uses its default level.
  const std::array<std::intptr_t, 4> parameters{asParameter(destination), asParameter(&destinationLength),
                                                asParameter(source), static_cast<std::intptr_t>(sourceLength)};
  const auto result = caller_->CallFunc("compress", parameters);
  return result && static_cast<int>(result.value) == zlibOk;
}

std::uint32_t ZlibBridge::ZlibCrc32(const std::uint8_t* data, unsigned long length) {
  if (!available() || !caller_) return 0;
  // The first argument is the starting CRC, so the result covers this buffer alone.
  const std::array<std::intptr_t, 3> parameters{0, asParameter(data), static_cast<std::intptr_t>(length)};
  const auto result = caller_->CallFunc("crc32", parameters);
  return result ? static_cast<std::uint32_t>(result.value) : 0;
}

int ZlibBridge::ZlibInflateInit(ZlibStream& stream) {
  if (!available() || !caller_) return zlibUnavailable;
  // inflateInit is a macro over inflateInit_, which checks the major version
  // and the size of the state it is handed.
  static constexpr char version[] = "1";
  // zlib compares this size with its own z_stream, so ZlibStream's layout must match it.
  const std::array<std::intptr_t, 3> parameters{asParameter(&stream), asParameter(version),
                                                static_cast<std::intptr_t>(sizeof stream)};
  const auto result = caller_->CallFunc("inflateInit_", parameters);
  return result ? static_cast<int>(result.value) : zlibUnavailable;
}

int ZlibBridge::ZlibInflate(ZlibStream& stream) {
  if (!available() || !caller_) return zlibUnavailable;
  // 0 is Z_NO_FLUSH.
  constexpr std::intptr_t noFlush = 0;
  const std::array<std::intptr_t, 2> parameters{asParameter(&stream), noFlush};
  const auto result = caller_->CallFunc("inflate", parameters);
  // A failed call, such as a missing inflate export, also yields zlibUnavailable.
  return result ? static_cast<int>(result.value) : zlibUnavailable;
}

int ZlibBridge::ZlibInflateEnd(ZlibStream& stream) {
  if (!available() || !caller_) return zlibUnavailable;
  const std::array<std::intptr_t, 1> parameters{asParameter(&stream)};
  const auto result = caller_->CallFunc("inflateEnd", parameters);
  return result ? static_cast<int>(result.value) : zlibUnavailable;
}

}  // namespace imaging::zlib
