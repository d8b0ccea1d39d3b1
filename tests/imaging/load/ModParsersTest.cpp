/*
 * These tests check the loading helpers one at a time. ValidateAlphaChannel sorts a BGRA buffer
 * into no-alpha, premultiplied or straight-alpha data and premultiplies straight data in place
 * when asked to. Other tests cover scan-line and offset arithmetic, symbol lookup in a shared
 * library, opening and force-deleting files, and wrapping byte ranges or handles into platform
 * pictures. The tests share no state; FileHelpers only removes its temporary files after each
 * test.
 */
#include "imaging/load/modParsers.h"

#include "ImageFixtures.h"
#include "imaging/dib/ImageType.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace imaging;

struct Pixel {
  std::uint8_t b, g, r, a;
};

// Each pixel becomes four bytes in B, G, R, A order, the layout ValidateAlphaChannel scans.
std::vector<std::uint8_t> buffer(std::initializer_list<Pixel> pixels) {
  std::vector<std::uint8_t> bytes;
  for (const Pixel& p : pixels) bytes.insert(bytes.end(), {p.b, p.g, p.r, p.a});
  return bytes;
}

TEST(ValidateAlphaChannel, FourCases) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> in;
    int type;
    bool hasAlpha;
    std::vector<std::uint8_t> out;
  };
  // Worked cases: an alpha of 0 everywhere counts as no alpha and becomes 255. Colours never above
  // alpha count as premultiplied and stay as they are. A red of 200 over an alpha of 100 can only
  // be straight, so 200*100/255 truncates to 78. A transparent pixel of colour 5 becomes 0, and
  // 10*100/255 truncates to 3.
  const std::vector<Case> cases = {
      {"all alpha 0", buffer({{1, 2, 3, 0}, {4, 5, 6, 0}}), imgBitmap, false, buffer({{1, 2, 3, 255}, {4, 5, 6, 255}})},
      {"all alpha 255", buffer({{1, 2, 3, 255}}), imgBitmap, false, buffer({{1, 2, 3, 255}})},
      {"premultiplied", buffer({{10, 20, 30, 40}, {0, 0, 0, 0}, {9, 9, 9, 255}}), imgBmpPARGB, true,
       buffer({{10, 20, 30, 40}, {0, 0, 0, 0}, {9, 9, 9, 255}})},
      {"red above alpha", buffer({{0, 0, 200, 100}, {9, 9, 9, 255}}), imgBmpARGB, true,
       buffer({{0, 0, 78, 100}, {9, 9, 9, 255}})},
      {"coloured transparent pixel, then partial", buffer({{5, 5, 5, 0}, {10, 10, 10, 100}}), imgBmpARGB, true,
       buffer({{0, 0, 0, 0}, {3, 3, 3, 100}})},
  };
  for (const Case& c : cases) {
    auto bytes = c.in;
    // True asks for straight data to be premultiplied in place; the classification is the same
    // either way, as the second check below shows.
    const AlphaAnalysis result = ValidateAlphaChannel(bytes, true);
    EXPECT_EQ(result.alphaType, c.type) << c.what;
    EXPECT_EQ(result.hasAlpha, c.hasAlpha) << c.what;
    EXPECT_EQ(bytes, c.out) << c.what;
    // Without premultiplication the buffer is never changed.
    auto untouched = c.in;
    EXPECT_EQ(ValidateAlphaChannel(untouched, false).alphaType, c.type) << c.what;
    EXPECT_EQ(untouched, c.in) << c.what;
  }
  auto skipped = buffer({{0, 0, 200, 100}});
  // With a third argument of -1, the call reports no alpha and leaves even a straight-alpha pixel
  // unmultiplied.
  EXPECT_FALSE(ValidateAlphaChannel(skipped, true, -1).hasAlpha);
  EXPECT_EQ(skipped, buffer({{0, 0, 200, 100}}));
}

TEST(ModParsers, Arithmetic) {
  // The two arguments multiply to a row size in bits, which is rounded up to whole bytes and then
  // to a multiple of 4: 24*5 = 120 bits = 15 bytes gives 16, and 4*9 = 36 bits = 5 bytes gives 8.
  EXPECT_EQ(AlignedScanWidth(1, 1), 4);
  EXPECT_EQ(AlignedScanWidth(24, 5), 16);
  EXPECT_EQ(AlignedScanWidth(32, 7), 28);
  EXPECT_EQ(AlignedScanWidth(4, 9), 8);
  EXPECT_EQ(SwapLong(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapLong(SwapLong(0xA1B2C3D4u)), 0xA1B2C3D4u);
  // The offset wraps modulo the pointer range instead of trapping: UINTPTR_MAX + 2 gives 1, and a
  // negative delta subtracts.
  EXPECT_EQ(SafeOffset(UINTPTR_MAX, 2), 1u);
  EXPECT_EQ(SafeOffset(100, -1), 99u);
}

TEST(ModParsers, IsFunctionExported) {
  // The library has to load and export the symbol; a missing symbol or a library that cannot load
  // both give false.
  EXPECT_TRUE(IsFunctionExported("libz.so.1", "uncompress"));
  EXPECT_FALSE(IsFunctionExported("libz.so.1", "noSuchFunction"));
  EXPECT_FALSE(IsFunctionExported("libvelmora-no-such-library.so", "uncompress"));
}

class FileHelpers : public ::testing::Test {
 protected:
  void TearDown() override { fixtures::removeTempFiles(); }
};

TEST_F(FileHelpers, GetFileHandleModes) {
  const std::string missing = fixtures::tempDir() + "/missing";
  EXPECT_EQ(GetFileHandle(missing, true), -1);
  const std::string name = fixtures::writeTempFile("mode", {1, 2, 3});
  // A non-default mode is set first, so keeping 0640 after the rewrite shows that the file was
  // truncated and not recreated.
  ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
  const int writing = GetFileHandle(name, false);
  ASSERT_GE(writing, 0);
  ::close(writing);
  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);  // rewritten from scratch
  EXPECT_EQ(info.st_mode & 0777, 0640u);  // keeps its permissions
  const int reading = GetFileHandle(name, true);
  EXPECT_GE(reading, 0);
  ::close(reading);
}

TEST_F(FileHelpers, DeleteFileForcedRemovesReadOnlyFiles) {
  const std::string name = fixtures::writeTempFile("readonly", {1});
  ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
  EXPECT_TRUE(DeleteFileForced(name));
  EXPECT_FALSE(std::filesystem::exists(name));
  // The file is already gone, so the second delete reports failure.
  EXPECT_FALSE(DeleteFileForced(name));
}

TEST(ModParsers, PictureHelpers) {
  const auto bmp = fixtures::qtEncoded(3, 2, "bmp", [](int, int) { return 0xFF00FF00u; });
  std::vector<std::uint8_t> padded(5, 0);
  padded.insert(padded.end(), bmp.begin(), bmp.end());
  // The arguments are array, offset and length; offset 5 skips the zero padding, so the range is
  // exactly the BMP.
  const auto picture = ArrayToStdPicture(padded, 5, bmp.size());
  ASSERT_TRUE(picture);
  EXPECT_EQ(platform::pictureType(picture), platform::PictureType::Bitmap);
  EXPECT_EQ(ArrayToStdPicture(padded, 5, padded.size()), nullptr);  // range past the end
  // The range starting at offset 0 begins with five zero bytes and is refused.
  EXPECT_EQ(ArrayToStdPicture(padded, 0, bmp.size()), nullptr);

  // The picture takes the handle over and deletes it when it goes.
  platform::BitmapBits bits;
  bits.width = bits.height = 1;
  bits.bgra = {1, 2, 3, 255};
  const platform::GdiHandle handle = platform::createBitmap(bits);
  {
    // The owner lives only inside this block, so the check after the closing brace shows that
    // destroying the picture deleted the handle.
    const auto owner = HandleToStdPicture(handle, platform::PictureType::Bitmap);
    ASSERT_TRUE(owner);
    EXPECT_EQ(platform::pictureHandle(owner), handle);
    EXPECT_EQ(platform::objectType(handle), platform::GdiObjectType::Bitmap);
  }
  EXPECT_EQ(platform::objectType(handle), platform::GdiObjectType::None);
  // A handle value that was never created gives no picture.
  EXPECT_EQ(HandleToStdPicture(0x7FFFFFF0, platform::PictureType::Bitmap), nullptr);
}

}  // namespace
