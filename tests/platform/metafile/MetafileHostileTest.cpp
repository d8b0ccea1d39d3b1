// Truncated and hostile metafiles: every one ends the play cleanly.
#include "MetafileWriter.h"
#include "PlayerFixtures.h"
#include "platform/metafile/MetafileFormat.h"

#include <gtest/gtest.h>

namespace {

using namespace metafiletest;
namespace mf = platform::metafile;

// Mixes many record kinds (pen, patterned brush, shapes, font and text, stretched bitmap, clip
// region), so that some cut length lands inside each of them.
Bytes sceneWmf() {
  QImage dot(3, 3, QImage::Format_RGB32);
  dot.fill(Qt::red);
  WmfWriter w;
  w.createPen(0, 2, rgb(0, 0, 0)).selectObject(0).createBrush(2, rgb(0, 0, 255), 4).selectObject(1);
  w.rectangle(5, 5, 50, 50).ellipse(20, 20, 90, 60).polygon({{0, 0}, {90, 10}, {40, 90}});
  w.createFont(-12, 700, "DejaVu Sans").selectObject(2).extTextOut(10, 10, 6, {0, 0, 50, 20}, "Hello");
  w.stretchDib(dot, 60, 60, 30, 30).createRegion({{0, 0, 30, 30}}).selectClipRegion(3).rectangle(0, 0, 99, 99);
  return w.placeable(0, 0, 100, 100, 96);
}

// The enhanced counterpart adds a sheared world transform before the bitmap and a clip rectangle;
// 2646 HIMETRIC units make the frame 100 pixels at 96 dpi.
Bytes sceneEmf() {
  QImage dot(3, 3, QImage::Format_RGB32);
  dot.fill(Qt::red);
  EmfWriter e;
  e.createPen(1, 0, 2, rgb(0, 0, 0)).selectObject(1).createBrush(2, 2, rgb(0, 0, 255), 4).selectObject(2);
  e.rectangle(5, 5, 50, 50).ellipse(20, 20, 90, 60).polygon16({{0, 0}, {90, 10}, {40, 90}});
  e.setWorldTransform(1, 0.2f, 0, 1, 0, 0).stretchDiBits(dot, 60, 60, 30, 30).intersectClipRect(0, 0, 30, 30);
  e.rectangle(0, 0, 99, 99);
  return e.bytes(0, 0, 2646, 2646);
}

TEST(MetafileHostile, EveryTruncationPlaysSafely) {
  for (const Bytes& whole : {sceneWmf(), sceneEmf()}) {
    // Every prefix from zero bytes to one short of the whole is played; none may report Completed,
    // and streaming the length makes a failure name its cut.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      mf::PlayResult result{};
      play(cut, 50, 50, &result);
      EXPECT_NE(result, mf::PlayResult::Completed) << length;
    }
    // Only the untouched file completes, which shows that the failures in the loop come from the
    // cuts and not from the scenes themselves.
    mf::PlayResult result{};
    play(whole, 50, 50, &result);
    EXPECT_EQ(result, mf::PlayResult::Completed);
  }
}

TEST(MetafileHostile, RecordPointingPastTheEndStopsButKeepsWhatWasDrawn) {
  WmfWriter w;
  w.createPen(5, 0, 0).selectObject(0).createBrush(0, rgb(255, 0, 0)).selectObject(1).rectangle(0, 0, 50, 50);
  Bytes bytes = w.placeable(0, 0, 100, 100, 96);
  // A record claiming a million words, then another rectangle that must not be read as one.
  const Bytes tail = {0x40, 0x42, 0x0F, 0x00, 0x1B, 0x04, 100, 0, 100, 0, 60, 0, 60, 0};
  // The tail goes ahead of the final six bytes, so the red rectangle is read first; its size field
  // asks for 1,000,000 words, and its own rectangle bytes cover (60, 60)-(100, 100), which pixel
  // (80, 80) shows were never drawn.
  bytes.insert(bytes.end() - 6, tail.begin(), tail.end());
  mf::PlayResult result{};
  const QImage image = play(bytes, 100, 100, &result);
  EXPECT_EQ(result, mf::PlayResult::Truncated);
  EXPECT_EQ(image.pixel(25, 25), 0xFFFF0000u);
  EXPECT_EQ(image.pixel(80, 80), 0u);
}

TEST(MetafileHostile, ZeroSizedRecordsEndThePlay) {
  WmfWriter w;
  w.rectangle(0, 0, 10, 10);
  Bytes wmf = w.placeable(0, 0, 100, 100, 96);
  // A placeable header is 22 bytes and the standard header 18, so the first record's 32-bit size
  // starts at byte 40; a size of 0 gives the reader no way forward, and the play must stop as
  // Truncated.
  const std::size_t first = 22 + 18;
  wmf[first] = wmf[first + 1] = wmf[first + 2] = wmf[first + 3] = 0;
  mf::PlayResult result{};
  play(wmf, 20, 20, &result);
  EXPECT_EQ(result, mf::PlayResult::Truncated);

  EmfWriter e;
  e.rectangle(0, 0, 10, 10);
  Bytes emf = e.bytes(0, 0, 1000, 1000);
  // Byte 92 is the low byte of the first record's size after an 88-byte header; the rectangle
  // record is 24 bytes, so its size becomes 0.
  emf[88 + 4] = 0;
  play(emf, 20, 20, &result);
  EXPECT_EQ(result, mf::PlayResult::Truncated);
}

TEST(MetafileHostile, AbsurdHeadersAreNotMetafiles) {
  WmfWriter w;
  w.rectangle(0, 0, 10, 10);
  struct Case { const char* what; Bytes bytes; };
  Bytes emf = EmfWriter().rectangle(0, 0, 1, 1).bytes(0, 0, 1000, 1000);
  Bytes emfZeroDevice = emf;
  // Offset 72 holds the reference device's width in pixels; clearing its two low bytes leaves it 0
  // for any width under 65536.
  emfZeroDevice[72] = emfZeroDevice[73] = 0;
  Bytes emfHugeHeader = emf;
  // Byte 6 is the third byte of the header's size field, so the header claims at least 0x7F0000
  // bytes.
  emfHugeHeader[6] = 0x7F;
  const Case cases[] = {
      {"empty box", w.placeable(0, 0, 0, 100, 96)},
      {"zero units per inch", w.placeable(0, 0, 100, 100, 0)},
      {"a picture larger than the pixel budget", w.placeable(-32768, -32768, 32767, 32767, 1)},
      {"enhanced frame of nothing", EmfWriter().bytes(0, 0, 0, 0)},
      {"enhanced frame of a kilometre", EmfWriter().bytes(0, 0, 100'000'000, 100'000'000)},
      {"enhanced reference device without pixels", emfZeroDevice},
      {"enhanced header larger than the file", emfHugeHeader},
      {"plain metafile without a window", WmfWriter().rectangle(0, 0, 1, 1).standard()},
      {"nothing", Bytes{}},
      {"PNG signature", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
  };
  // Each case must be refused outright; streaming the case's name identifies whichever one was
  // accepted.
  for (const Case& c : cases) EXPECT_FALSE(mf::readMetafileInfo(c.bytes)) << c.what;
}

TEST(MetafileHostile, HugeEmbeddedBitmapsAndObjectIndicesAreSkipped) {
  // A bitmap header claiming 30000 x 30000 pixels with four bytes of rows.
  Bytes p;
  // The parameters of a StretchDIB record: the copy raster operation, colour usage 0, a 30000 x
  // 30000 source at (0, 0), then a 10 x 10 destination at (0, 0).
  putU32(p, 0x00CC0020);
  putU16(p, 0);
  putU16(p, 30000);
  putU16(p, 30000);
  putU16(p, 0);
  putU16(p, 0);
  putU16(p, 10);
  putU16(p, 10);
  putU16(p, 0);
  putU16(p, 0);
  // The embedded 40-byte bitmap header repeats 30000 x 30000 at 24 bits per pixel, has six zero
  // fields, and is followed by only four bytes of pixels.
  putU32(p, 40);
  putU32(p, 30000);
  putU32(p, 30000);
  putU16(p, 1);
  putU16(p, 24);
  for (int i = 0; i < 6; ++i) putU32(p, 0);
  putU32(p, 0xFFFFFFFF);
  WmfWriter w;
  // The bitmap record, then selections, deletions, a clip region and RestoreDC depths that name
  // objects and saved states which do not exist.
  w.record(0x0F43, p).selectObject(40000).deleteObject(65535).selectClipRegion(7).restoreDc(-100).restoreDc(100);
  // None of the bogus records created an object, so the pen and brush still take slots 0 and 1.
  w.createPen(5, 0, 0).selectObject(0).createBrush(0, rgb(255, 0, 0)).selectObject(1).rectangle(0, 0, 10, 10);
  mf::PlayResult result{};
  const QImage image = play(w.placeable(0, 0, 20, 20, 96), 20, 20, &result);
  EXPECT_EQ(result, mf::PlayResult::Completed);
  EXPECT_EQ(image.pixel(5, 5), 0xFFFF0000u);
  // Stays transparent: the ten-pixel red square is all that was drawn.
  EXPECT_EQ(image.pixel(15, 15), 0u);

  EmfWriter e;
  // Handles 0x7FFFFFFF and -1 point past any object table; these records must be passed over so
  // that the stock null pen and black brush (high bit set) still paint the square at (5, 5).
  e.selectObject(0x7FFFFFFF).createPen(0x7FFFFFFF, 0, 1, 0).deleteObject(-1).record(36, {0, 0, 0, 0, 0, 0, 2});
  e.record(84, {0, 0, 0, 0, 1, 0, 0, 10, 10, 0x7FFFFFFF, 76, 0, 0, 0, 0, 0, 0});  // text past the record
  e.selectObject(0x80000008u).selectObject(0x80000004u).rectangle(0, 0, 10, 10);
  // 529 HIMETRIC units are 20 pixels at 96 dpi, matching the 20 x 20 target.
  const QImage emfImage = play(e.bytes(0, 0, 529, 529), 20, 20, &result);
  EXPECT_EQ(result, mf::PlayResult::Completed);
  EXPECT_EQ(emfImage.pixel(5, 5), 0xFF000000u);
}

TEST(MetafileHostile, ClippingUnderDegenerateTransformsStaysSound) {
  // Shears and scales at the ends of the float range make the clip shapes
  // degenerate; clipping must neither fail nor cover the whole target.
  const float transforms[][6] = {{1, 0.2f, 0, 1, 0, 0}, {3e38f, -1e38f, 1, 1e-30f, 0, 0},
                                 {1e-30f, 1e-30f, 1e-30f, 1e-30f, 1e30f, -1e30f}, {-1, 0, 0, -1, 40, 40}};
  for (const auto& m : transforms) {
    EmfWriter e;
    e.selectObject(0x80000008u).selectObject(0x80000004u).setWorldTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    // An exclusion spanning nearly the whole 32-bit range, followed by a small intersection, puts
    // clip corners at the ends of that range before the transforms above scale them further.
    e.excludeClipRect(-2147483647, -2147483647, 2147483647, 10).intersectClipRect(0, 0, 20, 20);
    e.record(26, {2147483647, -2147483647});  // offset the clip region far away
    e.setWorldTransform(1, 0, 0, 1, 0, 0).rectangle(0, 0, 40, 40);
    mf::PlayResult result{};
    play(e.bytes(0, 0, 1058, 1058), 40, 40, &result);
    // Only completion is checked; the identity transform restored before the rectangle lets its
    // 40-unit square fill the 40-pixel target (1058 HIMETRIC units).
    EXPECT_EQ(result, mf::PlayResult::Completed);
  }
}

TEST(MetafileHostile, UnknownRecordsAreSkipped) {
  WmfWriter w;
  // 0x0626 is an Escape record and 0x7777 matches no function; neither creates an object, so the
  // pen and brush still land in slots 0 and 1.
  w.record(0x0626, {1, 2, 3, 4}).record(0x7777, {}).createPen(5, 0, 0).selectObject(0);
  w.createBrush(0, rgb(0, 255, 0)).selectObject(1).rectangle(0, 0, 10, 10);
  EmfWriter e;
  // Type 70 is a comment record and 0x12345 lies beyond every record type; both must be passed
  // over so that the stock-object square still paints.
  e.record(70, {1, 2, 3}).record(0x12345, {}).selectObject(0x80000008u).selectObject(0x80000004u).rectangle(0, 0, 10, 10);
  EXPECT_EQ(play(w.placeable(0, 0, 20, 20, 96), 20, 20).pixel(5, 5), 0xFF00FF00u);
  EXPECT_EQ(play(e.bytes(0, 0, 529, 529), 20, 20).pixel(5, 5), 0xFF000000u);
}

}  // namespace
