// Paint cost of the alpha image control per frame, with and without its
// redraw cache: the settings window's 128 x 128 logo, and a 1024 x 1024
// picture rotated with a drop shadow. The uncached paint is the reference
// the cached one is compared with in the same run.
#include "controls/alphaimage/AlphaImageForm.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QWidget> gForm;  // made and dropped by main, inside the application's life

QWidget& form() { return *gForm; }

std::vector<std::uint8_t> gradientPng(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int alpha = (x + y) * 255 / (2 * size);
      image.setPixel(x, y, qRgba(x & 255, y & 255, 128, 64 + alpha * 3 / 4));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

void paintFrames(benchmark::State& state, controls::aicAlphaImage& control) {
  imaging::c32bppDIB target;
  target.setManageOwnDC(true);
  target.InitializeDIB(control.width(), control.height());
  for (auto _ : state) {
    target.EraseDIB();
    control.paintInto(target, {0, 0, control.width(), control.height()});
    benchmark::DoNotOptimize(target.BitsPointer());
  }
  state.counters["frame_us"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
}

void BM_LogoPaint(benchmark::State& state) {
  controls::aicAlphaImage* logo = controls::placeAlphaImageFromForm(&form(), "FrmMain", "aicAlphaImage1");
  logo->setAutoRedraw(state.range(0) != 0);
  paintFrames(state, *logo);
  state.SetLabel(state.range(0) ? "AutoRedraw on" : "AutoRedraw off (reference)");
  logo->deleteLater();
}
BENCHMARK(BM_LogoPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LargeRotatedShadowedPaint(benchmark::State& state) {
  auto control = std::make_unique<controls::aicAlphaImage>(&form());
  control->resize(1024, 1024);
  control->InitProperties();
  control->setAutoSize(false);
  control->LoadImage_FromArray(gradientPng(1024));
  control->setRotateEnabled(true);
  control->setRotation(30);
  control->setShadowEnabled(true);
  control->setAutoRedraw(state.range(0) != 0);
  paintFrames(state, *control);
  state.SetLabel(state.range(0) ? "AutoRedraw on" : "AutoRedraw off (reference)");
}
BENCHMARK(BM_LargeRotatedShadowedPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  gForm = std::make_unique<QWidget>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gForm.reset();
  return 0;
}
