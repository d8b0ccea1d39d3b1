// The engine's hot paths against Qt doing the same job on the same pixels in
// the same run: the own blend against QPainter, the scalers against
// QImage::scaled, the drop shadow at several depths (its cost per pixel must
// not grow with the depth), and the exact region against QRegion(QBitmap).
// Times are wall-clock, and the CPU column counts every thread of the process,
// since Qt spreads smooth scaling over a thread pool.
#include <benchmark/benchmark.h>

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <cstring>
#include <memory>

#include "imaging/dib/ShapedRegion.h"
#include "imaging/dib/c32bppDIB.h"
#include "imaging/render/Resample.h"

namespace {

using imaging::c32bppDIB;

// A premultiplied test picture: colour gradients under a soft-edged disc,
// with a transparent outside and a half-transparent band across the middle,
// so every branch of a blend is taken.
std::uint32_t samplePixel(int x, int y, int size) {
  const double r = size / 2.0, dx = x + 0.5 - r, dy = y + 0.5 - r;
  const double d = std::sqrt(dx * dx + dy * dy);
  int a = d >= r ? 0 : d < r - 8 ? 255 : static_cast<int>(255 * (r - d) / 8);
  if (std::abs(dy) < size / 10.0) a = a * 140 / 255;
  const int red = (x * 255 / size) * a / 255, green = (y * 255 / size) * a / 255, blue = a / 2;
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(red) << 16) |
         (static_cast<std::uint32_t>(green) << 8) | static_cast<std::uint32_t>(blue);
}

std::unique_ptr<c32bppDIB> sampleDib(int size) {
  auto dib = std::make_unique<c32bppDIB>();
  dib->InitializeDIB(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      dib->pixels()[static_cast<std::size_t>(size - 1 - y) * size + x] = samplePixel(x, y, size);
  return dib;
}

QImage sampleImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size; ++y) {
    auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < size; ++x) line[x] = samplePixel(x, y, size);
  }
  return image;
}

constexpr int kBlendSize = 1024;

// ---- blend: own BlendRender onto a host DIB vs QPainter SourceOver ----

void ownBlend(benchmark::State& state, int opacity) {
  auto image = sampleDib(kBlendSize);
  image->setGDIplusEnabled(false);
  image->setAlphaBlendFriendly(false);  // the own way
  auto host = sampleDib(kBlendSize);
  for (auto _ : state) {
    image->Render(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, opacity, true, false, host.get());
    benchmark::DoNotOptimize(host->BitsPointer());
  }
  state.SetItemsProcessed(state.iterations() * kBlendSize * kBlendSize);
}
void BM_OwnBlend_K255(benchmark::State& s) { ownBlend(s, 100); }
void BM_OwnBlend_K127(benchmark::State& s) { ownBlend(s, 50); }

void qtBlend(benchmark::State& state, double opacity) {
  const QImage image = sampleImage(kBlendSize);
  QImage target = sampleImage(kBlendSize);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(opacity);
    painter.drawImage(0, 0, image);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kBlendSize * kBlendSize);
}
void BM_QtBlend_K255(benchmark::State& s) { qtBlend(s, 1.0); }
void BM_QtBlend_K127(benchmark::State& s) { qtBlend(s, 127.0 / 255.0); }

// ---- scaling: ScaleDIB's resampler vs QImage::scaled ----

void ownScale(benchmark::State& state, bool bilinear) {
  const int to = static_cast<int>(state.range(0));
  auto image = sampleDib(kBlendSize);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(to) * to);
  const imaging::ScaleTarget target{to, to, 0, to, to, 0};
  for (auto _ : state) {
    imaging::scaleInto({image->pixels(), kBlendSize, kBlendSize}, 0, 0, kBlendSize, kBlendSize,
                       target, bilinear, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * to * to);
}
void BM_OwnScale_Nearest(benchmark::State& s) { ownScale(s, false); }
void BM_OwnScale_Bilinear(benchmark::State& s) { ownScale(s, true); }

void qtScale(benchmark::State& state, Qt::TransformationMode mode) {
  const int to = static_cast<int>(state.range(0));
  const QImage image = sampleImage(kBlendSize);
  for (auto _ : state) {
    QImage scaled = image.scaled(to, to, Qt::IgnoreAspectRatio, mode);
    benchmark::DoNotOptimize(scaled.constBits());
  }
  state.SetItemsProcessed(state.iterations() * to * to);
}
void BM_QtScale_Fast(benchmark::State& s) { qtScale(s, Qt::FastTransformation); }
void BM_QtScale_Smooth(benchmark::State& s) { qtScale(s, Qt::SmoothTransformation); }

// ---- drop shadow: cost per output pixel across depths ----

void BM_DropShadow(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0)), depth = static_cast<int>(state.range(1));
  auto image = sampleDib(size);
  for (auto _ : state) {
    auto shadow = image->CreateDropShadow(depth, 0x202020);
    benchmark::DoNotOptimize(shadow->BitsPointer());
  }
  const std::int64_t outSide = size + 2 * depth;
  state.SetItemsProcessed(state.iterations() * outSide * outSide);
}

// ---- regions: exact region of a soft disc vs QRegion from a mask ----

void BM_OwnRegion_Exact(benchmark::State& state) {
  auto image = sampleDib(kBlendSize);
  for (auto _ : state) {
    auto region = image->CreateRegion(2);
    benchmark::DoNotOptimize(region->rects().data());
  }
}

void BM_QtRegion_FromBitmap(benchmark::State& state) {
  const QImage image = sampleImage(kBlendSize);
  for (auto _ : state) {
    // The same rule as the own region: a pixel is in when its alpha is not 0.
    const QBitmap mask = QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither));
    QRegion region(mask);
    benchmark::DoNotOptimize(region.rectCount());
  }
}

}  // namespace

BENCHMARK(BM_OwnBlend_K255)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_QtBlend_K255)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OwnBlend_K127)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_QtBlend_K127)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OwnScale_Nearest)->Arg(1536)->Arg(512)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_QtScale_Fast)->Arg(1536)->Arg(512)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OwnScale_Bilinear)->Arg(1536)->Arg(512)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_QtScale_Smooth)->Arg(1536)->Arg(512)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_DropShadow)->ArgsProduct({{512, 2048}, {0, 5, 10}})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_OwnRegion_Exact)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_QtRegion_FromBitmap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char** argv) {
  // QBitmap needs a GUI application; no display is involved.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
