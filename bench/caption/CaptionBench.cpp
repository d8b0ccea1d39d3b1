// Costs of the caption's repaint path: one whole Redraw of an overlay-sized
// caption, and the see-through cut (pixels not in the key colour as a
// region, which goes through Qt's mask from colour) measured against
// collecting the row runs by hand on the same picture.
#include "controls/caption/Caption.h"
#include "platform/window/LayeredWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

std::unique_ptr<controls::Caption> overlayCaption(int width, int height) {
  auto c = std::make_unique<controls::Caption>();
  platform::FontDesc font;
  font.name = "DejaVu Sans";
  font.size = 9.75;
  font.bold = true;
  c->setAmbient("Label1", font);
  c->InitProperties();
  c->setBackColor(0);
  c->setCaptionAligmend(1);
  c->resize(width, height);
  c->setCaption("Ping: 23ms");
  return c;
}

void BM_CaptionRedraw(benchmark::State& state) {
  auto c = overlayCaption(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  int n = 0;
  for (auto _ : state) c->setCaption(QString("Ping: %1ms").arg(n++ % 400));
}
BENCHMARK(BM_CaptionRedraw)->Args({160, 60})->Args({640, 240});

void BM_CutRegionWithoutColor(benchmark::State& state) {
  auto c = overlayCaption(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const QImage picture = c->surface().image();
  for (auto _ : state) benchmark::DoNotOptimize(platform::regionWithoutColor(picture, 0));
}
BENCHMARK(BM_CutRegionWithoutColor)->Args({160, 60})->Args({640, 240});

// Reference: the row runs of non-key pixels collected one by one.
QRegion rowRuns(const QImage& image, QRgb key) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  QRegion region;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    int x = 0;
    while (x < rgb.width()) {
      while (x < rgb.width() && line[x] == key) ++x;
      const int start = x;
      while (x < rgb.width() && line[x] != key) ++x;
      if (x > start) region += QRect(start, y, x - start, 1);
    }
  }
  return region;
}

void BM_CutRowRunsReference(benchmark::State& state) {
  auto c = overlayCaption(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const QImage picture = c->surface().image();
  for (auto _ : state) benchmark::DoNotOptimize(rowRuns(picture, qRgb(0, 0, 0)));
}
BENCHMARK(BM_CutRowRunsReference)->Args({160, 60})->Args({640, 240});

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
