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
