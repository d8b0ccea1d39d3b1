/*
 * Exercises cBMPparser: LoadStream on 32-bit bitmaps built in memory by the fixtures, on images
 * encoded to other formats, and on damaged headers, plus ConvertstdPicTo32bpp on platform bitmap
 * handles and the himetricToPixels helper. Each case loads into a fresh PixelDib and reads pixels
 * back through pixelTopDown as 0xAARRGGBB.
 */
#include "imaging/codecs/bmp/cBMPparser.h"

#include "ImageFixtures.h"
#include "imaging/dib/ImageType.h"
#include "imaging/load/PixelDib.h"
#include "platform/picture/GdiHandles.h"

#include <gtest/gtest.h>

namespace {

using fixtures::Bgra;
using imaging::cBMPparser;
using imaging::PixelDib;

// All-0 and all-255 alpha both load as an opaque bitmap: a corner of {10,20,30} in B,G,R order
// reads 0xFF1E140A. A straight corner {200,100,50,128} is premultiplied to 50*128/255≈25,
// 100*128/255≈50 and 200*128/255≈100, giving 0x80193264. That is the same value a premultiplied
// corner {100,50,25,128} keeps unchanged.
TEST(BmpParser, ThirtyTwoBitAlphaKinds) {
  struct Case {
    const char* what;
    Bgra corner;  // pixel (0, 0); the rest is opaque grey
    bool allSame;  // every pixel is the corner pixel
    int type;
    bool alpha;
    std::uint32_t expected;
  };
  for (const Case& c : {Case{"all alpha 0", {10, 20, 30, 0}, true, imaging::imgBitmap, false, 0xFF1E140Au},
                        Case{"all alpha 255", {10, 20, 30, 255}, true, imaging::imgBitmap, false, 0xFF1E140Au},
                        Case{"straight alpha", {200, 100, 50, 128}, false, imaging::imgBmpARGB, true, 0x80193264u},
                        Case{"premultiplied alpha", {100, 50, 25, 128}, false, imaging::imgBmpPARGB, true, 0x80193264u}}) {
    const auto bytes = fixtures::bitmap32(5, 3, false, [&](int x, int y) {
      // Grey 7 at alpha 255 fits both straight and premultiplied data, so in the mixed cases the
      // corner alone decides the kind.
      return c.allSame || (x == 0 && y == 0) ? c.corner : Bgra{7, 7, 7, 255};
    });
    PixelDib dib;
    ASSERT_TRUE(cBMPparser().LoadStream(bytes, dib)) << c.what;
    EXPECT_EQ(dib.ImageType(), c.type) << c.what;
    EXPECT_EQ(dib.Alpha(), c.alpha) << c.what;
    EXPECT_EQ(dib.pixelTopDown(0, 0), c.expected) << c.what;
  }
}

TEST(BmpParser, TopDownAndBottomUpRowsAgree) {
  const auto pixel = [](int x, int y) {
    return Bgra{static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10), 0, 255};
  };
  // Both row orders must read back alike, with blue carrying x*10 and green y*10; for example,
  // (3,2) gives 0xFF00141E.
  for (bool topDown : {false, true}) {
    PixelDib dib;
    ASSERT_TRUE(cBMPparser().LoadStream(fixtures::bitmap32(4, 3, topDown, pixel), dib));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(dib.pixelTopDown(x, y), 0xFF000000u | std::uint32_t(y * 10) << 8 | std::uint32_t(x * 10))
            << (topDown ? "top-down " : "bottom-up ") << x << "," << y;
  }
}

TEST(BmpParser, OtherFormatsThroughThePictureLoader) {
  const auto pattern = [](int x, int y) { return (x + y) % 2 ? 0xFF204080u : 0xFFF0E0D0u; };
  // JPEG is lossy, so only the BMP round trip checks an exact colour; for both formats, pixel
  // (5,5) need only be opaque.
  for (const char* format : {"bmp", "jpg"}) {
    PixelDib dib;
    ASSERT_TRUE(cBMPparser().LoadStream(fixtures::qtEncoded(16, 8, format, pattern, 100), dib)) << format;
    EXPECT_EQ(dib.Width(), 16);
    EXPECT_EQ(dib.Height(), 8);
    EXPECT_EQ(dib.ImageType(), imaging::imgBitmap) << format;
    EXPECT_FALSE(dib.Alpha());
    if (std::string(format) == "bmp") {
      EXPECT_EQ(dib.pixelTopDown(1, 0), 0xFF204080u);
    }
    EXPECT_EQ(dib.pixelTopDown(5, 5) >> 24, 0xFFu);
  }
}

// The platform picture loader reads only what the system's loader reads;
// PNG, TIFF and WebP (which keep alpha through the graphics library) are
// refused here, and the DIB is left as it was.
TEST(BmpParser, FormatsThePictureLoaderDoesNotReadAreRefused) {
  // Column 0 has alpha 0x80, so each encoded image carries real transparency.
  const auto half = [](int x, int) { return x ? 0xFF204080u : 0x80F0E0D0u; };
  for (const char* format : {"png", "tiff", "webp"}) {
    PixelDib dib;
    EXPECT_FALSE(cBMPparser().LoadStream(fixtures::qtEncoded(16, 8, format, half, 100), dib)) << format;
    EXPECT_FALSE(dib.hasImage()) << format;
  }
}

TEST(BmpParser, Refusals) {
  auto bytes = fixtures::bitmap32(4, 4, false, [](int, int) { return Bgra{1, 1, 1, 255}; });
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  // Bytes 18 and 22 are the little-endian width and height after the 14-byte file header, and 0x80
  // in byte 21 sets the width's sign bit. The last check feeds 100 bytes with no BMP signature.
  for (const Case& c : {Case{"zero width", 18, 0}, Case{"negative width", 21, 0x80}, Case{"zero height", 22, 0}}) {
    auto spoilt = bytes;
    if (c.what == std::string("zero width") || c.what == std::string("zero height"))
      std::fill_n(spoilt.begin() + static_cast<std::ptrdiff_t>(c.at), 4, 0);
    else
      spoilt[c.at] = c.value;
    PixelDib dib;
    EXPECT_FALSE(cBMPparser().LoadStream(spoilt, dib)) << c.what;
    EXPECT_FALSE(dib.hasImage());
  }
  PixelDib dib;
  EXPECT_FALSE(cBMPparser().LoadStream(fixtures::Bytes(100, 0x42), dib));
}

TEST(BmpParser, BitmapHandles) {
  // For a 2x1 handle, the 32-bit one keeps alpha and premultiplies 200 at 128 to 100 (0x64). The
  // 24-bit one made from the same bytes drops alpha, so 200 reads opaque as 0xFFC8C8C8. A null
  // handle is refused.
  platform::BitmapBits bits;
  bits.width = 2;
  bits.height = 1;
  bits.bitsPerPixel = 32;
  bits.bgra = {200, 200, 200, 128, 1, 2, 3, 255};
  platform::OwnedGdiHandle alpha(platform::createBitmap(bits));
  PixelDib dib;
  ASSERT_TRUE(cBMPparser().ConvertstdPicTo32bpp(nullptr, alpha.get(), dib));
  EXPECT_EQ(dib.ImageType(), imaging::imgBmpARGB);
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0x80646464u);
  EXPECT_EQ(dib.pixelTopDown(1, 0), 0xFF030201u);

  bits.bitsPerPixel = 24;
  platform::OwnedGdiHandle opaque(platform::createBitmap(bits));
  ASSERT_TRUE(cBMPparser().ConvertstdPicTo32bpp(nullptr, opaque.get(), dib));
  EXPECT_EQ(dib.ImageType(), imaging::imgBitmap);
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0xFFC8C8C8u);

  EXPECT_FALSE(cBMPparser().ConvertstdPicTo32bpp(nullptr, 0, dib));
}

TEST(BmpParser, HimetricToPixels) {
  // With 2540, a second argument of 15 gives 96 and 12 gives 120. So 423 scales to
  // 423*96/2540≈15.99, and the result of 16 shows rounding rather than truncation.
  EXPECT_EQ(imaging::himetricToPixels(423, 15), 16);
  EXPECT_EQ(imaging::himetricToPixels(2540, 15), 96);
  EXPECT_EQ(imaging::himetricToPixels(2540, 12), 120);
  EXPECT_EQ(imaging::himetricToPixels(0, 15), 0);
}

}  // namespace
