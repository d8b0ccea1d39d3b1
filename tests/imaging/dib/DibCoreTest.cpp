#include <gtest/gtest.h>

#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/support/DibFixtures.h"

namespace imaging {

// Stands in for a system whose AlphaBlend cannot be used: the capability bit
// the object reads from the system at construction is cleared.
class DibCapabilitySeam {
 public:
  static void clear(c32bppDIB& dib, std::uint32_t bits) { dib.flags_ &= ~bits; }
};

namespace {
using test::argb;

TEST(InitializeDIB, SizesAndLimits) {
  c32bppDIB dib;
  EXPECT_EQ(dib.ImageType(), imgBlank);
  EXPECT_FALSE(dib.Alpha());
  ASSERT_TRUE(dib.InitializeDIB(10, -5));  // negative height is taken as its size
  EXPECT_EQ(dib.Width(), 10);
  EXPECT_EQ(dib.Height(), 5);
  EXPECT_EQ(dib.scanWidth(), 40);
  EXPECT_TRUE(dib.Alpha());
  EXPECT_EQ(dib.ImageType(), imgBlank);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(dib.BitsPointer()[i], 0);

  for (auto [w, h] : {std::pair{-1, 5}, {5, 0}, {0, 5}, {32768, 16384}, {65536, 65536}}) {
    EXPECT_FALSE(dib.InitializeDIB(w, h)) << w << "x" << h;
    EXPECT_EQ(dib.Handle(), 0u);
    EXPECT_EQ(dib.BitsPointer(), nullptr);
    EXPECT_EQ(dib.Width(), 0);
    EXPECT_EQ(dib.ImageType(), imgNone);
    EXPECT_FALSE(dib.Alpha());
  }
}

TEST(DestroyAndErase, ResetFieldsAsDocumented) {
  auto dib = test::solidDib(2, 2, argb(255, 1, 2, 3));
  const std::uint8_t bytes[] = {1, 2, 3};
  dib->SetOriginalFormat(bytes);
  dib->setImageType(imgPNG);
  dib->setAlpha(false);
  dib->EraseDIB();
  EXPECT_EQ(test::at(*dib, 1, 1), 0u);
  EXPECT_EQ(dib->ImageType(), imgBlank);
  EXPECT_TRUE(dib->Alpha());
  std::vector<std::uint8_t> kept;
  EXPECT_TRUE(dib->GetOrginalFormat(kept));
  dib->DestroyDIB();
  EXPECT_FALSE(dib->GetOrginalFormat(kept));
  EXPECT_EQ(dib->ImageType(), imgNone);
  dib->EraseDIB();  // nothing to erase
  EXPECT_EQ(dib->ImageType(), imgNone);
}

TEST(DeviceContext, LoadUnloadAndManageOwnDC) {
  c32bppDIB dib;
  EXPECT_EQ(dib.LoadDIBinDC(true), nullptr);  // no image
  ASSERT_TRUE(dib.InitializeDIB(3, 3));
  gdi::DeviceContext* dc = dib.LoadDIBinDC(true);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->surface(), dib.surface());
  EXPECT_EQ(dib.LoadDIBinDC(true), dc);  // loading twice keeps the DC
  EXPECT_EQ(dib.LoadDIBinDC(false), nullptr);
  EXPECT_FALSE(dib.isLoadedInDC());

  dib.setManageOwnDC(true);
  gdi::DeviceContext* kept = dib.LoadDIBinDC(true);
  dib.LoadDIBinDC(false);
  EXPECT_EQ(dib.LoadDIBinDC(true), kept);  // the DC outlives the selection
  dib.setManageOwnDC(false);
  EXPECT_FALSE(dib.isLoadedInDC());
  EXPECT_TRUE(dib.ManageOwnDC() == false);
}

TEST(Capabilities, AlphaBlendAndGdiPlusSwitches) {
  c32bppDIB dib;
  EXPECT_EQ(dib.capabilityFlags() & (kCapAlphaBlendUsable | kCapWin9x | kCapGdiPlusForbidden),
            kCapAlphaBlendUsable);
  EXPECT_TRUE(dib.isAlphaBlendFriendly());
  EXPECT_TRUE(dib.isGDIplusEnabled());
  EXPECT_TRUE(dib.HighQualityInterpolation());
  dib.setAlphaBlendFriendly(false);
  EXPECT_FALSE(dib.isAlphaBlendFriendly());
  dib.setGDIplusEnabled(false);
  EXPECT_FALSE(dib.isGDIplusEnabled());

  gdiplus::setLibraryPresent(false);
  c32bppDIB without;
  EXPECT_FALSE(without.isGDIplusEnabled());
  EXPECT_FALSE(without.HighQualityInterpolation());
  without.setGDIplusEnabled(true);  // the library test fails: stays off
  EXPECT_FALSE(without.isGDIplusEnabled());
  gdiplus::setLibraryPresent(true);
  without.setGDIplusEnabled(true);
  EXPECT_TRUE(without.isGDIplusEnabled());
}

// Without a usable AlphaBlend (capability 8) a request to use it changes
// nothing: the switch can be turned off, never on again; draws still work.
TEST(Capabilities, AlphaBlendFriendlyRefusedWithoutAUsableAlphaBlend) {
  c32bppDIB dib;
  ASSERT_TRUE(dib.InitializeDIB(2, 1));
  DibCapabilitySeam::clear(dib, kCapAlphaBlendUsable);
  EXPECT_TRUE(dib.isAlphaBlendFriendly());  // bit 1 stays as it was
  dib.setAlphaBlendFriendly(true);
  EXPECT_TRUE(dib.isAlphaBlendFriendly());
  dib.setAlphaBlendFriendly(false);
  EXPECT_FALSE(dib.isAlphaBlendFriendly());
  dib.setAlphaBlendFriendly(true);  // refused
  EXPECT_FALSE(dib.isAlphaBlendFriendly());
  EXPECT_EQ(dib.capabilityFlags() & (kCapAlphaBlendInUse | kCapAlphaBlendUsable), 0u);

  // With the bit present the same request is granted.
  c32bppDIB usable;
  usable.setAlphaBlendFriendly(false);
  usable.setAlphaBlendFriendly(true);
  EXPECT_TRUE(usable.isAlphaBlendFriendly());

  // The refused object draws through the other ways.
  dib.setGDIplusEnabled(false);
  test::put(dib, 0, 0, argb(255, 10, 20, 30));
  auto host = test::solidDib(2, 1, 0);
  ASSERT_TRUE(dib.Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 100, true, true, host.get()));
  EXPECT_EQ(test::at(*host, 0, 0), argb(255, 10, 20, 30));
}

TEST(GetPixel, ReadsFromTheTopAndUnpremultiplies) {
  auto dib = test::makeDib(2, 2, [](int x, int y) { return x == 0 && y == 0 ? argb(128, 0, 64, 64) : 0u; });
  int alpha = -5;
  EXPECT_EQ(dib->GetPixel(0, 0, &alpha, false), static_cast<std::int32_t>(core::rgb(0, 127, 127)));
  EXPECT_EQ(alpha, 128);
  EXPECT_EQ(dib->GetPixel(0, 0, &alpha, true), static_cast<std::int32_t>(core::rgb(0, 64, 64)));
  EXPECT_EQ(alpha, 128);
  EXPECT_EQ(dib->GetPixel(0, 1, &alpha), 0);
  for (auto [x, y] : {std::pair{-1, 0}, {2, 0}, {0, 2}, {0, -1}}) {
    alpha = 7;
    EXPECT_EQ(dib->GetPixel(x, y, &alpha), -1);
    EXPECT_EQ(alpha, 0);
  }
}

class GetDIBbitsTest : public ::testing::Test {
 protected:
  // Row y, column x: alpha 255 except (1, 0) at alpha 128, colour ~ position.
  std::unique_ptr<c32bppDIB> dib = test::makeDib(3, 2, [](int x, int y) {
    if (x == 1 && y == 0) return argb(128, 100, 50, 25);
    return argb(255, 10 * x + 1, 20 * y + 2, 3);
  });
};

TEST_F(GetDIBbitsTest, FastPathIsThePixelMemoryAndTopDownReversesRows) {
  std::vector<std::uint8_t> out;
  ArrayShape shape;
  ASSERT_TRUE(dib->GetDIBbits(out, true, true, true, true, true, 0, 0, 0, 0, true, &shape));
  EXPECT_EQ(out, std::vector<std::uint8_t>(dib->BitsPointer(), dib->BitsPointer() + 24));
  EXPECT_EQ(shape.dimensions, 2);
  EXPECT_EQ(shape.rowLength, 12);
  EXPECT_EQ(shape.rows, 2);
  std::vector<std::uint8_t> topDown;
  ASSERT_TRUE(dib->GetDIBbits(topDown, false, true, true, true, false, 0, 0, 0, 0, true));
  EXPECT_TRUE(std::equal(topDown.begin(), topDown.begin() + 12, out.begin() + 12));
  EXPECT_TRUE(std::equal(topDown.begin() + 12, topDown.end(), out.begin()));
}

TEST_F(GetDIBbitsTest, LayoutsChannelOrderAndStraightAlpha) {
  std::vector<std::uint8_t> out;
  // 24-bit RGB, word-aligned, top-down, straight: row length 12 (9 padded).
  ASSERT_TRUE(dib->GetDIBbits(out, false, false, false, true, false, 0, 0, 0, 0, false));
  ASSERT_EQ(out.size(), 24u);
  EXPECT_EQ((std::vector<int>{out[0], out[1], out[2]}), (std::vector<int>{1, 2, 3}));
  // The half-transparent pixel comes back un-premultiplied: 100*255/128 = 199.
  EXPECT_EQ((std::vector<int>{out[3], out[4], out[5]}), (std::vector<int>{199, 99, 49}));
  EXPECT_EQ(out[9] + out[10] + out[11], 0);  // padding
  // Unaligned 24-bit rows, BGR, a 1 x 1 rectangle at (2, 1), bottom-up.
  ASSERT_TRUE(dib->GetDIBbits(out, false, true, false, false, true, 2, 1, 1, 1, true));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{3, 22, 21}));
  // Width larger than the image is clipped; negative origin fails; no image fails.
  ASSERT_TRUE(dib->GetDIBbits(out, false, true, true, true, true, 1, 0, 9, 0, true));
  EXPECT_EQ(out.size(), 2u * 2 * 4);
  EXPECT_FALSE(dib->GetDIBbits(out, false, true, true, true, true, -1, 0, 0, 0, true));
  EXPECT_FALSE(c32bppDIB().GetDIBbits(out));
}

TEST(SetDIBbits, WritesRowsAndPremultipliesStraightAlpha) {
  c32bppDIB dib;
  ASSERT_TRUE(dib.InitializeDIB(2, 2));
  // Top-down BGRA, straight alpha: red 200 at alpha 100 is above its alpha.
  const std::vector<std::uint8_t> straight = {0, 0, 200, 100, 0, 0, 0, 0,  //
                                              10, 20, 30, 255, 1, 1, 1, 255};
  ASSERT_TRUE(dib.SetDIBbits(straight, true, true, true, false));
  EXPECT_EQ(test::at(dib, 0, 0), argb(100, 78, 0, 0));  // 200*100/255
  EXPECT_EQ(test::at(dib, 0, 1), argb(255, 30, 20, 10));
  EXPECT_TRUE(dib.Alpha());
  EXPECT_EQ(dib.ImageType(), imgBlank);  // not changed by writing pixels

  // All alpha bytes 0: the data never used alpha, so the image becomes opaque.
  const std::vector<std::uint8_t> noAlpha = {5, 6, 7, 0, 5, 6, 7, 0, 5, 6, 7, 0, 5, 6, 7, 0};
  ASSERT_TRUE(dib.SetDIBbits(noAlpha, false, true, true, true));
  EXPECT_EQ(test::at(dib, 1, 1), argb(255, 5, 6, 7));  // RGB order swapped into BGR
  EXPECT_FALSE(dib.Alpha());
}

TEST(SetDIBbits, BottomUpRectanglesTwentyFourBitsAndSizeTest) {
  c32bppDIB dib;
  ASSERT_TRUE(dib.InitializeDIB(3, 3));
  // One pixel wide, 24-bit BGR: aligned rows of 4 bytes; the size test counts
  // all 3 image rows, not the 2 written.
  std::vector<std::uint8_t> data(4 * 3, 0);
  data[0] = 1;  // input row 0
  data[4] = 2;  // input row 1
  ASSERT_TRUE(dib.SetDIBbits(data, true, false, true, true, 1, 1, 1, 2));
  // Bottom-up: input row dstHeight - 1 lands on picture row dstY.
  EXPECT_EQ(test::at(dib, 1, 1) & 0xFF, 2u);
  EXPECT_EQ(test::at(dib, 1, 2) & 0xFF, 1u);
  data.resize(4 * 3 - 1);
  EXPECT_FALSE(dib.SetDIBbits(data, true, false, true, true, 1, 1, 1, 2));
  EXPECT_FALSE(dib.SetDIBbits({}, true, false, true, true));
  EXPECT_FALSE(dib.SetDIBbits(data, true, false, true, true, -1, 0));
}

TEST(CreateCheckerBoard, AlternatesSquaresAndEndsOpaque) {
  c32bppDIB dib;
  EXPECT_FALSE(dib.CreateCheckerBoard(12, 0xFFFFFF, 0xC0C0C0));
  ASSERT_TRUE(dib.InitializeDIB(30, 25));
  ASSERT_TRUE(dib.CreateCheckerBoard(12, core::rgb(255, 0, 0), core::rgb(0, 0, 255)));
  EXPECT_EQ(dib.ImageType(), imgCheckerBoard);
  EXPECT_FALSE(dib.Alpha());
  const std::uint32_t red = argb(255, 255, 0, 0), blue = argb(255, 0, 0, 255);
  EXPECT_EQ(test::at(dib, 0, 0), red);
  EXPECT_EQ(test::at(dib, 11, 11), red);
  EXPECT_EQ(test::at(dib, 12, 0), blue);
  EXPECT_EQ(test::at(dib, 0, 12), blue);
  EXPECT_EQ(test::at(dib, 12, 12), red);
  EXPECT_EQ(test::at(dib, 29, 24), red);  // clipped third square of the third row
  EXPECT_FALSE(dib.isLoadedInDC());
  EXPECT_FALSE(dib.CreateCheckerBoard(0, 0, 0));
}

}  // namespace
}  // namespace imaging
