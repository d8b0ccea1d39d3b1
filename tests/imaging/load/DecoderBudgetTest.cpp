// Hostile headers against the pixel budget: files of a few bytes that claim
// images of hundreds of megabytes, or more pixels than their data can hold,
// are refused by every decoder and every loading route before the image is
// made; legitimate images at the edge of those rules still decode.
#include "core/PixelBudget.h"
#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/codecs/bmp/cBMPparser.h"
#include "imaging/codecs/gif/cGIFparser.h"
#include "imaging/codecs/ico/cICOparser.h"
#include "imaging/codecs/png/Inflater.h"
#include "imaging/codecs/png/PngFormat.h"
#include "imaging/codecs/png/PngStreamLoader.h"
#include "imaging/load/CodecSeams.h"
#include "imaging/load/DibLoading.h"
#include "imaging/load/PixelDib.h"
#include "platform/picture/ImageReading.h"
#include "platform/picture/PictureAccess.h"

#include "ImageFixtures.h"
#include "PngTestSupport.h"
#include "imaging/support/PeakMemoryInChild.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <sys/stat.h>

namespace {

using fixtures::Bytes;
using pngtest::PngBuilder;

void put16(Bytes& out, std::uint32_t v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void put32(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}

// A complete zlib stream holding nothing: the smallest image data there is.
Bytes emptyStream() { return pngtest::zlibCompress({}); }

Bytes pngClaiming(std::int32_t width, std::int32_t height, std::uint8_t depth, std::uint8_t colourType,
                  const Bytes& stream, std::uint8_t interlace = 0) {
  PngBuilder builder;
  builder.header(width, height, depth, colourType, interlace);
  builder.chunk("IDAT", stream);
  return builder.end().bytes();
}

// The 65-byte file of the security review: 23170 x 23170 RGBA, no pixels.
Bytes pngBomb() { return pngClaiming(23170, 23170, 8, 6, emptyStream()); }

// An icon whose only entry is that PNG (87 bytes).
Bytes iconBomb() {
  fixtures::IconEntry entry;
  entry.data = pngBomb();
  entry.bitCount = 32;
  return fixtures::iconFile(1, {entry});
}

// A bitmap file with a BITMAPINFOHEADER and pixelBytes bytes after it.
Bytes bitmapFile(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression,
                 std::size_t pixelBytes) {
  const std::uint32_t palette = bits <= 8 ? (4u << bits) : 0;
  Bytes out{'B', 'M'};
  put32(out, static_cast<std::uint32_t>(54 + palette + pixelBytes));
  put32(out, 0);
  put32(out, 54 + palette);
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(height));
  put16(out, 1);
  put16(out, bits);
  put32(out, compression);
  put32(out, static_cast<std::uint32_t>(pixelBytes));
  put32(out, 2835);
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  for (std::uint32_t i = 0; i < palette / 4; ++i) put32(out, i * 0x010101u);
  for (std::size_t i = 0; i < pixelBytes; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
  return out;
}

// An RLE8 bitmap whose data is only the end-of-bitmap code: any size is
// legal, so only the budget stands against it.
Bytes rleBitmap(std::int32_t width, std::int32_t height) {
  Bytes out = bitmapFile(width, height, 8, 1, 0);
  out.insert(out.end(), {0, 1});
  return out;
}

// A GIF with one frame of the given size over a two-colour global table,
// its image data the LZW bytes given (minimum code size first).
Bytes gifClaiming(std::uint16_t width, std::uint16_t height, const Bytes& imageData) {
  Bytes out{'G', 'I', 'F', '8', '9', 'a'};
  put16(out, width);
  put16(out, height);
  out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x2C});
  put16(out, 0);
  put16(out, 0);
  put16(out, width);
  put16(out, height);
  out.push_back(0);
  out.insert(out.end(), imageData.begin(), imageData.end());
  out.push_back(0x3B);
  return out;
}

// LZW data for n pixels of colour 1 written as tightly as LZW allows: the
// k-th code after the first stands for the run of k pixels the previous
// code's string plus one makes. Minimum code size 8, so codes stay 9 bits
// wide while fewer than 254 strings are added.
Bytes solidLzw(int codes) {
  std::vector<unsigned> stream{256, 1};  // clear, then the single pixel
  for (int k = 2; k <= codes; ++k) stream.push_back(258u + static_cast<unsigned>(k - 2));
  stream.push_back(257);  // end of information
  Bytes packed;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned code : stream) {
    buffer |= code << bits;
    bits += 9;
    while (bits >= 8) {
      packed.push_back(static_cast<std::uint8_t>(buffer));
      buffer >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) packed.push_back(static_cast<std::uint8_t>(buffer));
  Bytes out{8};
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
               packed.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);
  return out;
}

struct Hostile {
  const char* what;
  Bytes bytes;
};

// Every file but the RLE bitmap and the 65535-square GIF was decoded (or
// its whole image made) by at least one route before these rules; those two
// keep the budget's edge, where Qt's default limit alone had refused them.
std::vector<Hostile> hostileFiles() {
  return {
      {"PNG of 23170 x 23170 in 65 bytes", pngBomb()},
      {"PNG one row over the budget, with all its data",
       pngClaiming(8192, 8193, 1, 0, pngtest::zlibCompress(Bytes(std::size_t{8193} * 1025, 0)))},
      {"PNG within the budget, image data far too short", pngClaiming(4096, 4096, 8, 6, emptyStream())},
      {"interlaced PNG within the budget, image data far too short",
       pngClaiming(4096, 4096, 8, 6, emptyStream(), 1)},
      {"icon with the PNG bomb as its entry (87 bytes)", iconBomb()},
      {"24-bit bitmap 16.5 million pixels wide without pixels", bitmapFile(16'500'000, 1, 24, 0, 8)},
      {"32-bit bitmap without its rows", bitmapFile(4000, 4000, 32, 0, 64)},
      {"RLE bitmap one row over the budget", rleBitmap(8192, 8193)},
      {"GIF frame of 65535 x 65535", gifClaiming(65535, 65535, solidLzw(10))},
      {"GIF frame of 4096 x 4096 from 20 codes", gifClaiming(4096, 4096, solidLzw(20))},
  };
}

class HostileLoading : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    imaging::gdiplus::setLibraryPresent(GetParam());
    dib.setGDIplusEnabled(GetParam());
  }
  void TearDown() override {
    imaging::gdiplus::setLibraryPresent(true);
    fixtures::removeTempFiles();
  }
  imaging::c32bppDIB dib;
};

TEST_P(HostileLoading, EveryRouteRefusesTheImage) {
  int n = 0;
  for (auto& file : hostileFiles()) {
    SCOPED_TRACE(file.what);
    EXPECT_FALSE(imaging::LoadPicture_Stream(dib, file.bytes, 0, 0, 0, 0, true));
    EXPECT_FALSE(dib.hasImage());
    const std::string path = fixtures::writeTempFile("hostile" + std::to_string(n++), file.bytes);
    EXPECT_FALSE(imaging::LoadPicture_File(dib, path));
    EXPECT_FALSE(dib.hasImage());
    // The picture loader alone, as the bitmap and GIF decoders call it.
    EXPECT_EQ(platform::loadPicture(file.bytes), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutGraphicsLibrary, HostileLoading, ::testing::Bool());

// A PixelDib that counts what the decoders ask of it.
class CountingDib final : public imaging::DibHost {
 public:
  void DestroyDIB() override { dib_.DestroyDIB(); }
  bool InitializeDIB(int width, int height) override {
    ++requests;
    return dib_.InitializeDIB(width, height);
  }
  bool hasImage() const override { return dib_.hasImage(); }
  int Width() const override { return dib_.Width(); }
  int Height() const override { return dib_.Height(); }
  std::span<std::uint8_t> bits() override { return dib_.bits(); }
  int ImageType() const override { return dib_.ImageType(); }
  void setImageType(int type) override { dib_.setImageType(type); }
  bool Alpha() const override { return dib_.Alpha(); }
  void setAlpha(bool alpha) override { dib_.setAlpha(alpha); }
  std::vector<std::uint8_t> originalFormat() const override { return dib_.originalFormat(); }
  void setOriginalFormat(std::span<const std::uint8_t> bytes) override { dib_.setOriginalFormat(bytes); }
  int requests = 0;

 private:
  imaging::PixelDib dib_;
};

TEST(HostileDecoders, RefuseBeforeAskingForTheImage) {
  for (auto& file : hostileFiles()) {
    SCOPED_TRACE(file.what);
    CountingDib dib;
    imaging::cGIFparser().LoadStream(file.bytes, dib);
    imaging::cICOparser().LoadStream(file.bytes, 0, 0, &dib);
    imaging::cBMPparser().LoadStream(file.bytes, dib);
    EXPECT_EQ(dib.requests, 0);
    EXPECT_FALSE(dib.hasImage());
  }
}

// The own PNG decoder, through a sink that records what it is asked for.
class RecordingSink final : public imaging::png::PngPixelSink {
 public:
  bool InitializeDIB(std::int32_t, std::int32_t) override {
    ++requests;
    return false;
  }
  std::uint8_t* BitsPointer() override { return nullptr; }
  void DestroyDIB() override {}
  void SetDecoded(bool, std::int32_t) override {}
  int requests = 0;
};

TEST(HostileDecoders, OwnPngDecoderRefusesBeforeMakingTheImage) {
  for (auto& file : hostileFiles()) {
    if (!imaging::png::hasPngSignature(file.bytes)) continue;
    SCOPED_TRACE(file.what);
    RecordingSink sink;
    EXPECT_TRUE(imaging::png::loadPngStream(file.bytes, sink));
    EXPECT_EQ(sink.requests, 0);
  }
}

TEST(PixelBudget, Edges) {
  EXPECT_EQ(core::kPixelBudgetBytes, std::int64_t{1} << 28);
  EXPECT_EQ(core::kPixelBudgetMiB, 256);
  struct Case {
    std::int64_t width, height;
    bool fits;
  };
  for (const Case& c : {Case{8192, 8192, true}, Case{8192, 8193, false}, Case{8193, 8192, false},
                        Case{core::kPixelBudgetPixels, 1, true}, Case{1, core::kPixelBudgetPixels, true},
                        Case{core::kPixelBudgetPixels + 1, 1, false}, Case{0, 5, false}, Case{5, 0, false},
                        Case{-4, -4, false}, Case{65535, 65535, false},
                        Case{std::int64_t{1} << 40, std::int64_t{1} << 40, false}}) {
    EXPECT_EQ(core::fitsPixelBudget(c.width, c.height), c.fits) << c.width << " x " << c.height;
  }
}

TEST(PixelBudget, DeflateCeiling) {
  using imaging::png::canInflateTo;
  EXPECT_TRUE(canInflateTo(1, 1032));
  EXPECT_FALSE(canInflateTo(1, 1033));
  EXPECT_TRUE(canInflateTo(2, 1033));
  EXPECT_FALSE(canInflateTo(0, 1));
  EXPECT_TRUE(canInflateTo(0, 0));
  EXPECT_FALSE(canInflateTo(100, ~std::uint64_t{0}));
}

TEST(PixelBudget, StoredRowsOfInterlacedImages) {
  // One column: passes 2, 4 and 6 of Adam7 have no columns and store nothing.
  imaging::png::PngHeader header;
  header.width = 1;
  header.height = 8;
  header.bitDepth = 8;
  header.colourType = 0;
  header.interlace = 1;
  // Rows per pass for 8 rows: 1, 1, 1, 2, 2, 4, 4; with one column only
  // passes 1, 3, 5 and 7 have pixels: 1 + 1 + 2 + 4 rows of 2 bytes.
  EXPECT_EQ(imaging::png::storedFilteredSize(header), 16u);
  EXPECT_EQ(*imaging::png::expectedFilteredSize(header), 1 * 2 + 1 * 1 + 1 * 2 + 2 * 1 + 2 * 2 + 4 * 1 + 4 * 2);
  header.interlace = 0;
  EXPECT_EQ(imaging::png::storedFilteredSize(header), 16u);
}

TEST(PixelBudget, QtReaderLimitOnlyEverComesDown) {
  const Bytes png = fixtures::qtEncoded(3, 2, "png", [](int, int) { return 0xFF102030u; });
  const auto readOnce = [&] {
    QByteArray data(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return platform::readImageWithinBudget(reader);
  };
  const int qtDefault = QImageReader::allocationLimit();
  EXPECT_EQ(readOnce().size(), QSize(3, 2));
  // Never above the budget, and never above a lower limit Qt had: images
  // between the two stay refused, as they were.
  EXPECT_GT(QImageReader::allocationLimit(), 0);
  EXPECT_LE(QImageReader::allocationLimit(), core::kPixelBudgetMiB);
  if (qtDefault > 0) {
    EXPECT_LE(QImageReader::allocationLimit(), qtDefault);
  }
  // Without any limit the budget becomes the limit.
  QImageReader::setAllocationLimit(0);
  EXPECT_EQ(readOnce().size(), QSize(3, 2));
  EXPECT_EQ(QImageReader::allocationLimit(), core::kPixelBudgetMiB);
  QImageReader::setAllocationLimit(qtDefault);
}

// The worst cases legitimate files can be, right at the rules' edges.
TEST(PixelBudget, LegitimateImagesAtTheEdgesStillDecode) {
  // All-zero rows at zlib's best compression come closest to deflate's
  // ceiling; plain and interlaced.
  for (std::uint8_t interlace : {0, 1}) {
    SCOPED_TRACE(interlace ? "interlaced" : "plain");
    imaging::png::PngHeader header;
    header.width = 2000;
    header.height = 1500;
    header.bitDepth = 8;
    header.colourType = 6;
    header.interlace = interlace;
    const Bytes rows(imaging::png::storedFilteredSize(header), 0);
    const Bytes stream = pngtest::zlibCompress(rows, 9);
    EXPECT_GT(rows.size(), stream.size() * 1000) << "the stream is near the ceiling";
    const Bytes png = pngClaiming(2000, 1500, 8, 6, stream, interlace);
    for (bool gdiplus : {false, true}) {
      imaging::gdiplus::setLibraryPresent(gdiplus);
      imaging::c32bppDIB dib;
      dib.setGDIplusEnabled(gdiplus);
      Bytes copy = png;
      EXPECT_TRUE(imaging::LoadPicture_Stream(dib, copy));
      EXPECT_EQ(dib.Width(), 2000);
      EXPECT_EQ(dib.Height(), 1500);
    }
    imaging::gdiplus::setLibraryPresent(true);
  }

  // A solid GIF frame as tightly packed as LZW allows: 120 codes give
  // 1 + 2 + ... + 120 = 7260 pixels, 60 x 121.
  const Bytes gif = gifClaiming(60, 121, solidLzw(120));
  EXPECT_FALSE(platform::gifClaimsMoreThanItHolds(gif));
  imaging::PixelDib dib;
  ASSERT_TRUE(imaging::cGIFparser().LoadStream(gif, dib));
  ASSERT_TRUE(dib.hasImage());
  EXPECT_EQ(dib.Width(), 60);
  EXPECT_EQ(dib.Height(), 121);
  EXPECT_EQ(dib.pixelTopDown(59, 120), 0xFFFFFFFFu);
  // The same data under a frame larger than it can fill.
  EXPECT_TRUE(platform::gifClaimsMoreThanItHolds(gifClaiming(600, 121, solidLzw(120))));

  // A bitmap whose last row lacks its padding still holds every pixel;
  // one pixel byte less does not.
  const std::size_t rows = 12 * 2 + 9;  // 3 pixels of 3 bytes: rows of 12 bytes
  EXPECT_TRUE(imaging::cBMPparser().LoadStream(bitmapFile(3, 3, 24, 0, rows), dib));
  EXPECT_EQ(dib.Width(), 3);
  EXPECT_FALSE(platform::bitmapClaimsMoreThanItHolds(bitmapFile(3, 3, 24, 0, rows), 54 + rows));
  EXPECT_TRUE(platform::bitmapClaimsMoreThanItHolds(bitmapFile(3, 3, 24, 0, rows - 1), 54 + rows - 1));
  EXPECT_FALSE(imaging::cBMPparser().LoadStream(bitmapFile(3, 3, 24, 0, rows - 1), dib));
}

// Bytes this process has read from files so far (the kernel's count of
// read and pread calls), or -1 when the count cannot be had.
long long bytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// A whole 1x1 RGBA picture, then 64 MiB more of IDAT chunks (1024 of 64 KiB,
// each with its CRC right): libpng read and checked them all before it
// handed back the one pixel.
TEST(PixelBudget, PngReadingEndsWithTheImageData) {
  PngBuilder builder;
  builder.header(1, 1, 8, 6, 0);
  builder.chunk("IDAT", pngtest::zlibCompress({0, 0x10, 0x20, 0x30, 0xFF}));
  const Bytes trailing(64 * 1024, 0);
  for (int i = 0; i < 1024; ++i) builder.chunk("IDAT", trailing);
  Bytes png = builder.end().bytes();
  ASSERT_GT(png.size(), std::size_t{64} << 20);
  const std::string path = fixtures::writeTempFile("trailing-idat.png", png);
  constexpr long long kFewReads = 2 << 20;  // the kept chunks and what the loaders read besides

  const auto expectOnePixel = [](imaging::DibHost& dib) {
    ASSERT_TRUE(dib.hasImage());
    EXPECT_EQ(dib.Width(), 1);
    EXPECT_EQ(dib.Height(), 1);
    const auto bits = dib.bits();
    EXPECT_EQ((std::vector<std::uint8_t>(bits.begin(), bits.begin() + 4)),
              (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0xFF}));
  };
  {
    SCOPED_TRACE("Qt's reader through the platform decoder");
    imaging::PixelDib dib;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const long long before = bytesReadSoFar();
    EXPECT_TRUE(imaging::PlatformPngDecoder().LoadFile(file, path, dib, 0));
    EXPECT_LT(bytesReadSoFar() - before, kFewReads);
    ::close(file);
    expectOnePixel(dib);
  }
  {
    SCOPED_TRACE("the graphics library bridge, the engine's first route");
    imaging::c32bppDIB dib;
    dib.setGDIplusEnabled(true);
    const long long before = bytesReadSoFar();
    ASSERT_TRUE(imaging::LoadPicture_File(dib, path));
    EXPECT_LT(bytesReadSoFar() - before, kFewReads);
    EXPECT_EQ(dib.Width(), 1);
    EXPECT_EQ(dib.Height(), 1);
    EXPECT_EQ((std::vector<std::uint8_t>(dib.BitsPointer(), dib.BitsPointer() + 4)),
              (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0xFF}));
  }
  for (bool gdiplus : {false, true}) {
    SCOPED_TRACE(gdiplus ? "bytes, graphics library bridge" : "bytes, platform decoder");
    imaging::PixelDib dib;
    if (gdiplus) {
      imaging::c32bppDIB engine;
      engine.setGDIplusEnabled(true);
      ASSERT_TRUE(imaging::LoadPicture_Stream(engine, png));
      EXPECT_EQ((std::vector<std::uint8_t>(engine.BitsPointer(), engine.BitsPointer() + 4)),
                (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0xFF}));
      continue;
    }
    EXPECT_TRUE(imaging::PlatformPngDecoder().LoadStream(png, dib, 0, png.size(), 0));
    expectOnePixel(dib);
  }
  fixtures::removeTempFiles();
}

// The same picture, its image data then going on in one IDAT chunk that
// claims far more than the rows can be stored in: every route stops before
// that chunk rather than read it whole, and decodes the picture before it.
// The file is sparse, so the test costs no disk; the bytes are 64 MiB held
// before the measurement.
TEST(PixelBudget, OneHugeImageDataChunkIsNeverReadWhole) {
  PngBuilder builder;
  builder.header(1, 1, 8, 6, 0);
  builder.chunk("IDAT", pngtest::zlibCompress({0, 0x10, 0x20, 0x30, 0xFF}));
  const Bytes head = builder.bytes();
  const auto hugeChunkAfter = [&](std::uint32_t length) {
    Bytes framing = head;
    framing.insert(framing.end(), {std::uint8_t(length >> 24), std::uint8_t(length >> 16), std::uint8_t(length >> 8),
                                   std::uint8_t(length), 'I', 'D', 'A', 'T'});
    return framing;
  };
  const Bytes tail{0, 0, 0, 0, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};  // the chunk's CRC, IEND

  constexpr std::uint32_t kFileChunk = 256u << 20;
  const std::string path = fixtures::writeTempFile("huge-idat.png", hugeChunkAfter(kFileChunk));
  {
    std::ofstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(head.size() + 8 + kFileChunk));
    file.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
  }
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  ASSERT_EQ(static_cast<std::uint64_t>(info.st_size), head.size() + 8 + kFileChunk + tail.size());

  Bytes bytes = hugeChunkAfter(64u << 20);
  bytes.resize(bytes.size() + (64u << 20), 0);
  bytes.insert(bytes.end(), tail.begin(), tail.end());

  const auto onePixel = [](const std::uint8_t* bits) {
    return std::vector<std::uint8_t>(bits, bits + 4) == std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0xFF};
  };
  // Qt's PNG reader is loaded before the measurements, which see the reading alone.
  {
    imaging::PixelDib dib;
    ASSERT_TRUE(imaging::PlatformPngDecoder().LoadStream(head, dib, 0, head.size(), 0));
  }
  constexpr long long kFewMegabytes = 16 << 20;
  // Each route decodes the picture (true when its pixel is right).
  const std::function<bool()> routes[] = {
      [&] {
        imaging::PixelDib dib;
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool loaded = file >= 0 && imaging::PlatformPngDecoder().LoadFile(file, path, dib, 0);
        if (file >= 0) ::close(file);
        return loaded && dib.hasImage() && onePixel(dib.bits().data());
      },
      [&] {
        imaging::c32bppDIB dib;
        dib.setGDIplusEnabled(true);
        return imaging::LoadPicture_File(dib, path) && onePixel(dib.BitsPointer());
      },
      [&] {
        imaging::PixelDib dib;
        return imaging::PlatformPngDecoder().LoadStream(bytes, dib, 0, bytes.size(), 0) && dib.hasImage() &&
               onePixel(dib.bits().data());
      },
      [&] {
        imaging::c32bppDIB dib;
        dib.setGDIplusEnabled(true);
        return imaging::LoadPicture_Stream(dib, bytes) && onePixel(dib.BitsPointer());
      },
      [&] {
        imaging::png::BgraImage image;
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool loaded = file >= 0 && imaging::png::loadPngFile(file, image);
        if (file >= 0) ::close(file);
        return loaded && image.hasImage() && image.pixel(0, 0) == 0xFF102030u;
      },
      [&] {
        imaging::png::BgraImage image;
        return imaging::png::loadPngStream(bytes, image) && image.hasImage() && image.pixel(0, 0) == 0xFF102030u;
      },
  };
  const char* names[] = {"file, platform decoder", "file, graphics library bridge", "bytes, platform decoder",
                         "bytes, graphics library bridge", "file, own decoder", "bytes, own decoder"};
  for (std::size_t i = 0; i < std::size(routes); ++i) {
    SCOPED_TRACE(names[i]);
    const long long grown = test::peakGrowthInChild([&] { routes[i](); });
    ASSERT_GE(grown, 0);
    EXPECT_LT(grown, kFewMegabytes);
    EXPECT_TRUE(routes[i]());
  }
  fixtures::removeTempFiles();
}

}  // namespace
