// The own decoder's rules on hand-made files: chunk walk and CRC rule,
// palettes and keys, interlacing, filters, premultiplication.
#include "DeflateStreamWriter.h"
#include "PngTestSupport.h"

#include "imaging/bridges/zlib/LocateZlib.h"
#include "imaging/codecs/png/PngFormat.h"
#include "imaging/codecs/png/PngStreamLoader.h"
#include "imaging/codecs/png/PngUnfilter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using namespace pngtest;
using imaging::png::BgraImage;
using imaging::png::loadPngStream;

BgraImage decodeWithoutZlib(const Bytes& png) {
  imaging::zlib::ScopedZlibHidden hidden;
  return decodeOwn(png);
}

// 0xAARRGGBB of the premultiplied pixel.
constexpr std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

Bytes opaqueRgbFile(std::uint8_t filterByte = 0) {
  return PngBuilder().header(2, 1, 8, 2).imageData({filterByte, 10, 20, 30, 40, 50, 60}).end().bytes();
}

TEST(PngDecoder, SignatureDecidesWhetherItIsPng) {
  BgraImage image;
  Bytes garbage(imaging::png::pngSignature.begin(), imaging::png::pngSignature.end());
  garbage.insert(garbage.end(), 100, 0x5A);
  EXPECT_TRUE(loadPngStream(garbage, image));
  EXPECT_FALSE(image.hasImage());
  EXPECT_FALSE(loadPngStream(Bytes(7, 0x89), image));
  Bytes notPng = opaqueRgbFile();
  notPng[1] = 'Q';
  EXPECT_FALSE(loadPngStream(notPng, image));
}

TEST(PngDecoder, ReadsOnlyItsRangeOfTheArray) {
  const Bytes png = opaqueRgbFile();
  Bytes array = png;
  array.insert(array.begin(), 5, 0xAB);
  array.insert(array.end(), 9, 0xCD);
  BgraImage image;
  ASSERT_TRUE(loadPngStream(std::span(array).subspan(5, png.size()), image));
  ASSERT_TRUE(image.hasImage());
  EXPECT_EQ(image.pixel(1, 0), argb(255, 40, 50, 60));
  // One byte short of IEND's CRC: the range ends before IEND, whatever follows it.
  ASSERT_TRUE(loadPngStream(std::span(array).subspan(5, png.size() - 1), image));
  EXPECT_FALSE(image.hasImage());
}

TEST(PngDecoder, GreyLevelsAndDefaultPalettes) {
  struct Case {
    std::uint8_t depth, colourType;
    Bytes row;  // one row of 4 pixels, filter byte first
    std::vector<std::uint32_t> levels;
  };
  const Case cases[] = {
      {2, 0, {0, 0b00011011}, {0, 85, 170, 255}},
      {4, 0, {0, 0x01, 0xEF}, {0, 17, 238, 255}},
      {1, 0, {0, 0b0101'0000}, {0, 255, 0, 255}},
      // Palette images without PLTE: at depth 1 index 1 is white, else all black.
      {1, 3, {0, 0b0101'0000}, {0, 255, 0, 255}},
      {2, 3, {0, 0b00011011}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << int(c.depth) << " type " << int(c.colourType));
    const BgraImage image = decodeOwn(PngBuilder().header(4, 1, c.depth, c.colourType).imageData(c.row).end().bytes());
    ASSERT_TRUE(image.hasImage());
    EXPECT_FALSE(image.alpha());
    for (std::int32_t x = 0; x < 4; ++x) EXPECT_EQ(image.pixel(x, 0), argb(255, c.levels[x], c.levels[x], c.levels[x]));
  }
}

TEST(PngDecoder, TransparencyKeysAndLists) {
  // Palette of five colours, tRNS for the first three only.
  Bytes palette;
  for (int i = 0; i < 5; ++i) {
    palette.push_back(static_cast<std::uint8_t>(50 * i));
    palette.push_back(0);
    palette.push_back(255);
  }
  BgraImage image = decodeOwn(PngBuilder()
                                  .header(5, 1, 8, 3)
                                  .chunk("PLTE", palette)
                                  .chunk("tRNS", {0, 128, 255})
                                  .imageData({0, 0, 1, 2, 3, 4})
                                  .end()
                                  .bytes());
  ASSERT_TRUE(image.hasImage());
  EXPECT_TRUE(image.alpha());
  EXPECT_EQ(image.pixel(0, 0), 0u);
  EXPECT_EQ(image.pixel(1, 0), argb(128, 25, 0, 128));
  EXPECT_EQ(image.pixel(3, 0), argb(255, 150, 0, 255));
  EXPECT_EQ(image.pixel(4, 0), argb(255, 200, 0, 255));

  // RGB key (0, 255, 0): pure green disappears.
  image = decodeOwn(PngBuilder()
                        .header(2, 1, 8, 2)
                        .chunk("tRNS", {0, 0, 0, 255, 0, 0})
                        .imageData({0, 0, 255, 0, 0, 255, 1})
                        .end()
                        .bytes());
  ASSERT_TRUE(image.hasImage());
  EXPECT_TRUE(image.alpha());
  EXPECT_EQ(image.pixel(0, 0), 0u);
  EXPECT_EQ(image.pixel(1, 0), argb(255, 0, 255, 1));

  // 16-bit RGB: only the high bytes of samples and key are compared.
  image = decodeOwn(PngBuilder()
                        .header(2, 1, 16, 2)
                        .chunk("tRNS", {0x12, 0x00, 0x34, 0x00, 0x56, 0x00})
                        .imageData({0, 0x12, 0xFF, 0x34, 0x01, 0x56, 0x99, 0x12, 0, 0x34, 0, 0x57, 0})
                        .end()
                        .bytes());
  ASSERT_TRUE(image.hasImage());
  EXPECT_EQ(image.pixel(0, 0), 0u);
  EXPECT_EQ(image.pixel(1, 0), argb(255, 0x12, 0x34, 0x57));

  // A tRNS with a wrong CRC is ignored: the image stays opaque.
  image = decodeOwn(PngBuilder()
                        .header(2, 1, 8, 2)
                        .chunkWithCrc("tRNS", {0, 0, 0, 255, 0, 0}, 0x12345678)
                        .imageData({0, 0, 255, 0, 0, 255, 1})
                        .end()
                        .bytes());
  ASSERT_TRUE(image.hasImage());
  EXPECT_FALSE(image.alpha());
  EXPECT_EQ(image.pixel(0, 0), argb(255, 0, 255, 0));
}

TEST(PngDecoder, PremultipliesByTruncating) {
  const BgraImage image =
      decodeOwn(PngBuilder().header(1, 1, 8, 6).imageData({0, 200, 100, 50, 128}).end().bytes());
  ASSERT_TRUE(image.hasImage());
  EXPECT_TRUE(image.alpha());
  const std::uint8_t* p = image.bits();
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{25, 50, 100, 128}));
}

TEST(PngDecoder, InterlacedPassesLandOnTheirPixels) {
  // 1 x 1: only pass 1 has a pixel.
  BgraImage image = decodeOwn(PngBuilder().header(1, 1, 8, 0, 1).imageData({0, 77}).end().bytes());
  ASSERT_TRUE(image.hasImage());
  EXPECT_EQ(image.pixel(0, 0), argb(255, 77, 77, 77));
  // 3 x 2: pass 1 (0,0), pass 4 (2,0), pass 6 (1,0), pass 7 the whole second row.
  image = decodeOwn(PngBuilder().header(3, 2, 8, 0, 1).imageData({0, 1, 0, 2, 0, 3, 0, 4, 5, 6}).end().bytes());
  ASSERT_TRUE(image.hasImage());
  const std::uint32_t want[2][3] = {{1, 3, 2}, {4, 5, 6}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image.pixel(x, y), argb(255, want[y][x], want[y][x], want[y][x]));
}

TEST(PngDecoder, UnknownFilterTypes) {
  // Non-interlaced: the row is taken as stored.
  BgraImage image = decodeOwn(opaqueRgbFile(7));
  ASSERT_TRUE(image.hasImage());
  EXPECT_EQ(image.pixel(0, 0), argb(255, 10, 20, 30));
  // Interlaced: no image.
  image = decodeOwn(PngBuilder().header(3, 2, 8, 0, 1).imageData({0, 1, 0, 2, 7, 3, 0, 4, 5, 6}).end().bytes());
  EXPECT_FALSE(image.hasImage());
}

TEST(PngDecoder, CrcRule) {
  const Bytes rows{0, 10, 20, 30, 40, 50, 60};
  const Bytes badIdat =
      PngBuilder().header(2, 1, 8, 2).chunkWithCrc("IDAT", zlibCompress(rows), 0xDEADBEEF).end().bytes();
  EXPECT_FALSE(decodeOwn(badIdat).hasImage());
  EXPECT_TRUE(decodeWithoutZlib(badIdat).hasImage());
  // A stored CRC of 0 always passes.
  const Bytes zeroCrc = PngBuilder().header(2, 1, 8, 2).chunkWithCrc("IDAT", zlibCompress(rows), 0).end().bytes();
  EXPECT_TRUE(decodeOwn(zeroCrc).hasImage());
  // Unknown chunks are never checked.
  const Bytes badText =
      PngBuilder().header(2, 1, 8, 2).chunkWithCrc("tEXt", {'a', 0, 'b'}, 1).imageData(rows).end().bytes();
  EXPECT_TRUE(decodeOwn(badText).hasImage());
  Bytes badHeader = opaqueRgbFile();
  badHeader[29] ^= 0xFF;  // IHDR's CRC
  EXPECT_FALSE(decodeOwn(badHeader).hasImage());
  EXPECT_TRUE(decodeWithoutZlib(badHeader).hasImage());
}

TEST(PngDecoder, BrokenFilesGiveNoImage) {
  const Bytes rows{0, 10, 20, 30, 40, 50, 60};
  Bytes palette(6, 0);
  Bytes noEnd = PngBuilder().header(2, 1, 8, 2).imageData(rows).bytes();
  struct Case {
    const char* name;
    Bytes png;
  };
  const Case cases[] = {
      {"no IEND", noEnd},
      {"no IDAT", PngBuilder().header(2, 1, 8, 2).end().bytes()},
      {"no IHDR", PngBuilder().imageData(rows).end().bytes()},
      {"RGB at depth 4", PngBuilder().header(2, 1, 4, 2).imageData(rows).end().bytes()},
      {"width 0", PngBuilder().header(0, 1, 8, 2).imageData(rows).end().bytes()},
      {"negative height", PngBuilder().header(1, -1, 8, 2).imageData(rows).end().bytes()},
      {"interlace 2", PngBuilder().header(2, 1, 8, 2, 2).imageData(rows).end().bytes()},
      {"filtered size beyond 32 bits", PngBuilder().header(0x7FFFFFFF, 4, 8, 6).imageData(rows).end().bytes()},
      {"image too large to create", PngBuilder().header(0x10000, 0x10000, 1, 0).imageData(rows).end().bytes()},
      {"PLTE not in threes", PngBuilder().header(1, 1, 8, 3).chunk("PLTE", {1, 2, 3, 4}).imageData({0, 0}).end().bytes()},
      {"index beyond palette", PngBuilder().header(1, 1, 8, 3).chunk("PLTE", palette).imageData({0, 2}).end().bytes()},
      {"IDAT block type 3", PngBuilder().header(2, 1, 8, 2).chunk("IDAT", {0x78, 0x9C, 0x07, 0, 0}).end().bytes()},
      {"IDAT inflates too far", PngBuilder().header(1, 1, 8, 2).imageData(rows).end().bytes()},
      {"chunk past the end", Bytes(noEnd.begin(), noEnd.end() - 1)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(decodeOwn(c.png).hasImage()) << c.name;
    EXPECT_FALSE(decodeWithoutZlib(c.png).hasImage()) << c.name << " without zlib";
  }
}

TEST(PngDecoder, ChunkOrderIsFreeAndDataMaySplit) {
  const Bytes packed = zlibCompress({0, 1, 0});
  const Bytes first(packed.begin(), packed.begin() + 3), rest(packed.begin() + 3, packed.end());
  const Bytes png = PngBuilder()
                        .chunk("IDAT", first)
                        .header(2, 1, 8, 3)
                        .chunk("tEXt", {'k', 0, 'v'})
                        .chunk("IDAT", rest)
                        .chunk("PLTE", {9, 9, 9, 200, 100, 50})
                        .end()
                        .bytes();
  for (const auto& image : {decodeOwn(png), decodeWithoutZlib(png)}) {
    ASSERT_TRUE(image.hasImage());
    EXPECT_EQ(image.pixel(0, 0), argb(255, 200, 100, 50));
    EXPECT_EQ(image.pixel(1, 0), argb(255, 9, 9, 9));
  }
}

// Read calls this process has made so far (the kernel's count, not a time).
std::uint64_t readCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return 0;
}

// A file of many tiny chunks costs a read per buffer of it, not three reads
// per chunk, and splits chunks across buffers correctly; a chunk larger than
// the buffer is read whole.
TEST(PngDecoder, AFileOfManyTinyChunksIsReadInFewCalls) {
  constexpr int kChunks = 20000;
  PngBuilder builder;
  builder.header(2, 1, 8, 3);
  for (int i = 0; i < kChunks; ++i) builder.chunk("tEXt", {'k', 0, static_cast<std::uint8_t>('a' + i % 26)});
  builder.chunk("zTXt", Bytes(200000, 'z'));  // ancillary, larger than any buffer
  const Bytes packed = zlibCompress({0, 1, 0});
  const Bytes png =
      builder.chunk("PLTE", {9, 9, 9, 200, 100, 50}).chunk("IDAT", packed).end().bytes();
  char path[] = "/tmp/velmora-png-chunks-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
  imaging::png::BgraImage image;
  const std::uint64_t before = readCalls();
  ASSERT_TRUE(imaging::png::loadPngFile(fd, image));
  const std::uint64_t calls = readCalls() - before;
  ::close(fd);
  ::unlink(path);
  ASSERT_TRUE(image.hasImage());
  EXPECT_EQ(image.pixel(0, 0), argb(255, 200, 100, 50));
  EXPECT_EQ(image.pixel(1, 0), argb(255, 9, 9, 9));
  std::printf("%d chunks (%zu bytes) in %llu read calls\n", kChunks, png.size(),
              static_cast<unsigned long long>(calls));
  EXPECT_LT(calls, static_cast<std::uint64_t>(kChunks / 10));
}

TEST(PngDecoder, OwnInflaterTakesOverWhenZlibRefuses) {
  // A wrong Adler-32 makes zlib fail; the own inflater never reads it.
  Bytes packed = zlibCompress({0, 10, 20, 30, 40, 50, 60});
  packed.back() ^= 0xFF;
  const BgraImage image = decodeOwn(PngBuilder().header(2, 1, 8, 2).chunk("IDAT", packed).end().bytes());
  ASSERT_TRUE(image.hasImage());
  EXPECT_EQ(image.pixel(1, 0), argb(255, 40, 50, 60));
}

// Image data whose one block has a single one-bit distance code: zlib takes
// it, the own inflater refuses it as an incomplete code. With zlib present
// the image decodes as it always did; without it, it does not.
TEST(PngDecoder, StreamsOnlyZlibTakesStillDecodeWhenZlibIsPresent) {
  const Bytes rows{0, 10, 20, 30, 10, 20, 30};  // filter byte, then two RGB pixels, the second a match
  std::vector<std::uint8_t> literalLengths(258, 8);
  for (unsigned s = 254; s < 258; ++s) literalLengths[s] = 9;  // 254/256 + 4/512: complete
  const DynamicBlock block{literalLengths, {0, 0, 1}, {}};        // distance symbol 2 (distance 3) alone
  const auto codes = canonicalCodes(block.literalLengths);
  DeflateStreamWriter w;
  writeDynamicHeader(w, block);
  for (unsigned literal : {0u, 10u, 20u, 30u}) w.code(codes[literal], literalLengths[literal]);
  w.code(codes[257], 9);  // length 3
  w.code(0, 1);           // distance 3
  w.code(codes[256], 9);
  w.alignToByte();
  std::uint32_t a = 1, b = 0;
  for (auto byte : rows) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const std::uint32_t adler = (b << 16) | a;
  for (int shift = 24; shift >= 0; shift -= 8) w.rawByte(static_cast<std::uint8_t>(adler >> shift));
  const Bytes png = PngBuilder().header(2, 1, 8, 2).chunk("IDAT", w.bytes()).end().bytes();

  const BgraImage image = decodeOwn(png);
  ASSERT_TRUE(image.hasImage());
  EXPECT_EQ(image.pixel(0, 0), argb(255, 10, 20, 30));
  EXPECT_EQ(image.pixel(1, 0), argb(255, 10, 20, 30));
  EXPECT_FALSE(decodeWithoutZlib(png).hasImage());
}

}  // namespace

namespace {

// Paeth reconstruction as the format defines it, byte by byte.
void paethReference(std::vector<std::uint8_t>& rows, std::size_t count, std::size_t rowBytes, unsigned d) {
  for (std::size_t r = 0; r < count; ++r) {
    std::uint8_t* row = rows.data() + r * (rowBytes + 1) + 1;
    const std::uint8_t* up = r ? row - (rowBytes + 1) : nullptr;
    for (std::size_t i = 0; i < rowBytes; ++i) {
      const int left = i >= d ? row[i - d] : 0, above = up ? up[i] : 0, corner = up && i >= d ? up[i - d] : 0;
      row[i] = static_cast<std::uint8_t>(row[i] + imaging::png::paethPredictor(left, above, corner));
    }
  }
}

}  // namespace

// The vector Paeth paths (3- and 4-byte pixels) against the byte-by-byte
// definition, on data full of predictor ties (small steps) and on data
// without them.
TEST(PngDecoder, PaethRowsMatchTheDefinitionForEveryPixelSize) {
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (const unsigned d : {1u, 2u, 3u, 4u, 6u, 8u}) {
    for (const unsigned alphabet : {3u, 256u}) {
      const std::size_t rowBytes = d * 37, count = 9;
      std::vector<std::uint8_t> rows(count * (rowBytes + 1));
      // Small filtered values keep the reconstructed bytes close together,
      // where left, above and corner tie often.
      for (auto& byte : rows) byte = static_cast<std::uint8_t>(next() % alphabet);
      for (std::size_t r = 0; r < count; ++r) rows[r * (rowBytes + 1)] = 4;
      auto expected = rows;
      paethReference(expected, count, rowBytes, d);
      ASSERT_TRUE(imaging::png::unfilterRows(rows.data(), count, rowBytes, d, true));
      EXPECT_EQ(rows, expected) << "distance " << d << " alphabet " << alphabet;
    }
  }
}
