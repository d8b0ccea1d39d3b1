/*
 * These tests check how PictureLoading takes pictures from streams, files, handles, pictures,
 * resources and the clipboard into a PixelDib. Input shorter than 57 bytes is refused before any
 * decoder; otherwise the PNG decoder is asked first, then the built-in formats, and a GDI+ bridge
 * only as a last resort. A recording PNG decoder and a fake GDI+ bridge write each call into one
 * CallLog, so a test can assert which decoders ran and in what order. The fixture declares log,
 * then png and gdiplus, which hold references to it, and only then the loader, which is given dib
 * and pointers to both. Loads that ask for it keep the original bytes, so a kept icon can be
 * decoded again at another entry.
 */
#include "imaging/load/PictureLoading.h"

#include "ImageFixtures.h"
#include "imaging/dib/ImageType.h"
#include "imaging/load/PixelDib.h"
#include "platform/picture/StdPicture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using fixtures::Bgra;
using fixtures::Bytes;
using namespace imaging;

// Records which decoders ran, in order.
struct CallLog {
  // Entries are "png file", "png stream", "gdiplus file" or "gdiplus stream", appended in call
  // order; tests clear it between loads.
  std::vector<std::string> calls;
};

class RecordingPng final : public PngDecoder {
 public:
  explicit RecordingPng(CallLog& log) : log_(log) {}
  // Each call is logged and then passed to a real platform decoder, so decoding results are
  // unchanged and only the trace is added.
  bool LoadFile(int fd, const std::string& name, DibHost& dib, std::uintptr_t token) override {
    log_.calls.push_back("png file");
    return real_.LoadFile(fd, name, dib, token);
  }
  bool LoadStream(std::span<const std::uint8_t> s, DibHost& dib, std::size_t off, std::size_t len,
                  std::uintptr_t token) override {
    log_.calls.push_back("png stream");
    return real_.LoadStream(s, dib, off, len, token);
  }

 private:
  CallLog& log_;
  PlatformPngDecoder real_;
};

// A GDI+ stand-in that "decodes" anything into a 2x2 image and encodes a
// fixed byte string as its PNG.
class FakeGdiplus final : public GdiplusBridge {
 public:
  explicit FakeGdiplus(CallLog& log) : log_(log) {}
  bool isEnabled() const override { return enabled; }
  // An empty name marks a stream load. Any input that reaches this method becomes a 2x2 image of
  // type imgPNG, which is how unreadable bytes still load in the tests below.
  bool LoadWithGDIplus(const std::string& name, std::span<const std::uint8_t>, DibHost& dib, std::uintptr_t) override {
    log_.calls.push_back(name.empty() ? "gdiplus stream" : "gdiplus file");
    if (!dib.InitializeDIB(2, 2)) return false;
    dib.setImageType(imgPNG);
    return true;
  }
  // The fixed four bytes let a test recognise that the kept original format came from the bridge
  // and not from the input.
  bool SaveToPNG(DibHost&, std::vector<std::uint8_t>& out, std::uintptr_t) override {
    out = {'P', 'N', 'G', '!'};
    return true;
  }
  // Tests clear this to check what happens when no fallback is left.
  bool enabled = true;

 private:
  CallLog& log_;
};

// A 16x16 GIF of one colour: just over the 57-byte floor.
Bytes smallGif() {
  // All 256 indices point at entry 0 of the global table, so every pixel is 0x336699; tests read
  // it back as 0xFF336699.
  fixtures::GifSpec spec;
  spec.screenWidth = spec.screenHeight = 16;
  spec.globalTable = {0x336699, 0xFFFFFF};
  fixtures::GifFrame f;
  f.width = f.height = 16;
  f.indices.assign(256, 0);
  spec.frames = {f};
  return fixtures::gifFile(spec);
}

fixtures::IconEntry entry(int size, int bits) {
  fixtures::BitmapEntry e;
  e.width = e.height = size;
  e.bitCount = bits;
  // Palette entries are given as B, G, R, reserved, so index 0 is red. Paletted entries use index
  // 0 everywhere and deeper entries are opaque red, so every entry shows the same colour and only
  // size and depth tell them apart.
  e.palette = {Bgra{0, 0, 255, 0}};
  e.pixel = [bits](int, int) { return bits <= 8 ? Bgra{0, 0, 0, 0} : Bgra{0, 0, 255, 255}; };
  return fixtures::bitmapIconEntry(e);
}

class PictureLoadingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "loading-tests";
    static char* argv[] = {name, nullptr};
    // QGuiApplication keeps argc and argv for its whole life, hence the statics; an existing
    // application is reused and app_ stays empty.
    if (!qGuiApp) app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  static void TearDownTestSuite() { app_.reset(); }
  void TearDown() override { fixtures::removeTempFiles(); }

  static std::unique_ptr<QGuiApplication> app_;
  CallLog log;
  RecordingPng png{log};
  FakeGdiplus gdiplus{log};
  PixelDib dib;
  PictureLoading loader{dib, &png, &gdiplus};
};
std::unique_ptr<QGuiApplication> PictureLoadingTest::app_;

TEST_F(PictureLoadingTest, DecoderOrderStopsAtTheFirstThatRecognises) {
  struct Case {
    const char* what;
    Bytes bytes;
    int type;
    std::vector<std::string> calls;
  };
  auto brokenGif = smallGif();
  // The end of the data is cut off and then resized to 60 bytes, filling any new bytes with 0xEE,
  // so the input stays above the 57-byte floor while its end is corrupted.
  brokenGif.resize(brokenGif.size() - 6);  // recognised, cannot decode: no one else tries
  brokenGif.resize(60, 0xEE);
  // Only the PNG decoder and the bridge are logged, so GIF, icon and BMP input shows just the PNG
  // attempt, made before the built-in decoders recognise them. Data that nothing else decodes
  // reaches the fake bridge and therefore reports imgPNG.
  const std::vector<Case> cases = {
      {"png", fixtures::qtEncoded(4, 4, "png", [](int, int) { return 0xFF00FF00u; }), imgPNG, {"png stream"}},
      {"gif", smallGif(), imgGIF, {"png stream"}},
      {"icon", fixtures::iconFile(1, {entry(16, 32)}), imgIconARGB, {"png stream"}},
      {"bmp", fixtures::qtEncoded(8, 8, "bmp", [](int, int) { return 0xFF102030u; }), imgBitmap, {"png stream"}},
      {"unreadable", Bytes(80, 0x55), imgPNG, {"png stream", "gdiplus stream"}},
      {"gif that does not decode", brokenGif, imgPNG, {"png stream", "gdiplus stream"}},
  };
  for (const Case& c : cases) {
    log.calls.clear();
    auto bytes = c.bytes;
    EXPECT_TRUE(loader.LoadPicture_Stream(bytes)) << c.what;
    EXPECT_EQ(dib.ImageType(), c.type) << c.what;
    EXPECT_EQ(log.calls, c.calls) << c.what;
    // None of these loads asked to keep bytes, so nothing is kept.
    EXPECT_TRUE(dib.originalFormat().empty()) << c.what;
  }
  gdiplus.enabled = false;
  auto garbage = Bytes(80, 0x55);
  // With the bridge disabled, garbage fails, and dib reports no image even though the previous
  // case left one loaded.
  EXPECT_FALSE(loader.LoadPicture_Stream(garbage));
  EXPECT_FALSE(dib.hasImage());
}

TEST_F(PictureLoadingTest, ShortDataIsRefusedBeforeAnyDecoder) {
  gdiplus.enabled = true;  // would accept anything that reached it
  for (std::size_t size : {std::size_t{56}, std::size_t{57}}) {
    log.calls.clear();
    Bytes bytes(size, 0x55);
    // 56 bytes are refused before any decoder runs; 57 bytes pass the floor, the PNG decoder
    // declines, and the bridge accepts them.
    EXPECT_EQ(loader.LoadPicture_Stream(bytes), size == 57) << size;
    EXPECT_EQ(log.calls.empty(), size == 56) << size;
    const std::string file = fixtures::writeTempFile("short" + std::to_string(size), bytes);
    log.calls.clear();
    EXPECT_EQ(loader.LoadPicture_File(file), size == 57) << size;
    EXPECT_EQ(log.calls.empty(), size == 56) << size;
  }
  // A range shorter than the floor inside a longer array counts too.
  Bytes bytes(200, 0x55);
  // The arguments after the array are width, height, offset and length; a 50-byte range is under
  // the floor.
  EXPECT_FALSE(loader.LoadPicture_Stream(bytes, 0, 0, 150, 50));
  // A length of 0 means up to the end: 200 - 143 leaves exactly 57 bytes.
  EXPECT_TRUE(loader.LoadPicture_Stream(bytes, 0, 0, 143, 0));  // 57 to the end
  Bytes empty;
  EXPECT_FALSE(loader.LoadPicture_Stream(empty));
  EXPECT_FALSE(loader.LoadPicture_File(fixtures::tempDir() + "/none"));
  // A directory opens as a path but is refused as a file.
  EXPECT_FALSE(loader.LoadPicture_File(fixtures::tempDir()));  // a folder, not a file
}

TEST_F(PictureLoadingTest, SaveFormatKeepsTheWholeArray) {
  const Bytes gif = smallGif();
  Bytes bytes(10 + gif.size() + 5, 0xCD);
  std::fill_n(bytes.begin(), 10, 0xAB);
  std::copy(gif.begin(), gif.end(), bytes.begin() + 10);
  // A 10-byte prefix, the GIF, then a 5-byte suffix; only the middle range is decoded, yet the
  // kept bytes are the whole array, prefix and suffix included.
  ASSERT_TRUE(loader.LoadPicture_Stream(bytes, 0, 0, 10, static_cast<std::int64_t>(gif.size()), true));
  EXPECT_EQ(dib.ImageType(), imgGIF);
  std::vector<std::uint8_t> kept;
  ASSERT_TRUE(loader.GetOrginalFormat(kept));
  EXPECT_EQ(kept, bytes);
  // From the offset to the end (length 0) decodes the same image.
  ASSERT_TRUE(loader.LoadPicture_Stream(bytes, 0, 0, 10, 0, false));
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0xFF336699u);
  // Loading without the keep flag drops the bytes kept by the previous load.
  EXPECT_FALSE(loader.GetOrginalFormat(kept));
}

TEST_F(PictureLoadingTest, FilesKeepTheirBytes) {
  const Bytes png = fixtures::qtEncoded(4, 4, "png", [](int, int) { return 0x80FF0000u; });
  ASSERT_TRUE(loader.LoadPicture_File(fixtures::writeTempFile("a.png", png), 0, 0, true));
  EXPECT_EQ(log.calls, std::vector<std::string>{"png file"});
  EXPECT_EQ(dib.originalFormat(), png);
  // 0x80FF0000 is straight red at alpha 128; premultiplied, 255*128/255 = 128 gives 0x80800000.
  EXPECT_EQ(dib.pixelTopDown(1, 1), 0x80800000u);

  const Bytes gif = smallGif();
  ASSERT_TRUE(loader.LoadPicture_File(fixtures::writeTempFile("a.gif", gif), 0, 0, true));
  EXPECT_EQ(dib.originalFormat(), gif);
}

TEST_F(PictureLoadingTest, GdiplusKeepsAPngWhenItDecodes) {
  Bytes bytes(80, 0x55);
  // The bridge decodes the bytes, and what gets kept is its SaveToPNG output, not the input array.
  ASSERT_TRUE(loader.LoadPicture_Stream(bytes, 0, 0, 0, 0, true));
  EXPECT_EQ(dib.ImageType(), imgPNG);
  EXPECT_EQ(dib.originalFormat(), (Bytes{'P', 'N', 'G', '!'}));
  EXPECT_EQ(bytes, Bytes(80, 0x55));  // the caller's array is not replaced
  const std::string file = fixtures::writeTempFile("garbage", bytes);
  log.calls.clear();
  ASSERT_TRUE(loader.LoadPicture_File(file, 0, 0, true));
  // A file that the PNG decoder declines falls through to the bridge's file entry point, and its
  // PNG is kept in the same way.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"png file", "gdiplus file"}));
  EXPECT_EQ(dib.originalFormat(), (Bytes{'P', 'N', 'G', '!'}));
}

TEST_F(PictureLoadingTest, JpegThroughThePictureLoaderWithoutGdiplus) {
  gdiplus.enabled = false;
  // With the bridge off, a JPEG still loads, as an opaque imgBitmap.
  auto jpeg = fixtures::qtEncoded(16, 16, "jpg", [](int, int) { return 0xFF808080u; }, 95);
  ASSERT_TRUE(loader.LoadPicture_Stream(jpeg));
  EXPECT_EQ(dib.ImageType(), imgBitmap);
  EXPECT_FALSE(dib.Alpha());
}

TEST_F(PictureLoadingTest, IconEntriesAndSourceIconSizes) {
  auto bytes = fixtures::iconFile(1, {entry(16, 1), entry(16, 4), entry(32, 8), entry(32, 16), entry(48, 24),
                                      entry(48, 32)});
  // The request is for 32x32 at 8 bits, and the keep flag is set. The paletted 8-bit entry loads
  // as imgIcon, while the 32-bit entries load as imgIconARGB further down.
  ASSERT_TRUE(loader.LoadPicture_Stream(bytes, 32, 32, 0, 0, true, 8));
  EXPECT_EQ(dib.Width(), 32);
  EXPECT_EQ(dib.ImageType(), imgIcon);
  std::vector<IconSize> sizes;
  ASSERT_EQ(loader.SourceIconSizes(sizes), 6);
  // Each entry is listed as width, height, bits and colour count: 1 bit gives 2, 4 gives 16, 8
  // gives 256, 16 and 24 give their markers, and 32 gives -1.
  const std::vector<IconSize> expected = {{16, 16, 1, 2},    {16, 16, 4, 16},
                                          {32, 32, 8, 256},  {32, 32, 16, kHighColorMarker},
                                          {48, 48, 24, kTrueColorMarker}, {48, 48, 32, -1}};
  EXPECT_EQ(sizes, expected);

  // Re-decoding the kept bytes at another entry keeps them kept.
  ASSERT_TRUE(loader.LoadPicture_FromOrignalFormat(48, 48, 32));
  EXPECT_EQ(dib.Width(), 48);
  EXPECT_EQ(dib.ImageType(), imgIconARGB);
  EXPECT_EQ(loader.SourceIconSizes(sizes), 6);

  // Without kept bytes: the current image alone; not an icon: nothing.
  ASSERT_TRUE(loader.LoadPicture_Stream(bytes, 16, 16, 0, 0, false, 4));
  ASSERT_EQ(loader.SourceIconSizes(sizes), 1);
  // With nothing kept, only the decoded image is described, as 32 bits with -1 colours, although a
  // 4-bit entry was asked for.
  EXPECT_EQ(sizes[0], (IconSize{16, 16, 32, -1}));
  auto gif = smallGif();
  ASSERT_TRUE(loader.LoadPicture_Stream(gif, 0, 0, 0, 0, true));
  // The GIF bytes are kept but are not an icon, so no sizes are listed.
  EXPECT_EQ(loader.SourceIconSizes(sizes), 0);
}

TEST_F(PictureLoadingTest, NegativeIconArgumentsAreClamped) {
  auto bytes = fixtures::iconFile(1, {entry(16, 4), entry(32, 32)});
  // -5 sizes become 0 (then 32 inside the decoder), depth 99 becomes 32.
  ASSERT_TRUE(loader.LoadPicture_Stream(bytes, -5, -5, 0, 0, false, 99));
  // Of the two entries, the 32x32 one is chosen.
  EXPECT_EQ(dib.Width(), 32);
}

TEST_F(PictureLoadingTest, PicturesAndHandles) {
  platform::BitmapBits bits;
  bits.width = 2;
  bits.height = 1;
  bits.bitsPerPixel = 24;
  bits.bgra = {1, 2, 3, 255, 4, 5, 6, 255};
  platform::OwnedGdiHandle bitmap(platform::createBitmap(bits));
  ASSERT_TRUE(loader.LoadPicture_ByHandle(bitmap.get()));
  // Pixel (1,0) was given as B, G, R = 4, 5, 6, which reads back as 0xFF060504; the 24-bit source
  // still loads as opaque.
  EXPECT_EQ(dib.pixelTopDown(1, 0), 0xFF060504u);
  // The bitmap stays the caller's.
  EXPECT_EQ(platform::objectType(bitmap.get()), platform::GdiObjectType::Bitmap);

  const auto iconPicture = platform::StdPicture::fromData(
      QByteArray::fromStdString(std::string(reinterpret_cast<const char*>(smallGif().data()), smallGif().size())));
  ASSERT_TRUE(iconPicture);
  ASSERT_TRUE(loader.LoadPicture_StdPicture(iconPicture));
  // GIF data wrapped in a picture loads as imgBitmap, not imgGIF, with the global-table colour at
  // (0,0).
  EXPECT_EQ(dib.ImageType(), imgBitmap);
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0xFF336699u);

  QImage image(3, 3, QImage::Format_ARGB32);
  image.fill(qRgba(0, 0, 255, 255));
  image.setPixel(0, 0, qRgba(0, 0, 0, 0));
  // A 3x3 opaque blue image whose top-left pixel is fully transparent.
  const auto icon = platform::StdPicture::fromImage(image, platform::PictureType::Icon, {}, true);
  // Its colour bitmap has an alpha channel, which wins over the mask.
  ASSERT_TRUE(loader.LoadPicture_StdPicture(icon));
  EXPECT_EQ(dib.ImageType(), imgCursorARGB);
  EXPECT_TRUE(dib.Alpha());
  EXPECT_EQ(dib.pixelTopDown(0, 0), 0u);
  // Loading through the picture's handle gives the same type as loading the picture itself.
  ASSERT_TRUE(loader.LoadPicture_ByHandle(icon->handle()));
  EXPECT_EQ(dib.ImageType(), imgCursorARGB);

  EXPECT_FALSE(loader.LoadPicture_StdPicture(nullptr));
  EXPECT_FALSE(loader.LoadPicture_ByHandle(0));
  EXPECT_FALSE(loader.LoadPicture_ByHandle(0x7FFFFFF0));
  // Each failed load leaves no image behind.
  EXPECT_FALSE(dib.hasImage());
}

TEST_F(PictureLoadingTest, Resources) {
  // Resource names are strings; the type is either a string, as here, or a number, as in the calls
  // below.
  ASSERT_TRUE(loader.LoadPicture_Resource("101", std::string("CUSTOM")));
  EXPECT_EQ(dib.Width(), 4);
  EXPECT_EQ(dib.pixelTopDown(1, 0), 0xFF0000FFu);
  EXPECT_TRUE(dib.originalFormat().empty());
  ASSERT_TRUE(loader.LoadPicture_Resource("7", 1));
  EXPECT_EQ(dib.ImageType(), imgIconARGB);
  ASSERT_TRUE(loader.LoadPicture_Resource("7", 0));
  EXPECT_EQ(dib.ImageType(), imgBitmap);
  // An unknown name, a numeric type with no match, and a module path without the resource all
  // fail.
  EXPECT_FALSE(loader.LoadPicture_Resource("102", std::string("CUSTOM")));
  EXPECT_FALSE(loader.LoadPicture_Resource("7", 2));
  EXPECT_FALSE(loader.LoadPicture_Resource("7", 5));
  EXPECT_FALSE(loader.LoadPicture_Resource("101", std::string("CUSTOM"), platform::ResourceModule{"/etc"}));
}

TEST_F(PictureLoadingTest, ClipboardPicturesAndFileNames) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  QImage image(5, 4, QImage::Format_RGB32);
  image.fill(qRgb(10, 20, 30));
  clipboard->setImage(image);
  ASSERT_TRUE(loader.LoadPicture_ClipBoard());
  EXPECT_EQ(dib.Width(), 5);
  // Pixel (4,3) is the bottom-right one; RGB32 has no alpha, so it reads as opaque 10, 20, 30.
  EXPECT_EQ(dib.pixelTopDown(4, 3), 0xFF0A141Eu);

  const std::string unicodeName = "/tmp/\xC3\xA9t\xC3\xA9 \xE2\x98\x83.png";
  auto* data = new QMimeData;  // the clipboard takes ownership
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(unicodeName)), QUrl("https://example.org/x.png"),
                 QUrl::fromLocalFile("/tmp/b.gif")});
  clipboard->setMimeData(data);
  // A clipboard holding only URLs has no picture to load. The file-name list keeps the two local
  // files in order, skips the https URL, and returns the UTF-8 name unchanged.
  EXPECT_FALSE(loader.LoadPicture_ClipBoard());
  std::vector<std::string> names;
  ASSERT_EQ(GetPastedFileNames(names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{unicodeName, "/tmp/b.gif"}));

  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(unicodeName))});
  // Files starts with a placeholder entry, and after the call it holds only the dropped name.
  DropDataObject object{&dropped, {"?"}};
  ASSERT_TRUE(GetDroppedFileNames(&object));
  EXPECT_EQ(object.Files, std::vector<std::string>{unicodeName});
  QMimeData noFiles;
  noFiles.setText("text");
  DropDataObject none{&noFiles, {}};
  EXPECT_FALSE(GetDroppedFileNames(&none));
  // Text without URLs and a null object both give false.
  EXPECT_FALSE(GetDroppedFileNames(nullptr));
  // Clearing the clipboard keeps these URLs from reaching later tests that read it.
  clipboard->clear();
}

}  // namespace
