#include "imaging/load/DibLoading.h"

#include "ImageFixtures.h"
#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/bridges/zlib/LocateZlib.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace imaging;

// Runs each case with the graphics library present and taken away, since
// every load must work either way.
class DibLoading : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    gdiplus::setLibraryPresent(GetParam());
    dib.setGDIplusEnabled(GetParam());
  }
  void TearDown() override {
    gdiplus::setLibraryPresent(true);
    fixtures::removeTempFiles();
  }
  std::uint32_t pixel(int x, int y) const {
    return dib.pixels()[static_cast<std::size_t>(dib.Height() - 1 - y) * dib.Width() + x];
  }
  c32bppDIB dib;
};

TEST_P(DibLoading, PngThroughTheEnginesDecoder) {
  auto png = fixtures::qtEncoded(6, 5, "png", [](int x, int) { return x ? 0xFF00FF00u : 0x80FF0000u; });
  ASSERT_TRUE(LoadPicture_Stream(dib, png, 0, 0, 0, 0, true));
  EXPECT_EQ(dib.ImageType(), imgPNG);
  EXPECT_EQ(pixel(0, 0), 0x80800000u);
  EXPECT_EQ(pixel(1, 4), 0xFF00FF00u);
  std::vector<std::uint8_t> kept;
  ASSERT_TRUE(dib.GetOrginalFormat(kept));
  EXPECT_EQ(kept, png);

  ASSERT_TRUE(LoadPicture_File(dib, fixtures::writeTempFile("p.png", png)));
  EXPECT_EQ(dib.Width(), 6);
  EXPECT_FALSE(dib.GetOrginalFormat(kept));
}

TEST_P(DibLoading, IconWithPngEntryAndSizes) {
  fixtures::BitmapEntry small;
  small.width = small.height = 16;
  small.bitCount = 8;
  small.palette = {fixtures::Bgra{0, 0, 255, 0}};
  small.pixel = [](int, int) { return fixtures::Bgra{}; };
  auto bytes = fixtures::iconFile(1, {fixtures::bitmapIconEntry(small), fixtures::pngIconEntry(256, 256, 0xFF0000FFu)});
  ASSERT_TRUE(LoadPicture_Stream(dib, bytes, 256, 256, 0, 0, true, 32));
  EXPECT_EQ(dib.ImageType(), imgPNGicon);
  EXPECT_EQ(dib.Width(), 256);
  EXPECT_EQ(pixel(100, 100), 0xFF0000FFu);
  std::vector<IconSize> sizes;
  ASSERT_EQ(SourceIconSizes(dib, sizes), 2);
  EXPECT_EQ(sizes[1], (IconSize{256, 256, 32, -1}));
  ASSERT_TRUE(LoadPicture_FromOrignalFormat(dib, 16, 16, 8));
  EXPECT_EQ(dib.ImageType(), imgIcon);
  EXPECT_EQ(pixel(3, 3), 0xFFFF0000u);
}

// A PNG file loaded with SaveFormat through cPNGparser (the graphics
// library's route or the own one) keeps the file's bytes from offset 0.
TEST_P(DibLoading, PngFileKeepsItsBytes) {
  const auto png = fixtures::qtEncoded(7, 3, "png", [](int x, int y) { return x == y ? 0x40FFFFFFu : 0xFF102030u; });
  ASSERT_TRUE(LoadPicture_File(dib, fixtures::writeTempFile("kept.png", png), 0, 0, true));
  EXPECT_EQ(dib.ImageType(), imgPNG);
  EXPECT_EQ(pixel(1, 0), 0xFF102030u);
  std::vector<std::uint8_t> kept;
  ASSERT_TRUE(dib.GetOrginalFormat(kept));
  EXPECT_EQ(kept, png);
}

// Formats the picture loader does not read (TIFF, WebP) go on to the
// graphics library, which keeps their alpha; without it they do not load.
TEST_P(DibLoading, TiffAndWebpKeepTheirAlphaThroughTheGraphicsLibrary) {
  for (const char* format : {"tiff", "webp"}) {
    SCOPED_TRACE(format);
    // A pattern that does not pack below the 57-byte floor.
    auto bytes = fixtures::qtEncoded(
        16, 12, format,
        [](int x, int y) { return x == 0 ? 0x80FF0000u : 0xFF000000u | std::uint32_t(x * 16) << 8 | std::uint32_t(y * 20); },
        100);
    const std::string path = fixtures::writeTempFile(std::string("half.") + format, bytes);
    for (bool fromFile : {false, true}) {
      const bool loaded = fromFile ? LoadPicture_File(dib, path) : LoadPicture_Stream(dib, bytes);
      if (!GetParam()) {
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(dib.hasImage());
        continue;
      }
      ASSERT_TRUE(loaded);
      EXPECT_EQ(dib.ImageType(), imgPNG);
      EXPECT_TRUE(dib.Alpha());
      EXPECT_EQ(pixel(0, 11), 0x80800000u);
      EXPECT_EQ(pixel(15, 3), 0xFF00F03Cu);
    }
  }
}

// Loading an icon keeps the caller's bytes, and the bytes it keeps as the
// original format, exactly as they were (the decoder corrects its copy).
TEST_P(DibLoading, IconBytesStayAsTheyWere) {
  fixtures::BitmapEntry entry;
  entry.width = entry.height = 8;
  entry.bitCount = 4;
  entry.zeroHeaderBitCount = true;
  entry.palette = {fixtures::Bgra{0, 0, 0, 0}, fixtures::Bgra{255, 0, 0, 0}};
  entry.pixel = [](int, int) { return fixtures::Bgra{1, 0, 0, 0}; };
  const auto original = fixtures::iconFile(1, {fixtures::bitmapIconEntry(entry)});
  auto bytes = original;
  ASSERT_TRUE(LoadPicture_Stream(dib, bytes, 8, 8, 0, 0, true, 4));
  EXPECT_EQ(dib.ImageType(), imgIcon);
  EXPECT_EQ(pixel(2, 2), 0xFF0000FFu);
  EXPECT_EQ(bytes, original);
  std::vector<std::uint8_t> kept;
  ASSERT_TRUE(dib.GetOrginalFormat(kept));
  EXPECT_EQ(kept, original);
  ASSERT_TRUE(LoadPicture_FromOrignalFormat(dib, 8, 8, 4));
  ASSERT_TRUE(dib.GetOrginalFormat(kept));
  EXPECT_EQ(kept, original);
}

TEST_P(DibLoading, UnreadableDataLeavesTheBitmapEmpty) {
  std::vector<std::uint8_t> garbage(300, 0x5A);
  EXPECT_FALSE(LoadPicture_Stream(dib, garbage, 0, 0, 0, 0, true));
  EXPECT_FALSE(dib.hasImage());
  EXPECT_EQ(dib.ImageType(), imgNone);
}

// A file that claims to be a GIF but whose first image cannot be read does
// not load at all, whichever decoder or library it reaches: a 40 x 30 frame
// of no width, and the same frame with its LZW codes overwritten by 0xFF
// bytes (a first code that is no colour), over colour tables of 4, 16 and
// 256 entries (codes of 3, 5 and 9 bits). Qt's reader would make a picture
// of both, from the background colour or black.
TEST_P(DibLoading, GifWhoseFrameCannotBeReadDoesNotLoad) {
  for (std::uint32_t colours : {4u, 16u, 256u}) {
    SCOPED_TRACE(testing::Message() << colours << " colours");
    fixtures::GifLayout layout;
    layout.screenWidth = 40;
    layout.screenHeight = 30;
    for (std::uint32_t i = 0; i < colours; ++i) layout.globalTable.push_back(i == 1 ? 0x3366CC : i * 0x010203);
    fixtures::GifFrame frame;
    frame.width = 40;
    frame.height = 30;
    for (int i = 0; i < 40 * 30; ++i) frame.indices.push_back(static_cast<std::uint8_t>((i % 40 + i / 40) % colours));
    layout.frames = {frame};
    const auto good = fixtures::gifFile(layout);
    const std::size_t descriptor = 13 + 3 * colours;  // header, screen, colour table
    ASSERT_EQ(good[descriptor], 0x2C);

    auto zeroWidth = good;
    zeroWidth[descriptor + 5] = zeroWidth[descriptor + 6] = 0;
    auto corrupt = good;
    // Past the minimum code size byte: the sub-blocks' bytes, lengths kept.
    for (std::size_t block = descriptor + 11; good[block] != 0; block += 1 + good[block])
      std::fill_n(corrupt.begin() + static_cast<std::ptrdiff_t>(block + 1), good[block], std::uint8_t{0xFF});
    ASSERT_NE(corrupt, good);

    auto sound = good;
    ASSERT_TRUE(LoadPicture_Stream(dib, sound));
    EXPECT_EQ(dib.ImageType(), imgGIF);
    EXPECT_EQ(pixel(1, 0), 0xFF3366CCu);

    for (const auto& [what, bytes] : {std::pair{"zero width", zeroWidth}, std::pair{"corrupt LZW", corrupt}}) {
      SCOPED_TRACE(what);
      auto copy = bytes;
      EXPECT_FALSE(LoadPicture_Stream(dib, copy, 0, 0, 0, 0, true));
      EXPECT_FALSE(dib.hasImage());
      EXPECT_FALSE(LoadPicture_File(dib, fixtures::writeTempFile("broken.gif", bytes)));
      EXPECT_FALSE(dib.hasImage());
    }
  }
}

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 16-bit device-independent bitmap of rows (top row first): the 40-byte
// header (its height field as given), the channel masks when there are any,
// and the rows bottom-up.
std::vector<std::uint8_t> highColorBitmap(const std::vector<std::vector<std::uint16_t>>& rows, std::int32_t heightField,
                                          const std::vector<std::uint32_t>& masks, bool topDown = false) {
  std::vector<std::uint8_t> out;
  const auto width = static_cast<std::uint32_t>(rows.front().size());
  put32(out, 40);
  put32(out, width);
  put32(out, static_cast<std::uint32_t>(topDown ? -heightField : heightField));
  put16(out, 1);
  put16(out, 16);
  put32(out, masks.empty() ? 0 : 3);
  for (int i = 0; i < 5; ++i) put32(out, 0);
  for (std::uint32_t mask : masks) put32(out, mask);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[topDown ? i : rows.size() - 1 - i];
    for (std::uint16_t v : row) put16(out, v);
    if (width % 2) put16(out, 0);
  }
  return out;
}

std::vector<std::uint8_t> bitmapFile(const std::vector<std::uint8_t>& dib, std::size_t masks) {
  std::vector<std::uint8_t> out{'B', 'M'};
  put32(out, static_cast<std::uint32_t>(14 + dib.size()));
  put32(out, 0);
  put32(out, static_cast<std::uint32_t>(14 + 40 + masks * 4));
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

std::vector<std::uint8_t> iconOf(std::vector<std::uint8_t> dib, int width, int height) {
  dib.insert(dib.end(), static_cast<std::size_t>((width + 31) / 32 * 4 * height), 0);  // AND mask: all shown
  fixtures::IconEntry entry;
  entry.data = std::move(dib);
  entry.width = static_cast<std::uint8_t>(width);
  entry.height = static_cast<std::uint8_t>(height);
  entry.bitCount = 16;
  return fixtures::iconFile(1, {entry});
}

}  // namespace

// Sixteen-bit pixels widen by one rule, whatever header describes them and
// whichever decoder reads them: icon entries without and with channel
// masks, and bitmap files of both kinds (bottom-up and top-down). Full
// channels become 255, and each channel repeats its high bits below itself.
TEST_P(DibLoading, SixteenBitColoursWidenByOneRuleForEveryHeaderKind) {
  const std::vector<std::uint32_t> masks555 = {0x7C00, 0x03E0, 0x001F};
  const std::vector<std::uint32_t> masks565 = {0xF800, 0x07E0, 0x001F};
  // White, red, 5-bit 16 grey, 5-bit 1 grey; the bottom row reversed.
  const std::vector<std::vector<std::uint16_t>> rows555 = {{0x7FFF, 0x7C00, 0x4210, 0x0421},
                                                           {0x0421, 0x4210, 0x7C00, 0x7FFF}};
  const std::vector<std::uint32_t> colours555 = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF848484u, 0xFF080808u};
  // The same with a 6-bit green: 32 of 63 gives 130, 2 of 63 gives 8.
  const std::vector<std::vector<std::uint16_t>> rows565 = {{0xFFFF, 0xF800, 0x8410, 0x0841},
                                                           {0x0841, 0x8410, 0xF800, 0xFFFF}};
  const std::vector<std::uint32_t> colours565 = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF848284u, 0xFF080808u};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const std::vector<std::uint32_t>& colours;
    int type;
  };
  const std::vector<Case> cases = {
      {"icon, no masks", iconOf(highColorBitmap(rows555, 4, {}), 4, 2), colours555, imgIcon},
      {"icon, 5-5-5 masks", iconOf(highColorBitmap(rows555, 4, masks555), 4, 2), colours555, imgIcon},
      {"icon, 5-6-5 masks", iconOf(highColorBitmap(rows565, 4, masks565), 4, 2), colours565, imgIcon},
      {"bitmap file, no masks", bitmapFile(highColorBitmap(rows555, 2, {}), 0), colours555, imgBitmap},
      {"bitmap file, 5-5-5 masks", bitmapFile(highColorBitmap(rows555, 2, masks555), 3), colours555, imgBitmap},
      {"bitmap file, 5-6-5 masks", bitmapFile(highColorBitmap(rows565, 2, masks565), 3), colours565, imgBitmap},
      {"top-down bitmap file, 5-6-5 masks", bitmapFile(highColorBitmap(rows565, 2, masks565, true), 3), colours565,
       imgBitmap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = c.bytes;
    ASSERT_TRUE(LoadPicture_Stream(dib, bytes, 4, 2, 0, 0, false, 16));
    EXPECT_EQ(dib.ImageType(), c.type);
    ASSERT_EQ(dib.Width(), 4);
    ASSERT_EQ(dib.Height(), 2);
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(pixel(x, 0), c.colours[static_cast<std::size_t>(x)]) << x;
      EXPECT_EQ(pixel(x, 1), c.colours[static_cast<std::size_t>(3 - x)]) << x;
    }
  }
}

// With the graphics library on, what it reads is what that library reads
// (bitmaps, GIF, JPEG, PNG, TIFF, icons, and WebP kept on purpose): PPM and
// XPM, which Qt's readers also know, load on neither route.
TEST_P(DibLoading, FormatsTheGraphicsLibraryNeverReadDoNotLoad) {
  for (const char* format : {"ppm", "xpm"}) {
    SCOPED_TRACE(format);
    auto bytes = fixtures::qtEncoded(9, 7, format, [](int x, int y) { return 0xFF000000u | std::uint32_t(x * 20) << 16 | std::uint32_t(y * 30); });
    ASSERT_GE(bytes.size(), 57u);
    EXPECT_FALSE(LoadPicture_Stream(dib, bytes));
    EXPECT_FALSE(dib.hasImage());
    EXPECT_FALSE(LoadPicture_File(dib, fixtures::writeTempFile(std::string("picture.") + format, bytes)));
    EXPECT_FALSE(dib.hasImage());
  }
}

INSTANTIATE_TEST_SUITE_P(GraphicsLibrary, DibLoading, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "present" : "absent"; });

// The graphics library as the last resort with SaveFormat: the bytes kept
// are the bridge's PNG of the image (never the caller's array or file),
// and they load back to the same pixels.
TEST(DibLoadingLastResort, KeepsThePngTheBridgeWrote) {
  const auto tiff =
      fixtures::qtEncoded(5, 4, "tiff", [](int x, int y) { return x > y ? 0x80FF0000u : 0xFF00FF00u; });
  const std::string path = fixtures::writeTempFile("last.tiff", tiff);
  for (bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "file" : "stream");
    c32bppDIB dib;
    auto bytes = tiff;
    ASSERT_TRUE(fromFile ? LoadPicture_File(dib, path, 0, 0, true) : LoadPicture_Stream(dib, bytes, 0, 0, 0, 0, true));
    EXPECT_EQ(dib.ImageType(), imgPNG);
    EXPECT_EQ(bytes, tiff);
    std::vector<std::uint8_t> kept;
    ASSERT_TRUE(dib.GetOrginalFormat(kept));
    ASSERT_GT(kept.size(), 8u);
    const std::uint8_t pngStart[4] = {0x89, 'P', 'N', 'G'};
    EXPECT_TRUE(std::equal(pngStart, pngStart + 4, kept.begin()));
    c32bppDIB again;
    ASSERT_TRUE(LoadPicture_Stream(again, kept));
    ASSERT_EQ(again.Width(), 5);
    ASSERT_EQ(again.Height(), 4);
    EXPECT_TRUE(std::equal(dib.pixels(), dib.pixels() + 20, again.pixels()));
  }
  fixtures::removeTempFiles();
}

TEST(DibLoadingZlib, FollowsTheLibrarySearch) {
  c32bppDIB dib;
  EXPECT_TRUE(isZlibEnabled(dib));
  zlib::ScopedZlibSearch none({});
  EXPECT_FALSE(isZlibEnabled(dib));
}

}  // namespace
