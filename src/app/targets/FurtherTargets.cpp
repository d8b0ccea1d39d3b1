#include "app/targets/FurtherTargets.h"

#include "app/insight/ProbeInsight.h"
#include "app/settings/FrmMain.h"
#include "app/targets/TargetListStore.h"
#include "core/Numbers.h"
#include "core/Text.h"

#include <algorithm>
#include <set>

namespace app {

namespace {

// The first target's request limit: a longer payload is never sent.
constexpr std::size_t kLargestRequest = 32767;
constexpr std::int32_t kLongestTimeoutMs = 600000;

}  // namespace

FurtherTargets::FurtherTargets(FrmMain& frmMain, ProbeInsight& insight, settings::ReadSettingFn readSetting)
    : frmMain_(frmMain), insight_(insight), readSetting_(std::move(readSetting)) {
  thresholds_ = frmMain_.state().Settings.Thresholds;
  reload();
}

FurtherTargets::~FurtherTargets() = default;

void FurtherTargets::reload() {
  std::vector<ping::WatchedTarget> watched;
  // An entry without a method of its own is measured the way the first
  // target is.
  const ping::ProbeChoice firstMethod =
      frmMain_.echoCycle() ? frmMain_.echoCycle()->probeChoice() : ping::ProbeChoice{};
  for (const settings::FurtherTarget& entry : readTargetList(readSetting_)) {
    ping::WatchedTarget target;
    target.target = entry.target;
    target.label = entry.label;
    target.method = entry.method.empty() ? firstMethod : ping::parseProbeChoice(entry.method).value_or(firstMethod);
    watched.push_back(std::move(target));
  }
  board_.setTargets(watched);
  std::set<std::string> kept;
  for (const ping::WatchedTarget& target : watched) kept.insert(target.target);
  insight_.keepFurtherAlertsOf(kept);
  platform::icmp::NetworkApi* network = frmMain_.echoNetwork();
  platform::icmp::ProbeEngine* engine = network ? network->probeEngine() : nullptr;
  if (!watched.empty() && !cycles_ && engine) {
    cycles_ = std::make_unique<ping::TargetCycles>(
        *network, *engine,
        [this] {
          ping::TargetCycles::FirstTarget first;
          if (overlay::FrmShowPing* overlay = frmMain_.overlayWindow()) {
            const ping::PingTimer& timer = overlay->Timer2();
            if (timer.isFiring()) {
              first.period = std::chrono::milliseconds(timer.interval());
              first.untilNextTick = std::chrono::milliseconds(timer.remainingMs());
            }
          }
          return first;
        },
        [this] { return echoParameters(); },
        [this](const ping::WatchedTarget& target, const ping::TargetProbe::Result& result) { finished(target, result); });
  }
  if (cycles_) cycles_->setTargets(watched);
  if (changed_) changed_();
}

ping::EchoParameters FurtherTargets::echoParameters() {
  // The first target's boxes as its own tick took them: the payload and
  // TTL its cycle holds, the timeout as typed; a box that does not read
  // keeps what was sent before.
  ping::EchoParameters parameters = lastParameters_;
  if (ping::EchoCycle* cycle = frmMain_.echoCycle()) {
    parameters.payloadBytes = std::min(cycle->Payload.size(), kLargestRequest);
    parameters.ttl = cycle->EchoOptions.Ttl;
  }
  if (const auto timeout = core::toLong(frmMain_.Text(5).text().toStdString()); timeout && *timeout >= 0)
    parameters.timeout = std::chrono::milliseconds(std::min(*timeout, kLongestTimeoutMs));
  lastParameters_ = parameters;
  return parameters;
}

void FurtherTargets::finished(const ping::WatchedTarget& target, const ping::TargetProbe::Result& result) {
  if (!board_.take(target, result, thresholds_)) return;
  // A name that does not resolve sends nothing, and nothing is recorded,
  // as for the first target.
  if (result.resolved) insight_.furtherProbeFinished(result.outcome, target.label);
  if (changed_) changed_();
}

}  // namespace app
