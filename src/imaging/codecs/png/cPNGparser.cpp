// Route choice and DIB adapter for PNG decoding.
#include "imaging/codecs/png/cPNGparser.h"

#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/codecs/png/PngStreamLoader.h"
#include "imaging/codecs/png/cPNGwriter.h"
#include "imaging/dib/c32bppDIB.h"

#include "core/PixelBudget.h"

#include <algorithm>

namespace imaging {
namespace {

// The decoder's view of a c32bppDIB.
class DibSink final : public png::PngPixelSink {
 public:
  explicit DibSink(c32bppDIB& dib) : dib_(dib) {}
  // A decoded image is held to the pixel budget, not only to the bitmap's
  // 32-bit rule.
  bool InitializeDIB(std::int32_t width, std::int32_t height) override {
    if (!core::fitsPixelBudget(width, height)) {
      dib_.DestroyDIB();
      return false;
    }
    return dib_.InitializeDIB(width, height);
  }
  std::uint8_t* BitsPointer() override { return dib_.BitsPointer(); }
  void DestroyDIB() override { dib_.DestroyDIB(); }
  void SetDecoded(bool alpha, std::int32_t imageType) override {
    dib_.setAlpha(alpha);
    dib_.setImageType(imageType);
  }

 private:
  c32bppDIB& dib_;
};

// GDI+ is available when the caller holds a session or the library is there.
bool gdiplusAvailable(int token) { return token != 0 || gdiplus::libraryPresent(); }

}  // namespace

bool cPNGparser::LoadFile(int FileHandle, const std::string& FileName, c32bppDIB& dibClass, int& GlobalToken) {
  // Every load passes here first, so the engine's PNG encoder is in place
  // before anything can be saved.
  installPngWriter();
  DibSink sink(dibClass);
  const int token = GlobalToken;
  return png::loadPngFile(FileHandle, sink, [&] {
    return gdiplusAvailable(token) && cGDIPlus().LoadWithGDIplus(FileName, {}, dibClass, token);
  });
}

bool cPNGparser::LoadStream(std::span<const std::uint8_t> Stream, c32bppDIB& dibClass, std::int64_t streamOffset,
                            std::int64_t streamLength, int& GlobalToken) {
  installPngWriter();
  if (streamOffset < 0 || streamLength < 0 || static_cast<std::uint64_t>(streamOffset) > Stream.size()) return false;
  const auto available = Stream.size() - static_cast<std::size_t>(streamOffset);
  const auto length = std::min<std::uint64_t>(available, static_cast<std::uint64_t>(streamLength));
  const auto range = Stream.subspan(static_cast<std::size_t>(streamOffset), static_cast<std::size_t>(length));
  DibSink sink(dibClass);
  const int token = GlobalToken;
  return png::loadPngStream(range, sink, [&] {
    return gdiplusAvailable(token) && cGDIPlus().LoadWithGDIplus("", range, dibClass, token);
  });
}

}  // namespace imaging
