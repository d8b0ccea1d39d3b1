// Property writes, masking, the fade, the shadows and the stored property set.
#include "AlphaImageTestSupport.h"

#include "controls/alphaimage/AlphaImageForm.h"
#include "platform/gdi/QtView.h"

#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace alphaimagetest;
using controls::aicAlphaImage;

namespace {

QStringList noticesOf(const QSignalSpy& spy) {
  // The first argument of every PropertyChanged in order: the name of the property that changed.
  QStringList names;
  for (const QList<QVariant>& args : spy) names << args.at(0).toString();
  return names;
}

TEST(AlphaImageProperties, OpacityWrapsIntoItsRange) {
  auto c = makeControl(32, 32);
  QSignalSpy notices(c.get(), &aicAlphaImage::PropertyChanged);
  // 150 comes back as 50 and -30 as 30, while 200 stays at 100 and 0 at 0; each write raises one
  // Opacity notice.
  c->setOpacity(150);
  EXPECT_EQ(c->opacity(), 50);
  c->setOpacity(-30);
  EXPECT_EQ(c->opacity(), 30);
  c->setOpacity(200);
  EXPECT_EQ(c->opacity(), 100);
  c->setOpacity(0);
  EXPECT_EQ(c->opacity(), 0);
  EXPECT_EQ(noticesOf(notices), QStringList({"Opacity", "Opacity", "Opacity", "Opacity"}));
}

TEST(AlphaImageProperties, OpacityZeroHidesTheImage) {
  auto c = makeControl(32, 32);
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(32, 32)));
  c->setOpacity(0);
  EXPECT_EQ(qAlpha(paintedImage(*c).pixel(16, 16)), 0);
}

TEST(AlphaImageProperties, RotationIsStoredModuloAndRepaintsOnlyWhenEnabled) {
  auto c = makeControl(64, 64);
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(64, 64)));
  QSignalSpy repaints(c.get(), &aicAlphaImage::Repainted);
  QSignalSpy notices(c.get(), &aicAlphaImage::PropertyChanged);
  // 450 is kept as 90, yet with rotation off nothing repaints and no notice is raised.
  c->setRotation(450);
  EXPECT_EQ(c->rotation(), 90);
  EXPECT_EQ(repaints.count(), 0);
  EXPECT_EQ(notices.count(), 0);
  c->setRotateEnabled(true);
  repaints.clear();
  notices.clear();
  // -370 keeps its sign, giving -10; with rotation on there is a repaint and one notice.
  c->setRotation(-370);
  EXPECT_EQ(c->rotation(), -10);
  EXPECT_GE(repaints.count(), 1);
  EXPECT_EQ(noticesOf(notices), QStringList({"Rotation"}));
}

TEST(AlphaImageProperties, OutOfRangeWritesAreIgnored) {
  auto c = makeControl(32, 32);
  QSignalSpy notices(c.get(), &aicAlphaImage::PropertyChanged);
  // Each write is refused: no notice, and HitTest and ScaleMethod keep their 0; the in-range
  // GrayScale of 3 below is taken.
  c->setHitTest(4);
  c->setScaleMethod(5);
  c->setMirror(4);
  c->setGrayScale(9);
  c->setShadowDepth(11);
  c->setShadowOpacity(101);
  c->setIntensityOffset(100.5f);
  c->setMaskUsed(6);
  EXPECT_EQ(notices.count(), 0);
  EXPECT_EQ(c->hitTest(), 0);
  EXPECT_EQ(c->scaleMethod(), 0);
  c->setGrayScale(3);
  EXPECT_EQ(c->grayScale(), 3);
}

TEST(AlphaImageProperties, CornerMaskOnOpaqueImageThenAnImageWithAlphaDropsIt) {
  auto c = makeControl(16, 16);
  c->setAutoSize(false);
  // A fully opaque picture of one colour, so it has no alpha of its own.
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(16, 16, 0xFF204080)));
  EXPECT_FALSE(c->SourceDIB().Alpha());
  // Mask 2 takes its key colour from the image, here its only colour.
  c->setMaskUsed(2);
  EXPECT_TRUE(c->maskApplied());
  EXPECT_EQ(c->maskUsed(), 2);
  EXPECT_EQ(c->maskColorInUse(), core::rgb(0x20, 0x40, 0x80));
  int alpha = -1;
  c->SourceDIB().GetPixel(5, 5, &alpha);
  EXPECT_EQ(alpha, 0);  // the whole single-colour image is keyed out

  // Switching the mask off puts the colour back at full opacity.
  c->setMaskUsed(0);
  c->SourceDIB().GetPixel(5, 5, &alpha);
  EXPECT_EQ(alpha, 255);
  EXPECT_EQ(static_cast<core::OleColor>(c->SourceDIB().GetPixel(5, 5)), core::rgb(0x20, 0x40, 0x80));

  c->setMaskUsed(2);
  QSignalSpy notices(c.get(), &aicAlphaImage::PropertyChanged);
  // The trailing 4 gives an image that does have transparency; loading it switches the mask off
  // with a MaskUsed notice.
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(16, 16, 0xFF204080, 4)));
  EXPECT_FALSE(c->maskApplied());
  EXPECT_EQ(c->maskUsed(), 0);
  EXPECT_TRUE(noticesOf(notices).contains("MaskUsed"));
  // And a mask cannot be put on an image with its own transparency.
  c->setMaskUsed(1);
  EXPECT_EQ(c->maskUsed(), 0);
}

TEST(AlphaImageProperties, FadeStepsToTheTargetAndReports) {
  auto c = makeControl(16, 16);
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(16, 16)));
  std::vector<int> steps;
  // Records the opacity each time the fade changes it.
  QObject::connect(c.get(), &aicAlphaImage::PropertyChanged, [&](const QString& name) {
    if (name == "Opacity") steps.push_back(c->opacity());
  });
  QSignalSpy done(c.get(), &aicAlphaImage::FadeTerminated);
  // From 100 to 0 in steps of 10, one every 5 ms: ten steps, 90 down to 0.
  c->FadeInOut(0, 10, 5);
  ASSERT_EQ(steps.size(), 1u);  // the first step runs at once
  EXPECT_TRUE(c->fadeRunning());
  ASSERT_TRUE(pumpUntil([&] { return done.count() > 0; }, 3000));
  EXPECT_EQ(steps, (std::vector<int>{90, 80, 70, 60, 50, 40, 30, 20, 10, 0}));
  EXPECT_EQ(done.count(), 1);
  // FadeTerminated carries the opacity the fade ended on.
  EXPECT_EQ(done.at(0).at(0).toInt(), 0);
  EXPECT_FALSE(c->fadeRunning());

  steps.clear();
  c->setOpacity(100);
  steps.clear();
  // A step of 0, or a target already reached (100), starts no fade, changes nothing and raises no
  // FadeTerminated.
  c->FadeInOut(50, 0, 10);
  c->FadeInOut(100, 10, 10);
  EXPECT_TRUE(steps.empty());
  EXPECT_FALSE(c->fadeRunning());
  EXPECT_EQ(done.count(), 1);

  // An odd step lands exactly on the target.
  c->FadeInOut(75, -7, 10);
  ASSERT_TRUE(pumpUntil([&] { return done.count() > 1; }, 3000));
  EXPECT_EQ(c->opacity(), 75);
  EXPECT_EQ(steps.back(), 75);
  EXPECT_EQ(steps.front(), 93);
}

TEST(AlphaImageProperties, HidingStopsAFade) {
  QWidget form;
  auto c = makeControl(16, 16, &form);
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(16, 16)));
  form.show();
  // From 100 to 0 by 1, every 10 ms, so the fade is still running when the control hides.
  c->FadeInOut(0, 1, 10);
  EXPECT_TRUE(c->fadeRunning());
  c->hide();
  EXPECT_FALSE(c->fadeRunning());
}

TEST(AlphaImageProperties, SmallActualSizeShadowIsMadeAtPaintTimeLargeOnesAreCached) {
  auto small = makeControl(100, 100);
  small->setAutoSize(false);
  ASSERT_TRUE(small->LoadImage_FromArray(pngBytes(64, 64)));
  // Method 3 centres the 64 x 64 image in 100 x 100: (100 - 64) / 2 = 18, so pixels 18 to 81.
  small->setScaleMethod(3);
  small->setShadowEnabled(true);
  EXPECT_TRUE(small->actualSize());
  EXPECT_FALSE(small->hasCachedShadow());
  // Image at 18..81; the shadow shows just beyond its bottom-right corner.
  const QImage withShadow = paintedImage(*small);
  EXPECT_GT(qAlpha(withShadow.pixel(83, 83)), 0);
  EXPECT_EQ(qAlpha(withShadow.pixel(10, 10)), 0);

  auto large = makeControl(200, 200);
  ASSERT_TRUE(large->LoadImage_FromArray(pngBytes(200, 200, 0xFF3060C0, 20)));
  large->setShadowEnabled(true);
  // The larger image keeps a cached shadow; turning the shadow off drops the cache and the shadow
  // pixels with it.
  EXPECT_TRUE(large->hasCachedShadow());
  const QImage drawn = paintedImage(*large);
  EXPECT_GT(qAlpha(drawn.pixel(181, 181)), 0);  // shadow past the image's corner
  EXPECT_EQ(qAlpha(drawn.pixel(10, 10)), 0);
  large->setShadowEnabled(false);
  EXPECT_FALSE(large->hasCachedShadow());
  EXPECT_EQ(qAlpha(paintedImage(*large).pixel(181, 181)), 0);
}

TEST(AlphaImageProperties, AutoRedrawCachePaintsTheSameAsDirectDrawing) {
  auto c = makeControl(120, 90);
  c->setAutoSize(false);
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(50, 70, 0xFF10A040, 5)));
  c->setRotateEnabled(true);
  c->setRotation(30);
  c->setOpacity(60);
  const QImage direct = paintedImage(*c);
  c->setAutoRedraw(true);
  EXPECT_TRUE(c->hasRedrawCache());
  const QImage cached = paintedImage(*c);
  int differing = 0;
  for (int y = 0; y < direct.height(); ++y) {
    for (int x = 0; x < direct.width(); ++x) {
      // Only alpha differences larger than 3 count.
      if (std::abs(qAlpha(direct.pixel(x, y)) - qAlpha(cached.pixel(x, y))) > 3) ++differing;
    }
  }
  // Fewer than 40 of the 120 x 90 = 10,800 pixels may differ.
  EXPECT_LT(differing, 40);  // the two paths round the rotated edge differently
  c->setAutoRedraw(false);
  EXPECT_FALSE(c->hasRedrawCache());
}

TEST(AlphaImageProperties, HitAreaFollowsTheVisiblePixels) {
  auto c = makeControl(40, 40);
  c->setAutoSize(false);
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(40, 40, 0xFF3060C0, 10)));
  // With HitTest 3 only visible pixels count: (2, 2) falls in the image's transparent edge, (20,
  // 20) in its visible part.
  EXPECT_TRUE(c->inHitArea(2, 2));  // HitTest 0: the whole control
  c->setHitTest(3);
  EXPECT_FALSE(c->inHitArea(2, 2));
  EXPECT_TRUE(c->inHitArea(20, 20));
  c->setHitTest(1);
  EXPECT_FALSE(c->hitRegion().has_value());
  // The visible pixels run from 10 to 30 on each axis, so that is the rectangle; no region is kept
  // for HitTest 1.
  EXPECT_EQ(c->hitRect(), (gdi::Rect{10, 10, 30, 30}));
  int x = 5, y = 7, sx = 0, sy = 0;
  c->OffsetImage(true, x, y, sx, sy);
  // The rectangle keeps its 20 x 20 size and moves to start at (5, 7).
  EXPECT_EQ(c->hitRect(), (gdi::Rect{5, 7, 25, 27}));
  c->setEnabledFlag(false);
  // A disabled control's hit rectangle is its whole 40 x 40 area.
  EXPECT_EQ(c->hitRect(), (gdi::Rect{0, 0, 40, 40}));
}

TEST(AlphaImagePropertyBag, LogoSetRoundTripsUnchanged) {
  const auto design = platform::FormDesign::load(":/forms/FrmMain.json");
  ASSERT_TRUE(design.has_value());
  QWidget form;
  // The designer keeps the bytes it read; the running program does not need them.
  aicAlphaImage* logo = controls::placeAlphaImage(&form, *design, "aicAlphaImage1", false);
  platform::PropertyBag written;
  logo->WriteProperties(written);
  const platform::PropertyBag stored = design->control("aicAlphaImage1");
  EXPECT_EQ(written.readBytes("Image"), stored.readBytes("Image"));
  // Only Image and Props are written, which are the logo's stored entries.
  EXPECT_EQ(written.keys(), QStringList({"Image", "Props"}));
  EXPECT_EQ(written.readInt("Props", 1), 5);
}

TEST(AlphaImagePropertyBag, PlaceholderIsNotStored) {
  // The checkerboard is a placeholder, so no Image is written and no original bytes exist.
  auto design = makeControl(30, 30, nullptr, false);
  EXPECT_EQ(design->SourceDIB().ImageType(), imaging::imgCheckerBoard);
  platform::PropertyBag bag;
  design->WriteProperties(bag);
  EXPECT_FALSE(bag.contains("Image"));
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(design->GetOriginalBytes(bytes));
}

TEST(AlphaImagePropertyBag, BitmapIsStoredAsPlainPngAndReadBackWithItsEffects) {
  QImage picture(20, 10, QImage::Format_RGB32);
  for (int y = 0; y < 10; ++y) {
    // Each pixel differs, so a mirrored or inverted picture could not pass for the plain one.
    for (int x = 0; x < 20; ++x) picture.setPixel(x, y, qRgb(x * 12, y * 20, 90));
  }
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "BMP");

  auto c = makeControl(20, 10);
  c->setAutoSize(false);
  ASSERT_TRUE(c->LoadImage_FromArray({bmp.begin(), bmp.end()}));
  // The BMP is recognised as a bitmap.
  EXPECT_EQ(c->SourceDIB().ImageType(), imaging::imgBitmap);
  c->setMirror(1);
  c->setInversedImage(true);
  const QImage shown = paintedImage(*c);

  platform::PropertyBag bag;
  c->WriteProperties(bag);
  const auto stored = bag.readBytes("Image");
  ASSERT_TRUE(stored.has_value());
  // Whatever the loaded format, the picture is written as PNG, and the mirror and inversion are
  // stored as properties.
  ASSERT_TRUE(stored->startsWith("\x89PNG"));
  EXPECT_EQ(bag.readInt("Mirror", 0), 1);
  EXPECT_EQ(bag.readInt("Props", 1), 1 | 64);
  // The stored picture is the plain one.
  QImage plain = QImage::fromData(*stored).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(plain, picture);
  // The control still shows what its properties say...
  EXPECT_EQ(paintedImage(*c), shown);
  // ...and so does a control read from the set.
  auto again = makeControl(20, 10);
  again->ReadProperties(bag);
  EXPECT_EQ(paintedImage(*again), shown);
}

// A 12 x 8 bitmap file: a different colour in each corner pixel, the rest
// one colour of its own.
QByteArray cornerBitmap() {
  QImage picture(12, 8, QImage::Format_RGB32);
  picture.fill(qRgb(40, 90, 160));
  picture.setPixel(0, 0, qRgb(250, 10, 10));
  picture.setPixel(11, 0, qRgb(10, 250, 10));
  picture.setPixel(0, 7, qRgb(10, 10, 250));
  picture.setPixel(11, 7, qRgb(250, 250, 10));
  QByteArray bmp;
  QBuffer buffer(&bmp);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "BMP");
  return bmp;
}

// A corner mask on an inverted bitmap: saving stores the plain picture and
// puts the effects back; the control and one read from the set must both
// still show the corner keyed out, whichever effect came first.
TEST(AlphaImagePropertyBag, CornerMaskOnAnInvertedBitmapSurvivesSaveAndReload) {
  const QByteArray bmp = cornerBitmap();
  // Indexed by MaskUsed minus 2: 2 keys top-left, 3 top-right, 4 bottom-left, 5 bottom-right.
  const QPoint corners[] = {{0, 0}, {11, 0}, {0, 7}, {11, 7}};
  for (int source = 2; source <= 5; ++source) {
    for (const bool invertFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << "MaskUsed " << source << (invertFirst ? ", inverted first" : ", masked first"));
      auto c = makeControl(12, 8);
      c->setAutoSize(false);
      ASSERT_TRUE(c->LoadImage_FromArray({bmp.begin(), bmp.end()}));
      if (invertFirst) c->setInversedImage(true);
      c->setMaskUsed(source);
      if (!invertFirst) c->setInversedImage(true);
      const QPoint corner = corners[source - 2];
      const QImage shown = paintedImage(*c);
      ASSERT_EQ(qAlpha(shown.pixel(corner)), 0);
      // Only the chosen corner is keyed out; the middle stays opaque.
      ASSERT_EQ(qAlpha(shown.pixel(5, 4)), 255);

      platform::PropertyBag bag;
      c->WriteProperties(bag);
      // The mask is stored as an on/off flag plus the source number.
      EXPECT_TRUE(bag.readBool("MaskUsed", false));
      EXPECT_EQ(bag.readInt("MaskSource", 0), source);
      EXPECT_EQ(paintedImage(*c), shown) << "the saving control";
      auto again = makeControl(12, 8);
      again->setAutoSize(false);
      again->ReadProperties(bag);
      EXPECT_EQ(paintedImage(*again), shown) << "a control read from the set";
      // The mask can still be taken off: the corner comes back inverted.
      again->setMaskUsed(0);
      EXPECT_EQ(qAlpha(paintedImage(*again).pixel(corner)), 255);
      // Inversion flips each channel: the top-left (250, 10, 10) comes back as (5, 245, 245).
      EXPECT_EQ(static_cast<QRgb>(paintedImage(*again).pixel(corner) & 0xFFFFFF),
                static_cast<QRgb>(~QImage::fromData(bmp).pixel(corner) & 0xFFFFFF));
    }
  }
}

// A refresh of the redraw cache that is not forced (an inversion) must
// start from a clear cache: a half-transparent picture drawn over the one it
// replaces would show both.
TEST(AlphaImageProperties, InvertingWithAutoRedrawReplacesTheCachedPicture) {
  // Every pixel has alpha 128.
  const auto half = pngBytes(20, 20, qRgba(200, 100, 50, 128));
  auto c = makeControl(20, 20);
  ASSERT_TRUE(c->LoadImage_FromArray(half));
  c->setAutoRedraw(true);
  ASSERT_TRUE(c->hasRedrawCache());
  c->setInversedImage(true);

  // The same picture inverted first and then cached afresh.
  auto reference = makeControl(20, 20);
  ASSERT_TRUE(reference->LoadImage_FromArray(half));
  reference->setInversedImage(true);
  reference->setAutoRedraw(true);
  const QImage expected = paintedImage(*reference);
  const QImage cached = paintedImage(*c);
  // A fresh cache keeps alpha near 128; the inverted picture over the old one would give about 128
  // + 128 x 0.5 = 192.
  EXPECT_NEAR(qAlpha(cached.pixel(10, 10)), 128, 1);
  EXPECT_EQ(cached, expected);

  // And back again: the plain picture as it was first cached.
  auto plain = makeControl(20, 20);
  ASSERT_TRUE(plain->LoadImage_FromArray(half));
  plain->setAutoRedraw(true);
  c->setInversedImage(false);
  // Inverting back must give exactly the plain picture cached from the start.
  EXPECT_EQ(paintedImage(*c), paintedImage(*plain));
}

TEST(AlphaImagePropertyBag, EverySettingSurvivesARoundTrip) {
  auto c = makeControl(64, 64);
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(32, 32, 0xFF3060C0, 2)));
  c->setKeepOriginalFormat(true);
  // Loaded again after KeepOriginalFormat is set, so the control keeps the file's own bytes.
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(32, 32, 0xFF3060C0, 2)));
  c->setOpacity(70);
  c->setMirror(2);
  c->setRotateEnabled(true);
  c->setRotation(33);
  c->setGrayScale(2);
  c->setHitTest(2);
  c->setShadowEnabled(true);
  c->setShadowColor(0x102030);
  c->setShadowDepth(4);
  c->setShadowOffsetX(-3);
  c->setShadowOffsetY(5);
  c->setShadowOpacity(40);
  c->setIntensityOffset(-12.5f);
  c->setMaskColor(0x00FF00);
  platform::PropertyBag bag;
  c->WriteProperties(bag);
  auto d = makeControl(64, 64);
  d->ReadProperties(bag);
  platform::PropertyBag again;
  d->WriteProperties(again);
  // Reading the set and writing it again gives the same set, so no setting is lost or altered on
  // the way.
  EXPECT_EQ(again, bag);
  EXPECT_EQ(d->rotation(), 33);
  EXPECT_EQ(d->grayScale(), 2);
  EXPECT_EQ(d->shadowOffsetX(), -3);
  EXPECT_FLOAT_EQ(d->intensityOffset(), -12.5f);
  EXPECT_EQ(d->maskColor(), 0x00FF00u);
  EXPECT_EQ(d->ImageType(), imaging::imgPNG);
}

TEST(AlphaImagePropertyBag, EmptySetResetsTheImageStateOnRead) {
  platform::PropertyBag bag;
  bag.writeInt("Scaler", 4, 0);
  bag.writeInt("Opacity", 40, 100);
  // The set holds no Image: reading it puts the scale method at 0 and opacity at 100 whatever it
  // stores, and Props keeps only 1 and 16 of the bits written.
  bag.writeInt("Props", 1 | 4 | 8 | 16 | 128, 1);
  auto c = makeControl(30, 30);
  c->ReadProperties(bag);
  EXPECT_EQ(c->scaleMethod(), 0);
  EXPECT_EQ(c->opacity(), 100);
  EXPECT_EQ(c->props(), 1u | 16u);
}

}  // namespace

namespace {

// 2 x 2: red, green on top; blue, half-transparent white below.
std::vector<std::uint8_t> fourPixelPng() {
  QImage picture(2, 2, QImage::Format_ARGB32);
  picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
  picture.setPixel(1, 0, qRgba(0, 255, 0, 255));
  picture.setPixel(0, 1, qRgba(0, 0, 255, 255));
  picture.setPixel(1, 1, qRgba(255, 255, 255, 128));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

TEST(AlphaImageBytes, PixelsComeOutInTheAskedLayoutAndGoBackIn) {
  auto c = makeControl(2, 2);
  c->setAutoSize(false);
  std::vector<std::uint8_t> bytes;
  int scan = -1;
  // Without an image both calls fail.
  EXPECT_FALSE(c->GetImageBytes(bytes, scan)) << "no image";
  EXPECT_FALSE(c->SetImageBytes(std::vector<std::uint8_t>(16, 0)));
  ASSERT_TRUE(c->LoadImage_FromArray(fourPixelPng()));

  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    bool bgr, bottomUp, premultiplied;
    Bytes expected;
  };
  // Bottom-up BGR premultiplied starts with the bottom row: blue as 255, 0, 0, 255, then
  // half-white as 128 in all four bytes; top-down puts red and green first; plain RGB keeps the
  // white at 255 with alpha 128.
  const Case cases[] = {
      {true, true, true, {255, 0, 0, 255, 128, 128, 128, 128, 0, 0, 255, 255, 0, 255, 0, 255}},
      {true, false, true, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 128, 128, 128, 128}},
      {false, false, false, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(c->GetImageBytes(bytes, scan, false, k.bgr, k.bottomUp, k.premultiplied, false));
    // Two pixels of four bytes each: 8 bytes per row.
    EXPECT_EQ(scan, 8);
    EXPECT_EQ(bytes, k.expected) << k.bgr << k.bottomUp << k.premultiplied;
  }

  // Back in, bottom-up BGRA: the bottom-left pixel becomes opaque black.
  Bytes changed = cases[0].expected;
  // The first three bytes of the bottom-up buffer are the bottom-left pixel's colour, so it
  // becomes black and keeps alpha 255.
  changed[0] = changed[1] = changed[2] = 0;
  QSignalSpy repaints(c.get(), &aicAlphaImage::Repainted);
  ASSERT_TRUE(c->SetImageBytes(changed, true, true));
  EXPECT_GE(repaints.count(), 1);
  EXPECT_EQ(paintedImage(*c).pixel(0, 1), qRgba(0, 0, 0, 255));
  EXPECT_EQ(paintedImage(*c).pixel(0, 0), qRgba(255, 0, 0, 255));

  // In file form: a PNG (zlib is there) without kept bytes, the kept bytes with.
  ASSERT_TRUE(c->GetImageBytes(bytes, scan, false, true, true, true, true));
  ASSERT_GT(bytes.size(), 8u);
  EXPECT_EQ(QImage::fromData(bytes.data(), static_cast<int>(bytes.size())).pixel(0, 1), qRgba(0, 0, 0, 255));
  c->setKeepOriginalFormat(true);
  ASSERT_TRUE(c->LoadImage_FromArray(fourPixelPng()));
  ASSERT_TRUE(c->GetImageBytes(bytes, scan, false, true, true, true, true));
  // With KeepOriginalFormat set, the very bytes loaded come back.
  EXPECT_EQ(bytes, fourPixelPng());
}

TEST(AlphaImageBytes, OffsetShadowMovesTheShadowWithoutANotice) {
  auto c = makeControl(100, 100);
  c->setAutoSize(false);
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(64, 64)));
  c->setScaleMethod(3);  // drawn at 18..81
  QSignalSpy notices(c.get(), &aicAlphaImage::PropertyChanged);
  QSignalSpy repaints(c.get(), &aicAlphaImage::Repainted);
  // With no shadow shown the offset is only stored.
  c->OffsetShadow(9, 1);  // not shadowed: stored, no repaint
  EXPECT_EQ(c->shadowOffsetX(), 9);
  EXPECT_EQ(repaints.count(), 0);
  c->setShadowEnabled(true);
  notices.clear();
  repaints.clear();
  c->OffsetShadow(6, -4);
  EXPECT_EQ(c->shadowOffsetX(), 6);
  EXPECT_EQ(c->shadowOffsetY(), -4);
  EXPECT_EQ(notices.count(), 0);
  EXPECT_GE(repaints.count(), 1);
  // The image ends at 81; shifted 6 to the right, the shadow reaches 84.
  EXPECT_GT(qAlpha(paintedImage(*c).pixel(84, 50)), 0);  // right of the image
  c->OffsetShadow(-6, 4);
  // Shifted 6 to the left, it begins about 12, so 15 is covered and 84 no longer is.
  EXPECT_EQ(qAlpha(paintedImage(*c).pixel(84, 50)), 0);
  EXPECT_GT(qAlpha(paintedImage(*c).pixel(15, 50)), 0);  // now left of it
}

TEST(AlphaImageLoading, PictureObjectsHandlesAndResources) {
  QImage image(6, 4, QImage::Format_ARGB32);
  image.fill(qRgba(10, 20, 30, 255));
  const platform::Picture picture = platform::StdPicture::fromImage(image);
  ASSERT_NE(picture, nullptr);

  auto c = makeControl(6, 4);
  c->setAutoSize(false);
  c->setKeepOriginalFormat(true);
  ASSERT_TRUE(c->LoadImage_FromStdPicture(picture));
  EXPECT_EQ(c->SourceDIB().Width(), 6);
  EXPECT_EQ(paintedImage(*c).pixel(2, 2), qRgba(10, 20, 30, 255));
  // Kept as a bitmap file, the form a picture object is saved in.
  std::vector<std::uint8_t> original;
  ASSERT_TRUE(c->GetOriginalBytes(original));
  ASSERT_GE(original.size(), 2u);
  EXPECT_EQ(original[0], 'B');
  EXPECT_EQ(original[1], 'M');
  // A failed load also clears the earlier image.
  EXPECT_FALSE(c->LoadImage_FromStdPicture(nullptr));
  EXPECT_FALSE(c->SourceDIB().hasImage()) << "a failed load leaves no image";

  auto h = makeControl(6, 4);
  h->setAutoSize(false);
  ASSERT_TRUE(h->LoadImage_FromHandle(picture->handle()));
  EXPECT_EQ(h->SourceDIB().Width(), 6);
  EXPECT_EQ(h->SourceDIB().Height(), 4);
  EXPECT_FALSE(h->LoadImage_FromHandle(0));
  EXPECT_FALSE(h->SourceDIB().hasImage());

  // The test's resources: CUSTOM/LOGO and BITMAP/9, a 4 x 3 picture.
  const platform::ResourceModule module;
  auto r = makeControl(8, 8);
  r->setAutoSize(false);
  ASSERT_TRUE(r->LoadImage_FromResource(module, std::string("CUSTOM"), "LOGO"));
  EXPECT_EQ(r->SourceDIB().Width(), 4);
  EXPECT_EQ(r->SourceDIB().Height(), 3);
  // The same picture found by numeric kind and name.
  ASSERT_TRUE(r->LoadImage_FromResource(module, static_cast<int>(platform::PictureResourceKind::Bitmap), "9"));
  EXPECT_EQ(r->SourceDIB().Width(), 4);
  EXPECT_FALSE(r->LoadImage_FromResource(module, std::string("CUSTOM"), "MISSING"));
  EXPECT_FALSE(r->SourceDIB().hasImage());
}

}  // namespace

namespace {

class PressRecorder : public QWidget {
 public:
  using QWidget::QWidget;
  // Positions of each press in this widget's own coordinates.
  std::vector<QPoint> presses;

 protected:
  void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->position().toPoint()); }
};

TEST(AlphaImageMouse, PressesOutsideTheHitAreaGoToWhatLiesBeneath) {
  QWidget form;
  form.resize(200, 200);
  PressRecorder beneath(&form);
  beneath.setGeometry(10, 10, 100, 100);
  auto c = makeControl(40, 40, &form);
  c->setAutoSize(false);
  c->move(30, 30);
  c->raise();
  // A 10-pixel transparent frame round visible pixels at 10 to 29.
  ASSERT_TRUE(c->LoadImage_FromArray(pngBytes(40, 40, 0xFF3060C0, 10)));
  c->setHitTest(3);
  form.show();
  QSignalSpy downs(c.get(), &aicAlphaImage::MouseDown);
  auto press = [&](QPoint at) {
    QMouseEvent event(QEvent::MouseButtonPress, at, c->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(c.get(), &event);
  };
  press({2, 3});  // transparent frame of the picture
  ASSERT_EQ(beneath.presses.size(), 1u);
  // (2, 3) in the control, at (30, 30) on the form, is (32, 33) on the form and (22, 23) in the
  // widget at (10, 10).
  EXPECT_EQ(beneath.presses[0], QPoint(22, 23));
  EXPECT_EQ(downs.count(), 0);
  press({20, 20});  // visible pixels: the control's own press, in twips
  EXPECT_EQ(beneath.presses.size(), 1u);
  ASSERT_EQ(downs.count(), 1);
  EXPECT_EQ(downs.at(0).at(0).value<short>(), 1);
  // 20 pixels times 15 twips gives 300; button 1 is the left.
  EXPECT_FLOAT_EQ(downs.at(0).at(2).toFloat(), 300.0f);
}

}  // namespace
