// The decoder as the loaders call it: through c32bppDIB, from a byte range
// and from an open file, with GDI+ first or the own route alone, with and
// without zlib.
#include "PngSuite.h"

#include "imaging/bridges/gdiplus/cGDIPlus.h"
#include "imaging/bridges/zlib/LocateZlib.h"
#include "imaging/codecs/png/cPNGparser.h"
#include "imaging/codecs/png/PngFormat.h"
#include "imaging/codecs/png/cPNGwriter.h"
#include "imaging/dib/c32bppDIB.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

namespace {

using namespace pngtest;
using imaging::c32bppDIB;

std::vector<std::uint32_t> dibPixels(const c32bppDIB& dib) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y < dib.Height(); ++y)
    for (int x = 0; x < dib.Width(); ++x) out.push_back(dib.pixels()[(dib.Height() - 1 - y) * dib.Width() + x]);
  return out;
}

bool channelsWithin(std::uint32_t a, std::uint32_t b, unsigned tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
    if (unsigned(std::abs(x - y)) > tolerance) return false;
  }
  return true;
}

class GdiplusSwitch {
 public:
  explicit GdiplusSwitch(bool present) { imaging::gdiplus::setLibraryPresent(present); }
  ~GdiplusSwitch() { imaging::gdiplus::setLibraryPresent(true); }
};

class FileHandle {
 public:
  explicit FileHandle(const std::filesystem::path& path) : fd_(open(path.c_str(), O_RDONLY)) {}
  ~FileHandle() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Route {
  bool gdiplus, zlib, file;
};

void checkSuiteThroughDib(Route route) {
  SCOPED_TRACE(testing::Message() << "gdiplus " << route.gdiplus << " zlib " << route.zlib << " file " << route.file);
  GdiplusSwitch gdiplus(route.gdiplus);
  std::optional<imaging::zlib::ScopedZlibHidden> hidden;
  if (!route.zlib) hidden.emplace();
  for (const auto& file : suiteFiles()) {
    SCOPED_TRACE(file.name);
    c32bppDIB dib;
    int token = 0;
    bool isPng;
    if (route.file) {
      FileHandle handle(file.path);
      isPng = imaging::cPNGparser().LoadFile(handle.get(), file.path.string(), dib, token);
    } else {
      isPng = imaging::cPNGparser().LoadStream(file.bytes, dib, 0, static_cast<std::int64_t>(file.bytes.size()), token);
    }
    EXPECT_EQ(token, 0) << "the caller's token is not changed";
    // The graphics library reads some files the own rules refuse (it checks
    // no CRC of ours); only the own route is held to those rules.
    auto outcome = expectedOutcome(file.name, route.zlib);
    if (route.gdiplus && outcome == Outcome::noImage && dib.hasImage()) outcome = Outcome::decodes;
    switch (outcome) {
      case Outcome::notPng: EXPECT_FALSE(isPng); break;
      case Outcome::noImage:
        EXPECT_TRUE(isPng);
        EXPECT_FALSE(dib.hasImage());
        break;
      case Outcome::decodes: {
        EXPECT_TRUE(isPng);
        ASSERT_TRUE(dib.hasImage());
        EXPECT_EQ(dib.ImageType(), imaging::imgPNG);
        // The graphics library gives the own route's pixels for 16-bit files
        // (keys on high bytes, samples cut to their high byte); for the
        // others it compares keys whole and rounds where the own decoder
        // truncates (premultiplication), so it may differ by one step.
        const bool ownPixels = !route.gdiplus || (*findChunk(file.bytes, "IHDR"))[8] == 16;
        const auto expected = expectedPixels(file, ownPixels ? KeyRule::highBytes : KeyRule::fullSamples);
        const auto actual = dibPixels(dib);
        ASSERT_EQ(actual.size(), expected.size());
        const unsigned tolerance = ownPixels ? 0 : 1;
        std::size_t mismatches = 0, first = 0;
        for (std::size_t i = 0; i < actual.size(); ++i)
          if (!channelsWithin(actual[i], expected[i], tolerance) && mismatches++ == 0) first = i;
        EXPECT_EQ(mismatches, 0u) << "first at pixel " << first << ": got " << std::hex << actual[first]
                                  << " want " << expected[first];
      }
    }
  }
}

TEST(cPNGparser, SuiteOwnRouteFromStreams) {
  checkSuiteThroughDib({false, true, false});
  checkSuiteThroughDib({false, false, false});
}
TEST(cPNGparser, SuiteOwnRouteFromFiles) {
  checkSuiteThroughDib({false, true, true});
  checkSuiteThroughDib({false, false, true});
}
TEST(cPNGparser, SuiteThroughGdiplus) {
  checkSuiteThroughDib({true, true, false});
  checkSuiteThroughDib({true, false, true});
}

// 16-bit RGB with a tRNS key: the bridge matches the key on high bytes and
// keeps each sample's high byte, exactly as the own route, from bytes and
// from a file. Two pixels: one whose high bytes are the key's (its low
// bytes are not), one off the key in red's high byte.
TEST(cPNGparser, SixteenBitKeysThroughGdiplusMatchTheOwnRoute) {
  Bytes rows{0,  // filter
             0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC,    // on the key's high bytes
             0x13, 0x34, 0x56, 0x78, 0x9A, 0xBC};   // red high byte off
  const Bytes png = PngBuilder()
                        .header(2, 1, 16, 2)
                        .chunk("tRNS", {0x12, 0x00, 0x56, 0x00, 0x9A, 0x00})
                        .imageData(rows)
                        .end()
                        .bytes();
  const std::vector<std::uint32_t> expected{0x00000000u, 0xFF13569Au};

  c32bppDIB own;
  int token = 0;
  {
    GdiplusSwitch gdiplus(false);
    ASSERT_TRUE(imaging::cPNGparser().LoadStream(png, own, 0, static_cast<std::int64_t>(png.size()), token));
  }
  ASSERT_TRUE(own.hasImage());
  EXPECT_EQ(dibPixels(own), expected);

  c32bppDIB bridged;
  ASSERT_TRUE(imaging::cGDIPlus().LoadWithGDIplus("", png, bridged, 0));
  EXPECT_EQ(dibPixels(bridged), expected);
  EXPECT_EQ(bridged.ImageType(), imaging::imgPNG);
  EXPECT_TRUE(bridged.Alpha());

  const std::string path = testing::TempDir() + "velmora-sixteen-bit-key.png";
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(png.data(), 1, png.size(), out);
    std::fclose(out);
  }
  c32bppDIB fromFile;
  ASSERT_TRUE(imaging::cGDIPlus().LoadWithGDIplus(path, {}, fromFile, 0));
  EXPECT_EQ(dibPixels(fromFile), expected);
  std::remove(path.c_str());
}

// Without the graphics library a DIB saves through cPNGwriter, and the
// result loads back to the same pixels.
TEST(cPNGwriter, SavesThroughTheEngineWhenGdiplusIsAbsent) {
  GdiplusSwitch gdiplus(false);
  const auto file = readFile(suiteDir() / "png" / "basn6a08.png");
  c32bppDIB dib;
  int token = 0;
  ASSERT_TRUE(imaging::cPNGparser().LoadStream(file, dib, 0, static_cast<std::int64_t>(file.size()), token));
  ASSERT_TRUE(dib.hasImage());
  Bytes saved;
  ASSERT_TRUE(dib.SaveToStream_PNG(saved));
  c32bppDIB again;
  ASSERT_TRUE(imaging::cPNGparser().LoadStream(saved, again, 0, static_cast<std::int64_t>(saved.size()), token));
  ASSERT_TRUE(again.hasImage());
  EXPECT_EQ(dibPixels(again), dibPixels(dib));
  EXPECT_TRUE(again.Alpha());

  Bytes out{1};
  EXPECT_FALSE(imaging::cPNGwriter().EncodePNG(dib, "/tmp/never-written.png", out));
  EXPECT_TRUE(out.empty());
  c32bppDIB empty;
  EXPECT_FALSE(imaging::cPNGwriter().EncodePNG(empty, "", out));
}

// The range given is the whole PNG: an offset into a larger array works,
// and a range cut short leaves no image.
TEST(cPNGparser, StreamRangeInsideALargerArray) {
  GdiplusSwitch gdiplus(false);
  const auto png = readFile(suiteDir() / "png" / "basn2c08.png");
  Bytes array(3, 0);
  array.insert(array.end(), png.begin(), png.end());
  c32bppDIB dib;
  int token = 0;
  ASSERT_TRUE(imaging::cPNGparser().LoadStream(array, dib, 3, static_cast<std::int64_t>(png.size()), token));
  EXPECT_EQ(dib.Width(), 32);
  ASSERT_TRUE(imaging::cPNGparser().LoadStream(array, dib, 3, static_cast<std::int64_t>(png.size()) - 1, token));
  EXPECT_FALSE(dib.hasImage());
  EXPECT_FALSE(imaging::cPNGparser().LoadStream(array, dib, 0, static_cast<std::int64_t>(array.size()), token));
}

// Files of 56 bytes or less are not PNG at all; from 57 bytes on the
// signature decides (and a file of only a signature and junk is PNG
// without an image).
TEST(cPNGparser, ShortFilesAreNotPng) {
  GdiplusSwitch gdiplus(false);
  struct TempFile {
    char name[32] = "/tmp/velmora-png-XXXXXX";
    int fd = mkstemp(name);
    ~TempFile() {
      if (fd >= 0) close(fd), unlink(name);
    }
  } temp;
  const int fd = temp.fd;
  char* pattern = temp.name;
  ASSERT_GE(fd, 0);
  Bytes content(imaging::png::pngSignature.begin(), imaging::png::pngSignature.end());
  content.resize(56, 0x20);
  ASSERT_EQ(write(fd, content.data(), content.size()), 56);
  c32bppDIB dib;
  int token = 0;
  EXPECT_FALSE(imaging::cPNGparser().LoadFile(fd, pattern, dib, token));
  ASSERT_EQ(write(fd, "x", 1), 1);
  EXPECT_TRUE(imaging::cPNGparser().LoadFile(fd, pattern, dib, token));
  EXPECT_FALSE(dib.hasImage());
}

}  // namespace
