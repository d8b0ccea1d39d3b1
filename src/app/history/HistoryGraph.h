// The history window's graph: round-trip time against a time axis over the
// threshold bands, lost probes as marks along the top, no line across the
// times the program was not probing. Drawn with QPainter from one column per
// pixel, so a month costs what five minutes cost.
#pragma once

#include "app/history/NearestProbe.h"
#include "history/ColumnReduction.h"
#include "ping/StatusTable.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace app {

// The colours the graph draws with; tests look for them in screenshots.
struct GraphColors {
  static QColor line() { return QColor(0x10, 0x48, 0xc8); }
  static QColor gatewayLine() { return QColor(0x8a, 0x2b, 0xb8); }
  static QColor lost() { return QColor(0xe0, 0x10, 0x10); }
  static QColor greenBand() { return QColor(0xe4, 0xf6, 0xe4); }
  static QColor yellowBand() { return QColor(0xfb, 0xf4, 0xd4); }
  static QColor redBand() { return QColor(0xfb, 0xe2, 0xe2); }
};

class HistoryGraph : public QWidget {
  Q_OBJECT
 public:
  // Finds the probes recorded in [fromMs, toMs) for the hover line.
  using SpanReader = std::function<std::vector<ProbePoint>(std::int64_t fromMs, std::int64_t toMs)>;

  explicit HistoryGraph(QWidget* parent = nullptr);

  void setThresholds(const ping::LatencyThresholds& thresholds);
  void setSpanReader(SpanReader reader) { spanReader_ = std::move(reader); }
  // The range drawn and its columns (one per pixel of plotArea()'s width).
  void setRange(std::int64_t fromMs, std::int64_t toMs, std::vector<history::GraphColumn> columns,
                std::vector<history::GraphColumn> gatewayColumns = {});
  // The local time's offset from UTC for the axis labels.
  void setUtcOffsetMs(std::int64_t offset) { utcOffsetMs_ = offset; }

  // Where the line and the loss marks go inside the widget.
  QRect plotArea() const;
  QRect lossStrip() const;
  // The time under an x inside the plot area.
  std::int64_t timeAt(int x) const;
  // The probe the pointer last pointed at, shown above the graph.
  const std::optional<ProbePoint>& hovered() const { return hovered_; }
  // Points at x as the mouse would.
  void hoverAt(int x);

  QSize sizeHint() const override { return {720, 300}; }

 signals:
  // The plot area's width changed: the columns must be read again.
  void columnsWanted(int columns);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int yOf(double ms, const QRect& plot) const;
  double topMs() const;
  void drawLine(QPainter& painter, const QRect& plot, const std::vector<history::GraphColumn>& columns,
                const QColor& color) const;

  ping::LatencyThresholds thresholds_;
  std::int64_t fromMs_ = 0;
  std::int64_t toMs_ = 1;
  std::int64_t utcOffsetMs_ = 0;
  std::vector<history::GraphColumn> columns_;
  std::vector<history::GraphColumn> gatewayColumns_;
  SpanReader spanReader_;
  std::optional<ProbePoint> hovered_;
};

}  // namespace app
