// The strip under the overlay's caption that shows the last probes as bars:
// height by round-trip time, colour by the tray's classes (green, yellow,
// red by the thresholds), a lost probe as a full-height bar in a colour of
// its own. It keeps the last probes whether shown or not, so switching the
// graph on shows the recent past at once.
#pragma once

#include "core/Colors.h"
#include "ping/StatusTable.h"

#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace overlay {

class OverlaySparkline : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::size_t kProbes = 60;
  static constexpr int kStripHeight = 12;  // pixels

  explicit OverlaySparkline(QWidget* parent = nullptr);

  // A probe's outcome: a round trip, or nullopt for no reply.
  void addProbe(std::optional<std::int32_t> roundTripMs);
  void setThresholds(const ping::LatencyThresholds& thresholds);
  void setBackColor(core::OleColor color);

  std::size_t probeCount() const { return count_; }

  // Colours of the classes and of a lost probe.
  static QColor colorOf(std::optional<std::int32_t> roundTripMs, const ping::LatencyThresholds& thresholds);
  // Bar height in pixels for a strip of the given height: a square-root
  // scale up to twice the red limit, so ordinary times still show, and at
  // least one pixel.
  static int barHeight(std::int32_t roundTripMs, const ping::LatencyThresholds& thresholds, int stripHeight);

 signals:
  // After the strip drew new content (the window's colour key follows it).
  void Drawn();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Oldest first from head_ - count_; no reply is kNoReply.
  static constexpr std::int32_t kNoReply = -1;
  std::array<std::int32_t, kProbes> probes_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  ping::LatencyThresholds thresholds_;
  core::OleColor backColor_ = 0;
};

}  // namespace overlay
