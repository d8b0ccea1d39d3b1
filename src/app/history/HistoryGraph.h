// The history window's graph: round-trip time against a time axis over the
// threshold bands. Per column the median reply as a line coloured by the
// share of probes lost, the spread around it as smoke (p10 to p90, p25 to
// p75), lost probes as marks along the top, outages as bands, and no line
// across the times the program was not probing. The scale follows the 99th
// percentile of the replies unless all are asked for; replies above it are
// marks at the top. Drawn with QPainter from one column per pixel, so a
// month costs what five minutes cost.
#pragma once

#include "app/history/NearestProbe.h"
#include "history/ColumnReduction.h"
#include "history/OutageFinder.h"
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
  static QColor smokeOuter() { return QColor(0xcc, 0xd2, 0xdc); }  // p10 to p90
  static QColor smokeInner() { return QColor(0x9c, 0xa8, 0xbc); }  // p25 to p75
  static QColor outage() { return QColor(0x4b, 0x3b, 0x5c); }
  static QColor spike() { return QColor(0x30, 0x30, 0x30); }
  // The median's colour by loss step (see lossStep); no loss draws in line().
  static QColor loss(int step);
  // The colour of the n-th target recorded when several are overlaid: the
  // first keeps line(), the others are told apart by hue.
  static QColor target(std::size_t n);
};

// One target's medians when several are overlaid.
struct GraphSeries {
  QString name;
  QColor color;
  std::vector<history::GraphColumn> columns;
};

// The steps of a column's loss share: 0 none, 1 up to 1 %, 2 up to 5 %,
// 3 up to 20 %, 4 more.
inline constexpr int kLossSteps = 5;
int lossStep(const history::GraphColumn& column);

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
  // The replies' 99th percentile and highest round trip in the range, which
  // the scale follows; without them the scale reaches the highest reply
  // of the columns and shows the red band, as scaled to all.
  void setScale(std::optional<std::int32_t> p99Ms, std::optional<std::int32_t> maxMs);
  // Scales to the highest reply instead of the 99th percentile.
  void setScaleToAll(bool all);
  bool scaleToAll() const { return scaleToAll_; }
  void setOutages(std::vector<history::Outage> outages);
  // Several targets at once: each one's median line in its colour, named in
  // the legend, over the range's bands (no smoke, marks or outages, which
  // would hide one another). Empty: the one target's view.
  void setOverlay(std::vector<GraphSeries> series);
  const std::vector<GraphSeries>& overlay() const { return overlay_; }
  // The round trip at the top of the plot.
  double topMs() const;
  // The local time's offset from UTC for the axis labels.
  void setUtcOffsetMs(std::int64_t offset) { utcOffsetMs_ = offset; }
  std::int64_t utcOffsetMs() const { return utcOffsetMs_; }

  // Where the line and the loss marks go inside the widget.
  QRect plotArea() const;
  QRect lossStrip() const;
  // The x of a time inside the plot area.
  int xOf(std::int64_t utcMs) const;
  int yOf(double ms) const { return yOf(ms, plotArea()); }
  // The time under an x inside the plot area.
  std::int64_t timeAt(int x) const;
  // The probe the pointer last pointed at, shown above the graph.
  const std::optional<ProbePoint>& hovered() const { return hovered_; }
  // Points at x as the mouse would.
  void hoverAt(int x);

  QSize sizeHint() const override { return {720, 320}; }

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
  void drawSmoke(QPainter& painter, const QRect& plot) const;
  // Outages of a quarter column or more as bands, shorter ones as marks.
  void drawOutages(QPainter& painter, const QRect& plot, bool shortOnes) const;
  void drawMedian(QPainter& painter, const QRect& plot, const std::vector<history::GraphColumn>& columns,
                  std::optional<QColor> color) const;
  void drawLegend(QPainter& painter) const;

  ping::LatencyThresholds thresholds_;
  std::int64_t fromMs_ = 0;
  std::int64_t toMs_ = 1;
  std::int64_t utcOffsetMs_ = 0;
  std::vector<history::GraphColumn> columns_;
  std::vector<history::GraphColumn> gatewayColumns_;
  std::vector<history::Outage> outages_;
  std::vector<GraphSeries> overlay_;
  std::optional<std::int32_t> p99Ms_, maxMs_;
  bool scaleToAll_ = false;
  SpanReader spanReader_;
  std::optional<ProbePoint> hovered_;
};

}  // namespace app
