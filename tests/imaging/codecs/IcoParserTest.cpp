#include "imaging/codecs/ico/cICOparser.h"

#include "ImageFixtures.h"
#include "imaging/dib/ImageType.h"
#include "imaging/load/PixelDib.h"
#include "platform/picture/GdiHandles.h"

#include "imaging/support/PeakMemoryInChild.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using fixtures::BitmapEntry;
using fixtures::Bgra;
using imaging::cICOparser;
using imaging::PixelDib;

void put16Le(fixtures::Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32Le(fixtures::Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

fixtures::IconEntry solidEntry(int width, int height, int bits, Bgra colour = {10, 20, 30, 255}) {
  BitmapEntry e;
  e.width = width;
  e.height = height;
  e.bitCount = bits;
  if (bits <= 8) {
    e.palette = {Bgra{0, 0, 0, 0}, colour};
    e.pixel = [](int, int) { return Bgra{1, 0, 0, 0}; };  // palette index 1
  } else {
    e.pixel = [colour](int, int) { return colour; };
  }
  return fixtures::bitmapIconEntry(e);
}

// 16x16 4-bit, 32x32 8-bit, 32x32 32-bit, 48x48 32-bit.
fixtures::Bytes fourSizes() {
  return fixtures::iconFile(1, {solidEntry(16, 16, 4), solidEntry(32, 32, 8), solidEntry(32, 32, 32),
                                solidEntry(48, 48, 32)});
}

TEST(IcoParser, ChoosesEntryByScore) {
  struct Case {
    int width, height, bits, expectedWidth, expectedType;
  };
  for (const Case c : {Case{32, 32, 32, 32, imaging::imgIconARGB}, Case{24, 24, 32, 32, imaging::imgIconARGB},
                       Case{64, 64, 32, 48, imaging::imgIconARGB}, Case{16, 16, 4, 16, imaging::imgIcon},
                       Case{0, 0, 8, 32, imaging::imgIcon}}) {
    auto bytes = fourSizes();
    PixelDib dib;
    cICOparser parser;
    EXPECT_TRUE(parser.LoadStream(bytes, c.width, c.height, &dib, 0, c.bits)) << c.width;
    EXPECT_EQ(dib.Width(), c.expectedWidth) << c.width << "x" << c.height << "@" << c.bits;
    EXPECT_EQ(dib.ImageType(), c.expectedType) << c.width;
  }
}

TEST(IcoParser, DirectoryOnlyModeFillsPropertiesWithoutDecoding) {
  auto bytes = fixtures::iconFile(1, {solidEntry(16, 16, 4), solidEntry(48, 32, 24)});
  cICOparser parser;
  ASSERT_TRUE(parser.LoadStream(bytes, 32, 32, nullptr, 0, 32));
  ASSERT_EQ(parser.IconCount(), 2);
  EXPECT_EQ(parser.Width(2), 48);
  EXPECT_EQ(parser.Height(2), 32);
  EXPECT_EQ(parser.bitDepth(1), 4);
  EXPECT_EQ(parser.ColorCount(1), 16);
  EXPECT_EQ(parser.ColorCount(2), 0);
  EXPECT_EQ(parser.ColorByteOffset(1), 6 + 32 + 40 + 64);
  EXPECT_EQ(parser.Width(3), 0);
  EXPECT_FALSE(parser.IsIconPNG(1));
}

TEST(IcoParser, NonSquareEntryDecodesAtItsSize) {
  BitmapEntry e;
  e.width = 48;
  e.height = 32;
  e.bitCount = 24;
  e.pixel = [](int x, int y) { return Bgra{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 0}; };
  auto bytes = fixtures::iconFile(1, {fixtures::bitmapIconEntry(e)});
  PixelDib dib;
  ASSERT_TRUE(cICOparser().LoadStream(bytes, 48, 32, &dib));
  ASSERT_EQ(dib.Width(), 48);
  ASSERT_EQ(dib.Height(), 32);
  EXPECT_EQ(dib.pixelTopDown(47, 0), 0xFF07002Fu);
  EXPECT_EQ(dib.pixelTopDown(3, 31), 0xFF071F03u);
}

TEST(IcoParser, EveryBitmapDepthDecodesWithMask) {
  // A checker of two colours; the left column masked out.
  const Bgra red{0, 0, 255, 255}, blue{255, 0, 0, 255};
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    BitmapEntry e;
    e.width = 9;  // odd widths exercise row padding
    e.height = 5;
    e.bitCount = bits;
    e.palette = {red, blue};
    e.pixel = [&](int x, int y) {
      const bool second = (x + y) % 2 != 0;
      if (bits <= 8) return Bgra{static_cast<std::uint8_t>(second ? 1 : 0), 0, 0, 0};
      return second ? blue : red;
    };
    e.mask = [](int x, int) { return x == 0; };
    auto bytes = fixtures::iconFile(1, {fixtures::bitmapIconEntry(e)});
    PixelDib dib;
    ASSERT_TRUE(cICOparser().LoadStream(bytes, 9, 5, &dib)) << bits;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x) {
        std::uint32_t expected = (x + y) % 2 ? 0xFF0000FFu : 0xFFFF0000u;
        if (x == 0 && bits != 32) expected = 0;  // 32-bit entries ignore the mask
        ASSERT_EQ(dib.pixelTopDown(x, y), expected) << bits << " bits at " << x << "," << y;
      }
    EXPECT_EQ(dib.Alpha(), true) << bits;
    EXPECT_EQ(dib.ImageType(), bits == 32 ? imaging::imgIconARGB : imaging::imgIcon) << bits;
  }
}

TEST(IcoParser, SixteenBitChannelsWidenByRepeatingHighBits) {
  BitmapEntry e;
  e.width = e.height = 2;
  e.bitCount = 16;
  e.pixel = [](int x, int) { return x ? Bgra{0xFF, 0x80, 0x08, 0} : Bgra{0, 0, 0, 0}; };
  auto bytes = fixtures::iconFile(1, {fixtures::bitmapIconEntry(e)});
  PixelDib dib;
  ASSERT_TRUE(cICOparser().LoadStream(bytes, 2, 2, &dib));
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0xFF000000u);
  // 5-bit 31 -> 255, 16 -> 132, 1 -> 8
  EXPECT_EQ(dib.pixelTopDown(1, 0), 0xFF0884FFu);
}

TEST(IcoParser, ThirtyTwoBitAlphaRules) {
  BitmapEntry e;
  e.width = 3;
  e.height = 1;
  e.bitCount = 32;
  e.pixel = [](int x, int) {
    if (x == 0) return Bgra{200, 100, 50, 0};
    if (x == 1) return Bgra{200, 100, 50, 255};
    return Bgra{200, 100, 50, 128};
  };
  e.mask = [](int, int) { return true; };
  auto bytes = fixtures::iconFile(1, {fixtures::bitmapIconEntry(e)});
  PixelDib dib;
  ASSERT_TRUE(cICOparser().LoadStream(bytes, 3, 1, &dib));
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0u);
  EXPECT_EQ(dib.pixelTopDown(1, 0), 0xFF3264C8u);
  EXPECT_EQ(dib.pixelTopDown(2, 0), 0x80193264u);  // 200*128/255 = 100, 50, 25
  EXPECT_TRUE(dib.Alpha());

  // All alpha bytes 0: fully transparent, the (clear) mask is not consulted.
  e.pixel = [](int, int) { return Bgra{9, 9, 9, 0}; };
  e.mask = nullptr;
  bytes = fixtures::iconFile(1, {fixtures::bitmapIconEntry(e)});
  ASSERT_TRUE(cICOparser().LoadStream(bytes, 3, 1, &dib));
  for (int x = 0; x < 3; ++x) EXPECT_EQ(dib.pixelTopDown(x, 0), 0u);
}

TEST(IcoParser, CursorWithFourBitEntry) {
  for (bool anyMaskBit : {false, true}) {
    BitmapEntry e;
    e.width = e.height = 8;
    e.bitCount = 4;
    e.palette = {Bgra{0, 0, 0, 0}, Bgra{0, 255, 0, 0}};
    e.pixel = [](int, int) { return Bgra{1, 0, 0, 0}; };
    if (anyMaskBit) e.mask = [](int x, int y) { return x == 7 && y == 7; };
    auto bytes = fixtures::iconFile(2, {fixtures::bitmapIconEntry(e)});
    PixelDib dib;
    ASSERT_TRUE(cICOparser().LoadStream(bytes, 8, 8, &dib));
    EXPECT_EQ(dib.ImageType(), imaging::imgCursor);
    EXPECT_EQ(dib.Alpha(), anyMaskBit);
    EXPECT_EQ(dib.pixelTopDown(7, 7), anyMaskBit ? 0u : 0xFF00FF00u);
  }
}

TEST(IcoParser, PngEntryOf256) {
  auto bytes = fixtures::iconFile(1, {solidEntry(16, 16, 8), fixtures::pngIconEntry(256, 256, 0x80FF0000u)});
  cICOparser parser;
  PixelDib dib;
  ASSERT_TRUE(parser.LoadStream(bytes, 256, 256, &dib, 0, 32));
  EXPECT_TRUE(parser.IsIconPNG(2));
  EXPECT_EQ(parser.Width(2), 256);
  EXPECT_EQ(parser.Height(2), 256);
  EXPECT_EQ(parser.bitDepth(2), 32);  // derived from IHDR (colour type 6)
  EXPECT_EQ(dib.Width(), 256);
  EXPECT_EQ(dib.ImageType(), imaging::imgPNGicon);
  EXPECT_EQ(dib.pixelTopDown(10, 10), 0x80800000u);
}

// The corrections the decoder makes (a missing header bit count, the
// decoded entry's header) go into its own copy: the caller's bytes, which
// the loaders keep and the form designer saves, stay as they were.
TEST(IcoParser, CallersBytesStayAsTheyWere) {
  BitmapEntry e;
  e.width = e.height = 4;
  e.bitCount = 24;
  e.zeroHeaderBitCount = true;  // the directory's bit count fills it in
  e.pixel = [](int, int) { return Bgra{1, 2, 3, 0}; };
  const auto original = fixtures::iconFile(1, {fixtures::bitmapIconEntry(e)});
  auto bytes = original;
  PixelDib dib;
  cICOparser parser;
  ASSERT_TRUE(parser.LoadStream(bytes, 4, 4, &dib));
  EXPECT_EQ(bytes, original);
  EXPECT_EQ(parser.bitDepth(1), 24);
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0xFF030201u);
  // The directory alone leaves them too.
  ASSERT_TRUE(cICOparser().LoadStream(bytes, 4, 4, nullptr));
  EXPECT_EQ(bytes, original);
}

// An icon of 65,535 entries (16x16, 32 bits, 74 MB) was copied whole to read
// its directory: the decode cost the file's size again on top of the file.
TEST(IcoParser, ManyEntriesAreReadWithoutCopyingTheFile) {
  constexpr std::uint32_t kEntries = 65535;
  fixtures::Bytes pixels(16 * 16 * 4, 0x80);
  const fixtures::Bytes mask(16 * 4, 0);
  const std::size_t entryBytes = 40 + pixels.size() + mask.size();
  fixtures::Bytes file;
  file.reserve(6 + 16 * kEntries + entryBytes * kEntries);
  put16Le(file, 0);
  put16Le(file, 1);
  put16Le(file, kEntries);
  const std::uint32_t firstData = 6 + 16 * kEntries;
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    file.insert(file.end(), {16, 16, 0, 0});
    put16Le(file, 1);
    put16Le(file, 32);
    put32Le(file, static_cast<std::uint32_t>(entryBytes));
    put32Le(file, firstData + i * static_cast<std::uint32_t>(entryBytes));
  }
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    put32Le(file, 40);
    put32Le(file, 16);
    put32Le(file, 32);
    put16Le(file, 1);
    put16Le(file, 32);
    for (int k = 0; k < 6; ++k) put32Le(file, 0);
    file.insert(file.end(), pixels.begin(), pixels.end());
    file.insert(file.end(), mask.begin(), mask.end());
  }
  // Touched once here, so the child finds the file resident already.
  PixelDib check;
  ASSERT_TRUE(cICOparser().LoadStream(file, 16, 16, &check));
  EXPECT_EQ(check.pixelTopDown(0, 0), 0x80404040u);  // half alpha, premultiplied

  const long long grown = test::peakGrowthInChild([&] {
    PixelDib dib;
    cICOparser parser;
    if (!parser.LoadStream(file, 16, 16, &dib) || parser.IconCount() != static_cast<int>(kEntries)) ::_exit(2);
  });
  ASSERT_GE(grown, 0);
  EXPECT_LT(grown, static_cast<long long>(file.size() / 8)) << "the file is " << file.size() << " bytes";
}

// Entry data written field by field, for headers and compressions the
// fixture builder does not make: the header, then the given tables and
// colour block, then an AND mask (one bit per pixel, rows of 4 bytes).
fixtures::IconEntry rawEntry(int width, int height, int bitCount, fixtures::Bytes data,
                             const std::function<bool(int, int)>& masked) {
  const int maskRow = (width + 31) / 32 * 4;
  for (int y = height - 1; y >= 0; --y) {
    fixtures::Bytes row(static_cast<std::size_t>(maskRow), 0);
    for (int x = 0; x < width; ++x)
      if (masked(x, y)) row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    data.insert(data.end(), row.begin(), row.end());
  }
  fixtures::IconEntry entry;
  entry.data = std::move(data);
  entry.width = static_cast<std::uint8_t>(width);
  entry.height = static_cast<std::uint8_t>(height);
  entry.bitCount = static_cast<std::uint16_t>(bitCount);
  return entry;
}

void put16(fixtures::Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(fixtures::Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

fixtures::Bytes infoHeader(int width, int height, int bitCount, std::uint32_t compression) {
  fixtures::Bytes out;
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(height * 2));
  put16(out, 1);
  put16(out, static_cast<unsigned>(bitCount));
  put32(out, compression);
  for (int i = 0; i < 5; ++i) put32(out, 0);
  return out;
}

// Bitmaps the own reader leaves to the platform (channel bit fields, the
// 12-byte core header) decode through the picture loader, with the mask or
// the entry's alpha bytes applied as for every entry, instead of leaving
// the icon without an image.
TEST(IcoParser, BitFieldAndCoreHeaderEntriesDecodeThroughThePictureLoader) {
  constexpr std::uint32_t kBitFields = 3;
  const auto leftColumn = [](int x, int) { return x == 0; };

  // 32 bits with masks: blue, green, red in the usual places; alpha bytes.
  fixtures::Bytes thirtyTwo = infoHeader(3, 2, 32, kBitFields);
  put32(thirtyTwo, 0x00FF0000);
  put32(thirtyTwo, 0x0000FF00);
  put32(thirtyTwo, 0x000000FF);
  for (int y = 1; y >= 0; --y)
    for (int x = 0; x < 3; ++x) thirtyTwo.insert(thirtyTwo.end(), {200, 100, 50, static_cast<std::uint8_t>(x == 2 ? 128 : 255)});

  // 16 bits as 5-6-5: red, green, white; the left column masked.
  fixtures::Bytes sixteen = infoHeader(3, 2, 16, kBitFields);
  put32(sixteen, 0xF800);
  put32(sixteen, 0x07E0);
  put32(sixteen, 0x001F);
  for (int y = 1; y >= 0; --y) {
    for (unsigned v : {0xF800u, 0x07E0u, 0xFFFFu}) put16(sixteen, v);
    put16(sixteen, 0);  // row padding to 4 bytes
  }

  // The core header: 16-bit sizes, three-byte palette entries, 4 bits.
  fixtures::Bytes core;
  put32(core, 12);
  put16(core, 3);
  put16(core, 4);  // both blocks
  put16(core, 1);
  put16(core, 4);
  for (int i = 0; i < 16; ++i) core.insert(core.end(), {static_cast<std::uint8_t>(i == 1 ? 255 : 0), 0, static_cast<std::uint8_t>(i == 2 ? 255 : 0)});
  for (int y = 1; y >= 0; --y) core.insert(core.end(), {0x12, 0x10, 0, 0});  // indices 1, 2, 1

  struct Case {
    const char* what;
    fixtures::IconEntry entry;
    std::uint32_t left, middle, right;
    int type;
    int tolerance = 0;  // how the platform widens 5- and 6-bit channels is its own affair
  };
  for (const Case& c : std::vector<Case>{
           {"32-bit bit fields", rawEntry(3, 2, 32, thirtyTwo, leftColumn), 0xFF3264C8u, 0xFF3264C8u, 0x80193264u,
            imaging::imgIconARGB},
           {"16-bit bit fields", rawEntry(3, 2, 16, sixteen, leftColumn), 0u, 0xFF00FF00u, 0xFFFFFFFFu, imaging::imgIcon, 7},
           {"core header", rawEntry(3, 2, 4, core, leftColumn), 0u, 0xFFFF0000u, 0xFF0000FFu, imaging::imgIcon},
       }) {
    auto bytes = fixtures::iconFile(1, {c.entry});
    PixelDib dib;
    ASSERT_TRUE(cICOparser().LoadStream(bytes, 3, 2, &dib)) << c.what;
    ASSERT_TRUE(dib.hasImage()) << c.what;
    EXPECT_EQ(dib.ImageType(), c.type) << c.what;
    const auto near = [&](std::uint32_t got, std::uint32_t want) {
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(got >> shift & 255) - int(want >> shift & 255)) > c.tolerance) return false;
      return true;
    };
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const std::uint32_t want = x == 0 ? c.left : x == 1 ? c.middle : c.right;
        EXPECT_TRUE(near(dib.pixelTopDown(x, y), want))
            << c.what << " at " << x << "," << y << ": " << std::hex << dib.pixelTopDown(x, y) << " want " << want;
      }
  }
}

TEST(IcoParser, RejectsBadDirectories) {
  const auto good = fixtures::iconFile(1, {solidEntry(4, 4, 24)});
  struct Case {
    const char* what;
    std::function<void(fixtures::Bytes&)> spoil;
  };
  for (const Case& c : std::vector<Case>{
           {"reserved", [](fixtures::Bytes& b) { b[0] = 1; }},
           {"type 3", [](fixtures::Bytes& b) { b[2] = 3; }},
           {"no entries", [](fixtures::Bytes& b) { b[4] = 0; }},
           {"too many entries", [](fixtures::Bytes& b) { b[4] = 200; }},
           {"resource past the end", [](fixtures::Bytes& b) { b[6 + 10] = 0x7F; }},
           {"data offset past the end", [](fixtures::Bytes& b) { b[6 + 15] = 0x7F; }},
           {"truncated", [](fixtures::Bytes& b) { b.resize(5); }},
           {"no bit count anywhere", [](fixtures::Bytes& b) { b[6 + 6] = 0; b[22 + 14] = 0; }},
       }) {
    auto bytes = good;
    c.spoil(bytes);
    PixelDib dib;
    EXPECT_FALSE(cICOparser().LoadStream(bytes, 4, 4, &dib)) << c.what;
    EXPECT_FALSE(dib.hasImage()) << c.what;
  }
}

TEST(IcoParser, PngEntryCheckDecidesTheValidFlag) {
  auto badPng = fixtures::pngIconEntry(16, 16, 0xFF00FF00u);
  badPng.data[1] = 'X';  // "DR" still at 14, but no signature
  const auto goodPng = fixtures::pngIconEntry(16, 16, 0xFF00FF00u);
  // A failing PNG entry followed by a good one: the later check wins.
  auto bytes = fixtures::iconFile(1, {badPng, goodPng});
  EXPECT_TRUE(cICOparser().LoadStream(bytes, 16, 16, nullptr));
  // A failing last PNG entry rejects the file.
  bytes = fixtures::iconFile(1, {goodPng, badPng});
  EXPECT_FALSE(cICOparser().LoadStream(bytes, 16, 16, nullptr));
}

TEST(IcoParser, ConvertsIconHandles) {
  // A colour icon without alpha uses its mask.
  platform::IconParts parts;
  platform::BitmapBits colour;
  colour.width = 2;
  colour.height = 1;
  colour.bgra = {1, 2, 3, 0, 4, 5, 6, 0};
  parts.color = colour;
  parts.maskWidth = 2;
  parts.maskHeight = 1;
  parts.mask = {1, 0};
  platform::OwnedGdiHandle icon(platform::createIcon(parts));
  PixelDib dib;
  ASSERT_TRUE(cICOparser().ConvertstdPicTo32bpp(icon.get(), dib));
  EXPECT_EQ(dib.ImageType(), imaging::imgIcon);
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0u);
  EXPECT_EQ(dib.pixelTopDown(1, 0), 0xFF060504u);

  // A cursor with alpha is premultiplied.
  parts.isIcon = false;
  parts.color->bgra = {200, 200, 200, 128, 4, 5, 6, 255};
  platform::OwnedGdiHandle cursor(platform::createIcon(parts));
  ASSERT_TRUE(cICOparser().ConvertstdPicTo32bpp(cursor.get(), dib));
  EXPECT_EQ(dib.ImageType(), imaging::imgCursorARGB);
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0x80646464u);

  // A monochrome icon: AND half above, XOR half below; drawn at half height.
  platform::IconParts mono;
  mono.maskWidth = 2;
  mono.maskHeight = 2;
  mono.mask = {1, 0,   // AND: left transparent
               0, 1};  // XOR: right white
  platform::OwnedGdiHandle monochrome(platform::createIcon(mono));
  ASSERT_TRUE(cICOparser().ConvertstdPicTo32bpp(monochrome.get(), dib));
  EXPECT_EQ(dib.Height(), 1);
  EXPECT_EQ(dib.ImageType(), imaging::imgIcon);
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0u);
  EXPECT_EQ(dib.pixelTopDown(1, 0), 0xFFFFFFFFu);

  EXPECT_FALSE(cICOparser().ConvertstdPicTo32bpp(0, dib));
  platform::BitmapBits bitmap;
  bitmap.width = bitmap.height = 1;
  bitmap.bgra = {0, 0, 0, 0};
  platform::OwnedGdiHandle notIcon(platform::createBitmap(bitmap));
  EXPECT_FALSE(cICOparser().ConvertstdPicTo32bpp(notIcon.get(), dib));
}

}  // namespace
