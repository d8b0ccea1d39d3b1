// Every depth and format the loading sequence reads, decoded twice: by
// velmora-imgtool (our whole loading sequence) and by ImageMagick, an
// independent decoder. The pixels must agree exactly, JPEG within a small
// bound (two IDCT implementations may round differently).
#include "ImageFixtures.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

const std::string kTool = VELMORA_BINARY_DIR "/tools/velmora-imgtool/velmora-imgtool";
const std::string kMagick = "convert-im6.q16";
// Largest channel difference allowed between the two JPEG decodes.
constexpr int kJpegBound = 2;

struct Rgba {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // premultiplied RGBA, top row first
};

// Reads a PAM of depth 1 to 4 (grey, grey+alpha, RGB, RGBA) into
// premultiplied RGBA; premultiply tells whether the file's colours are
// straight (they are then multiplied by alpha / 255, truncating, as our
// decoders do).
std::optional<Rgba> readPam(const std::string& path, bool premultiply) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  Rgba image;
  int depth = 0;
  while (std::getline(in, line) && line != "ENDHDR") {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "WIDTH") words >> image.width;
    if (key == "HEIGHT") words >> image.height;
    if (key == "DEPTH") words >> depth;
  }
  const std::vector<std::uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (depth < 1 || depth > 4 || raw.size() < count * static_cast<std::size_t>(depth)) return std::nullopt;
  image.pixels.resize(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &raw[i * static_cast<std::size_t>(depth)];
    const bool grey = depth <= 2;
    int r = p[0], g = grey ? p[0] : p[1], b = grey ? p[0] : p[2];
    const int a = depth == 2 ? p[1] : depth == 4 ? p[3] : 255;
    if (premultiply) {
      r = r * a / 255;
      g = g * a / 255;
      b = b * a / 255;
    }
    std::uint8_t* out = &image.pixels[i * 4];
    out[0] = static_cast<std::uint8_t>(r);
    out[1] = static_cast<std::uint8_t>(g);
    out[2] = static_cast<std::uint8_t>(b);
    out[3] = static_cast<std::uint8_t>(a);
  }
  return image;
}

class ImageMagickComparison : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveProgram(kMagick)) GTEST_SKIP() << kMagick << " is not installed";
    dir_ = fixtures::tempDir();
  }
  void TearDown() override { fixtures::removeTempFiles(); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  void magick(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kMagick};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = testsupport::run(argv);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }

  // Decodes file with both and compares; ourArgs go to velmora-imgtool,
  // magickInput names the frame or entry for ImageMagick.
  void compare(const std::string& file, const std::vector<std::string>& ourArgs = {}, std::string magickInput = {},
               int bound = 0, bool alphaDropped = false) {
    SCOPED_TRACE(file);
    if (magickInput.empty()) magickInput = file;
    std::vector<std::string> argv{kTool, "convert", file, file + ".ours.pam", "--premultiplied"};
    argv.insert(argv.end(), ourArgs.begin(), ourArgs.end());
    const auto ours = testsupport::run(argv);
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    magick({magickInput, "-depth", "8", "PAM:" + file + ".ref.pam"});
    const auto a = readPam(file + ".ours.pam", false);
    const auto b = readPam(file + ".ref.pam", !alphaDropped);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    int worst = 0;
    for (std::size_t i = 0; i < a->pixels.size(); ++i) {
      // Where the loader drops the alpha channel, compare straight colours against opaque.
      const int reference = alphaDropped && i % 4 == 3 ? 255 : b->pixels[i];
      worst = std::max(worst, std::abs(int{a->pixels[i]} - reference));
    }
    EXPECT_LE(worst, bound) << "largest channel difference";
    if (bound > 0) std::cout << file << ": largest channel difference " << worst << "\n";
  }

  std::string dir_;
};

TEST_F(ImageMagickComparison, Bitmaps) {
  const std::string gradient = "gradient:red-blue";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* writer;
    int bound;
  };
  for (const Case& c : std::vector<Case>{
           {"b1.bmp", {"-type", "bilevel"}, "BMP3:", 0},
           {"b4.bmp", {"-colors", "16", "-type", "palette", "-compress", "none"}, "BMP3:", 0},
           {"b8.bmp", {"-colors", "200", "-type", "palette", "-compress", "none"}, "BMP3:", 0},
           {"b8rle.bmp", {"-colors", "200", "-type", "palette"}, "BMP3:", 0},
           // 16-bit files carry bit-field masks, which only the version 5
           // header writer stores. Both widen a full channel to 255 (ours by
           // repeating its bits, ImageMagick by scaling), to the same bytes.
           {"b555.bmp", {"-define", "bmp:subtype=RGB555"}, "BMP:", 0},
           {"b565.bmp", {"-define", "bmp:subtype=RGB565"}, "BMP:", 0},
           {"b24.bmp", {"-type", "truecolor"}, "BMP3:", 0},
       }) {
    std::vector<std::string> args{"-size", "41x23", gradient};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(std::string(c.writer) + path(c.name));
    magick(args);
    compare(path(c.name), {}, {}, c.bound);
  }
}

TEST_F(ImageMagickComparison, ThirtyTwoBitBitmaps) {
  // With alpha, uncompressed (read by the engine itself, straight alpha
  // premultiplied): written by hand, decoded by both.
  const auto file = fixtures::writeTempFile("b32.bmp", fixtures::bitmap32(19, 9, false, [](int x, int y) {
    return fixtures::Bgra{static_cast<std::uint8_t>(x * 13), static_cast<std::uint8_t>(y * 28), 200,
                          static_cast<std::uint8_t>(x * 14)};
  }));
  compare(file);
  // Bit fields (ImageMagick's own 32-bit writer): read by the platform
  // picture loader, which keeps colours and drops the alpha channel.
  magick({"-size", "19x9", "gradient:red-blue", "(", "-size", "19x9", "gradient:white-black", ")", "-alpha", "off",
          "-compose", "copyopacity", "-composite", path("b32v5.bmp")});
  compare(path("b32v5.bmp"), {}, {}, 0, true);
}

TEST_F(ImageMagickComparison, IconsOfSeveralSizesAndDepths) {
  magick({"-size", "48x48", "gradient:yellow-navy", "(", "-size", "48x48", "radial-gradient:white-black", ")",
          "-alpha", "off", "-compose", "copyopacity", "-composite", "-define", "icon:auto-resize=48,32,16",
          path("multi.ico")});
  compare(path("multi.ico"), {"--icon", "48x48@32"}, path("multi.ico") + "[0]");
  compare(path("multi.ico"), {"--icon", "32x32@32"}, path("multi.ico") + "[1]");
  compare(path("multi.ico"), {"--icon", "16x16@32"}, path("multi.ico") + "[2]");

  // Palette and true-colour entries with a mask, built here, read by both.
  std::vector<fixtures::IconEntry> entries;
  for (int bits : {1, 4, 8, 24}) {
    fixtures::BitmapEntry e;
    e.width = e.height = 16 + bits;  // distinct sizes pick distinct entries
    e.bitCount = bits;
    for (int i = 0; i < (1 << std::min(bits, 8)); ++i)
      e.palette.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i), 90, 0});
    e.pixel = [bits](int x, int y) {
      if (bits <= 8) return fixtures::Bgra{static_cast<std::uint8_t>((x * 3 + y) % (1 << bits)), 0, 0, 0};
      return fixtures::Bgra{static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 5), 77, 0};
    };
    e.mask = [](int x, int y) { return (x + y) % 5 == 0; };
    entries.push_back(fixtures::bitmapIconEntry(e));
  }
  const auto file = fixtures::writeTempFile("depths.ico", fixtures::iconFile(1, entries));
  const int bits[] = {1, 4, 8, 24};
  for (int i = 0; i < 4; ++i) {
    const std::string size = std::to_string(16 + bits[i]);
    compare(file, {"--icon", size + "x" + size + "@" + std::to_string(bits[i])}, file + "[" + std::to_string(i) + "]");
  }
}

TEST_F(ImageMagickComparison, Gifs) {
  magick({"-size", "37x21", "gradient:red-blue", "-colors", "8", path("opaque.gif")});
  compare(path("opaque.gif"));
  magick({"-size", "37x21", "gradient:red-blue", "(", "-size", "37x21", "gradient:white-black", "-threshold", "50%",
          ")", "-alpha", "off", "-compose", "copyopacity", "-composite", "-colors", "16", path("transparent.gif")});
  compare(path("transparent.gif"));
  // Animated, second frame of another colour: the first frame is the one shown.
  magick({"-size", "9x9", "xc:orange", "xc:teal", "-loop", "0", path("animated.gif")});
  compare(path("animated.gif"), {}, path("animated.gif") + "[0]");
}

TEST_F(ImageMagickComparison, Jpeg) {
  magick({"-size", "64x48", "plasma:fractal", "-seed", "7", "-quality", "90", path("photo.jpg")});
  compare(path("photo.jpg"), {}, {}, kJpegBound);
}

}  // namespace
