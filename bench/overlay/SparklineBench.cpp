// What one probe costs the overlay with and without the graph strip: the
// caption's new text, the strip's new bar, and the window's repaint (and,
// in blend mode, the colour key taken again from the window's pixels), all
// measured in the same run on a shown overlay. Run with
// QT_QPA_PLATFORM=offscreen when there is no display.
#include "overlay/FrmShowPing.h"
#include "overlay/ModTransControls.h"
#include "overlay/SettingsWindowLink.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <array>
#include <string>

namespace {

class DesignSettings final : public overlay::SettingsWindowLink {
 public:
  DesignSettings() {
    settings_.Width = 1830;
    settings_.Height = 720;
    settings_.CornerSize = 20;
    settings_.TextColor = 0xFFFFFF;
  }
  const overlay::OverlaySettings& settings() const override { return settings_; }
  QString text(int index) const override { return index == 2 ? QStringLiteral("5") : QString(); }
  void setText(int, const QString&) override {}
  std::int32_t sliderValue(int index) const override { return index == 3 ? 20 : 175; }

 private:
  overlay::OverlaySettings settings_;
};

void probes(benchmark::State& state, bool graph, bool blend) {
  DesignSettings link;
  overlay::FrmShowPing frm(link, nullptr);
  frm.ApplySettings();
  frm.setGraphStrip(graph);
  frm.show();
  if (blend) overlay::MakeColorTransparent(frm.windowManager(), frm.backColor());
  QCoreApplication::processEvents();
  // A spread of times and a loss now and then, as a real minute looks.
  static constexpr std::array<int, 8> kTimes = {12, 15, 180, 11, -1, 14, 320, 13};
  std::size_t i = 0;
  for (auto _ : state) {
    const int rtt = kTimes[i++ % kTimes.size()];
    frm.setCaption(rtt < 0 ? "Request Timeout" : "Ping: " + std::to_string(rtt) + "ms");
    frm.sparkline().addProbe(rtt < 0 ? std::nullopt : std::optional<std::int32_t>(rtt));
    QCoreApplication::processEvents();
  }
}

void BM_ProbeWithoutGraph(benchmark::State& state) { probes(state, false, false); }
void BM_ProbeWithGraph(benchmark::State& state) { probes(state, true, false); }
void BM_BlendedProbeWithoutGraph(benchmark::State& state) { probes(state, false, true); }
void BM_BlendedProbeWithGraph(benchmark::State& state) { probes(state, true, true); }

BENCHMARK(BM_ProbeWithoutGraph);
BENCHMARK(BM_ProbeWithGraph);
BENCHMARK(BM_BlendedProbeWithoutGraph);
BENCHMARK(BM_BlendedProbeWithGraph);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
