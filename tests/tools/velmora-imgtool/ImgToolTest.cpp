// Runs the real velmora-imgtool binary on files in a scratch folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(VELMORA_BINARY_DIR) + "/tools/velmora-imgtool/velmora-imgtool";
const std::string kSuite = [] {
  const char* overridden = std::getenv("VELMORA_TESTDATA_DIR");
  return std::string(overridden && *overridden ? overridden : VELMORA_TESTDATA_DIR) + "/pngsuite/png/";
}();

struct ToolRun {
  int status;
  std::string out;
};

// Runs a program with arguments (no shell involved) and collects stdout.
ToolRun runProgram(const std::string& program, const std::vector<std::string>& args) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {-1, {}};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  std::string out;
  std::array<char, 4096> buffer{};
  for (ssize_t n; (n = read(pipeFds[0], buffer.data(), buffer.size())) > 0;) out.append(buffer.data(), static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

ToolRun runTool(const std::vector<std::string>& args) { return runProgram(kTool, args); }

class ImgTool : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    char pattern[] = "/tmp/velmora-imgtool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }

  // The RGBA bytes of a PAM the tool wrote, after checking its header.
  std::vector<std::uint8_t> pamPixels(const std::string& name, int width, int height) const {
    std::ifstream in(path(name), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string header = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
                               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    EXPECT_EQ(bytes.size(), header.size() + static_cast<std::size_t>(width) * height * 4);
    return {bytes.begin() + static_cast<std::ptrdiff_t>(std::min(header.size(), bytes.size())), bytes.end()};
  }
};

TEST_F(ImgTool, InfoPrintsOneFactPerLine) {
  const ToolRun run = runTool({"info", kSuite + "basn6a08.png"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "width 32\nheight 32\ntype 10\nalpha true\n");
  EXPECT_EQ(runTool({"info", kSuite + "basn2c08.png"}).out, "width 32\nheight 32\ntype 10\nalpha false\n");
}

TEST_F(ImgTool, ReadsGifAndJpegThroughTheLoadingSequence) {
  // ImageMagick makes the files; it is part of the machine's set-up.
  for (const auto& [ext, type] : {std::pair<std::string, int>{"gif", 9}, {"jpg", 1}}) {
    const std::string file = path("picture." + ext);
    ASSERT_EQ(runProgram("convert-im6.q16", {kSuite + "basn2c08.png", file}).status, 0) << ext;
    const ToolRun run = runTool({"info", file});
    EXPECT_EQ(run.status, 0) << ext;
    EXPECT_EQ(run.out, "width 32\nheight 32\ntype " + std::to_string(type) + "\nalpha false\n") << ext;
  }
}

TEST_F(ImgTool, ExitStatusSaysWhatWentWrong) {
  std::ofstream(path("junk.png")) << "not an image at all, just some text to read";
  EXPECT_EQ(runTool({"info", path("junk.png")}).status, 1);
  EXPECT_EQ(runTool({"info", path("missing.png")}).status, 1);
  EXPECT_EQ(runTool({}).status, 2);
  EXPECT_EQ(runTool({"paint", kSuite + "basn6a08.png"}).status, 2);
  EXPECT_EQ(runTool({"convert", kSuite + "basn6a08.png"}).status, 2);
  EXPECT_EQ(runTool({"convert", kSuite + "basn6a08.png", path("x.tiff")}).status, 2);
  EXPECT_EQ(runTool({"render", kSuite + "basn6a08.png", path("x.pam"), "--grey", "9"}).status, 2);
  EXPECT_EQ(runTool({"render", kSuite + "basn6a08.png", path("x.pam"), "--mirror", "x"}).status, 2);
  EXPECT_EQ(runTool({"convert", kSuite + "basn6a08.png", path("x.pam"), "--angle", "3"}).status, 2);
  EXPECT_FALSE(fs::exists(path("x.pam")));
}

TEST_F(ImgTool, ConvertWritesPamBmpAndPng) {
  const std::string in = kSuite + "basn6a08.png";
  ASSERT_EQ(runTool({"convert", in, path("straight.pam")}).status, 0);
  ASSERT_EQ(runTool({"convert", in, path("stored.pam"), "--premultiplied"}).status, 0);
  const auto straight = pamPixels("straight.pam", 32, 32), stored = pamPixels("stored.pam", 32, 32);
  ASSERT_EQ(straight.size(), stored.size());
  for (std::size_t i = 0; i < straight.size(); i += 4) {
    const int a = straight[i + 3];
    ASSERT_EQ(stored[i + 3], a);
    for (int c = 0; c < 3; ++c) ASSERT_LE(stored[i + c], a);  // stored bytes are premultiplied
  }
  ASSERT_EQ(runTool({"convert", in, path("out.bmp")}).status, 0);
  ASSERT_EQ(runTool({"convert", path("out.bmp"), path("again.pam")}).status, 0);
  ASSERT_EQ(runTool({"convert", in, path("out.png")}).status, 0);
  ASSERT_EQ(runTool({"convert", path("out.png"), path("back.pam")}).status, 0);
  EXPECT_EQ(pamPixels("back.pam", 32, 32).size(), straight.size());
  // Without the graphics library the engine's own encoder writes the PNG;
  // without zlib as well, nothing can.
  EXPECT_EQ(runTool({"convert", in, path("own.png"), "--no-gdiplus"}).status, 0);
  EXPECT_EQ(runTool({"convert", in, path("none.png"), "--no-gdiplus", "--no-zlib"}).status, 1);
}

// Every way of drawing the same unscaled picture gives the same stored
// (premultiplied) pixels, within rounding. Straight alpha would magnify one
// step at a low alpha into dozens, so the stored bytes are compared. Grey and
// lightness are checked apart: together the ways differ by design where a
// channel saturates (the own code caps each channel before greying, the
// colour matrix greys first).
TEST_F(ImgTool, RenderAgreesAcrossWays) {
  const std::string in = kSuite + "basn6a08.png";
  const std::vector<std::vector<std::string>> switches = {
      {}, {"--no-gdiplus"}, {"--no-alphablend"}, {"--no-gdiplus", "--no-alphablend"}};
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"--opacity", "60"},
                                                std::vector<std::string>{"--mirror", "hv"},
                                                std::vector<std::string>{"--grey", "2"},
                                                std::vector<std::string>{"--light", "20"}}) {
    std::vector<std::vector<std::uint8_t>> results;
    for (std::size_t w = 0; w < switches.size(); ++w) {
      std::vector<std::string> args = {"render", in, path("way.pam"), "--size", "40x36", "--premultiplied"};
      args.insert(args.end(), extra.begin(), extra.end());
      args.insert(args.end(), switches[w].begin(), switches[w].end());
      ASSERT_EQ(runTool(args).status, 0);
      results.push_back(pamPixels("way.pam", 40, 36));
    }
    for (std::size_t w = 0; w + 1 < results.size(); ++w)
      for (std::size_t i = 0; i < results[w].size(); ++i)
        ASSERT_NEAR(results[w][i], results.back()[i], 1) << extra[0] << " way " << w << " byte " << i;
  }
}

TEST_F(ImgTool, RenderCanvasFollowsTheAngleAndTheShadowSitsBelow) {
  const std::string in = kSuite + "basn2c08.png";  // opaque 32 x 32
  ASSERT_EQ(runTool({"render", in, path("turned.pam"), "--angle", "45"}).status, 0);
  const auto turned = pamPixels("turned.pam", 45, 45);  // round(sqrt(2) x 32)
  EXPECT_EQ(turned[3], 0);                              // corner stays transparent
  EXPECT_EQ(turned[(22 * 45 + 22) * 4 + 3], 255);       // centre covered
  ASSERT_EQ(runTool({"render", in, path("shadow.pam"), "--size", "48x48", "--shadow", "3:#0000FF"}).status, 0);
  const auto shadow = pamPixels("shadow.pam", 48, 48);
  // Image at (8, 8)..(40, 40); the shadow reaches 6 pixels further right and down.
  const std::size_t below = (44 * 48 + 30) * 4;
  EXPECT_GT(shadow[below + 3], 0);
  EXPECT_EQ(shadow[below + 2], 255);  // blue (straight alpha)
  EXPECT_EQ(shadow[(4 * 48 + 4) * 4 + 3], 0);
}

}  // namespace
