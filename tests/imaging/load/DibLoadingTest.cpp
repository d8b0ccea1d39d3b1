#include "imaging/load/DibLoading.h"

#include "ImageFixtures.h"
#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/bridges/zlib/LocateZlib.h"

#include <gtest/gtest.h>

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

TEST_P(DibLoading, UnreadableDataLeavesTheBitmapEmpty) {
  std::vector<std::uint8_t> garbage(300, 0x5A);
  EXPECT_FALSE(LoadPicture_Stream(dib, garbage, 0, 0, 0, 0, true));
  EXPECT_FALSE(dib.hasImage());
  EXPECT_EQ(dib.ImageType(), imgNone);
}

INSTANTIATE_TEST_SUITE_P(GraphicsLibrary, DibLoading, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "present" : "absent"; });

TEST(DibLoadingZlib, FollowsTheLibrarySearch) {
  c32bppDIB dib;
  EXPECT_TRUE(isZlibEnabled(dib));
  zlib::ScopedZlibSearch none({});
  EXPECT_FALSE(isZlibEnabled(dib));
}

}  // namespace
