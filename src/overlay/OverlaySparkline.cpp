#include "overlay/OverlaySparkline.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace overlay {

OverlaySparkline::OverlaySparkline(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("OverlaySparkline"));
  // Mouse presses go to the overlay below, which drags itself as it does
  // from the caption.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void OverlaySparkline::addProbe(std::optional<std::int32_t> roundTripMs) {
  probes_[head_] = roundTripMs ? std::max<std::int32_t>(0, *roundTripMs) : kNoReply;
  head_ = (head_ + 1) % kProbes;
  count_ = std::min(count_ + 1, kProbes);
  if (!isVisible()) return;
  // Drawn at once, not at the next paint: the colour key of a blended
  // overlay is taken from the window's pixels right after this.
  repaint();
  emit Drawn();
}

void OverlaySparkline::setThresholds(const ping::LatencyThresholds& thresholds) {
  if (thresholds == thresholds_) return;
  thresholds_ = thresholds;
  update();
}

void OverlaySparkline::setBackColor(core::OleColor color) {
  backColor_ = color;
  update();
}

QColor OverlaySparkline::colorOf(std::optional<std::int32_t> roundTripMs, const ping::LatencyThresholds& thresholds) {
  if (!roundTripMs) return QColor(170, 60, 255);  // violet: none of the tray's colours
  switch (ping::latencyPicture(*roundTripMs, thresholds)) {
    case ping::TrayPicture::Red: return QColor(230, 40, 40);
    case ping::TrayPicture::Yellow: return QColor(240, 200, 30);
    default: return QColor(40, 200, 70);
  }
}

int OverlaySparkline::barHeight(std::int32_t roundTripMs, const ping::LatencyThresholds& thresholds, int stripHeight) {
  const double top = 2.0 * std::max(1, thresholds.redFrom);
  const double share = std::sqrt(std::clamp(roundTripMs / top, 0.0, 1.0));
  return std::clamp(static_cast<int>(std::lround(share * stripHeight)), 1, stripHeight);
}

void OverlaySparkline::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const core::OleColor rgb = core::translateColor(backColor_);
  painter.fillRect(rect(), QColor(core::redOf(rgb), core::greenOf(rgb), core::blueOf(rgb)));
  // Newest at the right edge; each of the kProbes slots gets its share of
  // the width, so bars line up with the time they came whatever the width.
  const int w = width();
  const int h = height();
  for (std::size_t i = 0; i < count_; ++i) {
    const std::size_t slot = kProbes - count_ + i;
    const int left = static_cast<int>(slot * static_cast<std::size_t>(w) / kProbes);
    const int right = static_cast<int>((slot + 1) * static_cast<std::size_t>(w) / kProbes);
    if (right <= left) continue;
    const std::int32_t probe = probes_[(head_ + kProbes - count_ + i) % kProbes];
    const std::optional<std::int32_t> rtt = probe == kNoReply ? std::nullopt : std::optional<std::int32_t>(probe);
    const int barH = rtt ? barHeight(*rtt, thresholds_, h) : h;
    painter.fillRect(QRect(left, h - barH, right - left, barH), colorOf(rtt, thresholds_));
  }
}

}  // namespace overlay
