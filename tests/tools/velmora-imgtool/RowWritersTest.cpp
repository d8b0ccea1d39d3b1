// The tool writes PAM and BMP files row by row from the DIB; the files must
// hold exactly the bytes the engine's whole-image encodings give.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileSink.h"
#include "RowWriters.h"
#include "imaging/dib/c32bppDIB.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads a whole file as bytes for comparison with an expected encoding.
Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Premultiplied pixels with every kind of alpha (0, partial, 255) and colours
// that round differently when un-premultiplied.
void fillPattern(imaging::c32bppDIB& dib) {
  // Every channel is taken modulo alpha + 1, so no colour exceeds its alpha and the bytes are
  // valid premultiplied data, with alpha 0 forcing all channels to 0. For pixel 3, alpha 77: 3 x
  // 37 = 111, and 111 mod 78 = 33.
  std::uint8_t* p = dib.BitsPointer();
  const std::size_t count = static_cast<std::size_t>(dib.Width()) * dib.Height();
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    // The seven alphas cycle along the pixels, so transparent, partial and opaque values all
    // occur.
    static constexpr std::uint8_t alphas[] = {255, 0, 1, 77, 128, 200, 254};
    const unsigned a = alphas[i % 7];
    p[0] = static_cast<std::uint8_t>((i * 37) % (a + 1));
    p[1] = static_cast<std::uint8_t>((i * 91 + 5) % (a + 1));
    p[2] = static_cast<std::uint8_t>((i * 13 + 9) % (a + 1));
    p[3] = static_cast<std::uint8_t>(a);
  }
}

// Each test gets a fresh scratch folder, removed afterwards.
class RowWriters : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    char pattern[] = "/tmp/velmora-rowwriters-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
};

struct Shape {
  int width, height;
  bool alpha;
};
// Widths 1, 5 and 7 give 24-bit rows that need padding; 300 x 1200 makes a
// file larger than the writer's buffer.
constexpr Shape kShapes[] = {{1, 1, false}, {5, 3, false}, {7, 4, true}, {8, 2, false}, {300, 1200, false},
                             {300, 1200, true}};

TEST_F(RowWriters, BmpMatchesSaveToStream) {
  for (const Shape& s : kShapes) {
    imaging::c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(s.width, s.height));
    fillPattern(dib);
    // The alpha flag is set after filling, so SaveToStream and the row writer both encode under
    // the same flag.
    dib.setAlpha(s.alpha);
    Bytes expected;
    ASSERT_TRUE(dib.SaveToStream(expected));
    const fs::path file = dir / "out.bmp";
    imgtool::FileSink sink(file.string());
    ASSERT_TRUE(sink.ok());
    ASSERT_TRUE(imgtool::writeBmp(dib, sink));
    // Finish must succeed before the file is read back, so the comparison sees everything the
    // writer buffered.
    ASSERT_TRUE(sink.finish());
    EXPECT_EQ(readFile(file), expected) << s.width << "x" << s.height << " alpha " << s.alpha;
  }
}

TEST_F(RowWriters, PamMatchesGetDIBbitsStraightAndStored) {
  for (const Shape& s : kShapes) {
    imaging::c32bppDIB dib;
    ASSERT_TRUE(dib.InitializeDIB(s.width, s.height));
    fillPattern(dib);
    for (const bool premultiplied : {false, true}) {
      Bytes pixels;
      // The expected pixel bytes come from the whole-image GetDIBbits, straight or premultiplied
      // per the loop, placed behind the same PAM header the writer emits.
      ASSERT_TRUE(dib.GetDIBbits(pixels, false, false, true, true, false, 0, 0, 0, 0, premultiplied));
      const std::string header = "P7\nWIDTH " + std::to_string(s.width) + "\nHEIGHT " + std::to_string(s.height) +
                                 "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
      Bytes expected(header.begin(), header.end());
      expected.insert(expected.end(), pixels.begin(), pixels.end());
      const fs::path file = dir / "out.pam";
      imgtool::FileSink sink(file.string());
      ASSERT_TRUE(imgtool::writePam(dib, sink, premultiplied));
      ASSERT_TRUE(sink.finish());
      EXPECT_EQ(readFile(file), expected) << s.width << "x" << s.height << " premultiplied " << premultiplied;
    }
  }
}

TEST_F(RowWriters, NothingToWriteWithoutAnImageOrAPlace) {
  imaging::c32bppDIB empty;
  imgtool::FileSink sink((dir / "empty.pam").string());
  // A DIB that was never initialized gives both writers nothing to write, so each returns false.
  EXPECT_FALSE(imgtool::writePam(empty, sink, false));
  EXPECT_FALSE(imgtool::writeBmp(empty, sink));
  // A path inside a folder that does not exist cannot be opened, and finish then reports failure
  // too.
  imgtool::FileSink nowhere((dir / "missing" / "x.pam").string());
  EXPECT_FALSE(nowhere.ok());
  EXPECT_FALSE(nowhere.finish());
}

}  // namespace
