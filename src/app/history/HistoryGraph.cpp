#include "app/history/HistoryGraph.h"

#include "app/history/TimeAxis.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace app {
namespace {

constexpr int kLeftMargin = 52;    // the millisecond labels
constexpr int kRightMargin = 12;
constexpr int kTopMargin = 22;     // the hover text
constexpr int kLossStrip = 8;      // the lost probes' marks above the plot
constexpr int kBottomMargin = 42;  // the time labels and the legend
constexpr int kLegendHeight = 16;
constexpr int kLabelSpacing = 80;  // pixels per time label at most

// 1, 2 or 5 times a power of ten at or above value.
double roundUp(double value) {
  const double magnitude = std::pow(10.0, std::floor(std::log10(std::max(value, 1.0))));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * magnitude >= value) return m * magnitude;
  return 10 * magnitude;
}

QString timeText(std::int64_t localMs) {
  const std::time_t seconds = static_cast<std::time_t>(localMs / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return QString::fromLatin1(text);
}

}  // namespace

QColor GraphColors::loss(int step) {
  switch (step) {
    case 0: return line();
    case 1: return QColor(0x00, 0x96, 0x88);
    case 2: return QColor(0xe8, 0x8a, 0x00);
    case 3: return QColor(0xc8, 0x28, 0xa0);
    default: return lost();
  }
}

int lossStep(const history::GraphColumn& column) {
  if (column.lost() == 0) return 0;
  // Compared in whole probes, so 1 lost of 100 is exactly "up to 1 %".
  const std::uint64_t lost = column.lost(), sent = column.sent;
  if (lost * 100 <= sent) return 1;
  if (lost * 20 <= sent) return 2;
  if (lost * 5 <= sent) return 3;
  return 4;
}

HistoryGraph::HistoryGraph(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumSize(320, 160);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void HistoryGraph::setThresholds(const ping::LatencyThresholds& thresholds) {
  thresholds_ = thresholds;
  update();
}

void HistoryGraph::setRange(std::int64_t fromMs, std::int64_t toMs, std::vector<history::GraphColumn> columns,
                            std::vector<history::GraphColumn> gatewayColumns) {
  fromMs_ = fromMs;
  toMs_ = std::max(toMs, fromMs + 1);
  columns_ = std::move(columns);
  gatewayColumns_ = std::move(gatewayColumns);
  // A live window reads its range again every period: the probe under the
  // pointer stays named while it is still in the range.
  if (hovered_ && (hovered_->utcMs < fromMs_ || hovered_->utcMs >= toMs_)) hovered_.reset();
  update();
}

void HistoryGraph::setScale(std::optional<std::int32_t> p99Ms, std::optional<std::int32_t> maxMs) {
  p99Ms_ = p99Ms;
  maxMs_ = maxMs;
  update();
}

void HistoryGraph::setScaleToAll(bool all) {
  scaleToAll_ = all;
  update();
}

void HistoryGraph::setOutages(std::vector<history::Outage> outages) {
  outages_ = std::move(outages);
  update();
}

int HistoryGraph::xOf(std::int64_t utcMs) const {
  const QRect plot = plotArea();
  return plot.left() + static_cast<int>(static_cast<double>(utcMs - fromMs_) * plot.width() /
                                        static_cast<double>(toMs_ - fromMs_));
}

QRect HistoryGraph::plotArea() const {
  return QRect(kLeftMargin, kTopMargin + kLossStrip, std::max(1, width() - kLeftMargin - kRightMargin),
               std::max(1, height() - kTopMargin - kLossStrip - kBottomMargin));
}

QRect HistoryGraph::lossStrip() const {
  const QRect plot = plotArea();
  return QRect(plot.left(), kTopMargin, plot.width(), kLossStrip - 2);
}

std::int64_t HistoryGraph::timeAt(int x) const {
  const QRect plot = plotArea();
  const double share = (x - plot.left() + 0.5) / plot.width();
  return fromMs_ + static_cast<std::int64_t>(std::clamp(share, 0.0, 1.0) * static_cast<double>(toMs_ - fromMs_));
}

void HistoryGraph::setOverlay(std::vector<GraphSeries> series) {
  overlay_ = std::move(series);
  update();
}

QColor GraphColors::target(std::size_t n) {
  static const QColor kColors[] = {line(),          QColor(0xd9, 0x5f, 0x02), QColor(0x1b, 0x9e, 0x77),
                                   QColor(0xe7, 0x29, 0x8a), QColor(0x66, 0x66, 0x66), QColor(0xa6, 0x76, 0x1d),
                                   QColor(0x75, 0x70, 0xb3), QColor(0x00, 0x8b, 0x8b)};
  return kColors[n % std::size(kColors)];
}

double HistoryGraph::topMs() const {
  std::int32_t highest = 0;
  for (const auto* columns : {&columns_, &gatewayColumns_})
    for (const history::GraphColumn& c : *columns)
      if (c.received) highest = std::max(highest, c.maxMs);
  for (const GraphSeries& series : overlay_)
    for (const history::GraphColumn& c : series.columns)
      if (c.received) highest = std::max(highest, c.maxMs);
  // Scaled to all replies, the red band always shows a little, so a quiet
  // range still says where the limits are.
  const double floor = thresholds_.redFrom + (thresholds_.redFrom - thresholds_.greenBelow) / 2.0;
  if (scaleToAll_ || !p99Ms_) return roundUp(std::max<double>(maxMs_.value_or(highest), floor));
  // Otherwise the replies' 99th percentile with some room above: one spike
  // in a thousand probes, or the limits far above a 25 ms line, would
  // squeeze everything else into the bottom rows.
  return roundUp(std::max(*p99Ms_ * 1.2, 10.0));
}

int HistoryGraph::yOf(double ms, const QRect& plot) const {
  const double share = std::clamp(ms / topMs(), 0.0, 1.0);
  return plot.bottom() - static_cast<int>(std::lround(share * (plot.height() - 1)));
}

void HistoryGraph::drawSmoke(QPainter& painter, const QRect& plot) const {
  const int count = std::min(static_cast<int>(columns_.size()), plot.width());
  for (int i = 0; i < count; ++i) {
    const history::GraphColumn& c = columns_[static_cast<std::size_t>(i)];
    if (!c.received) continue;
    const int x = plot.left() + i;
    painter.fillRect(QRect(QPoint(x, yOf(c.p90Ms, plot)), QPoint(x, yOf(c.p10Ms, plot))), GraphColors::smokeOuter());
    painter.fillRect(QRect(QPoint(x, yOf(c.p75Ms, plot)), QPoint(x, yOf(c.p25Ms, plot))), GraphColors::smokeInner());
  }
}

void HistoryGraph::drawOutages(QPainter& painter, const QRect& plot, bool shortOnes) const {
  const QRect strip = lossStrip();
  const std::int64_t columnMs = (toMs_ - fromMs_) / std::max(plot.width(), 1);
  for (const history::Outage& o : outages_) {
    if (o.endUtcMs < fromMs_ || o.startUtcMs >= toMs_) continue;
    // Two pixels at least: fifteen minutes in a month is a third of one.
    const int left = std::max(plot.left(), xOf(o.startUtcMs));
    const int right = std::min(plot.right(), std::max(xOf(o.endUtcMs), left + 1));
    // A few seconds without replies in a column of an hour is a mark
    // along the top; a band as wide as a long outage's would say more
    // than happened.
    const bool isShort = o.lengthMs() * 4 < columnMs;
    if (isShort != shortOnes) continue;
    if (isShort)
      painter.fillRect(QRect(QPoint(left, strip.top()), QPoint(right, strip.bottom())), GraphColors::outage());
    else
      painter.fillRect(QRect(QPoint(left, plot.top()), QPoint(right, plot.bottom())), GraphColors::outage());
  }
}

void HistoryGraph::drawMedian(QPainter& painter, const QRect& plot, const std::vector<history::GraphColumn>& columns,
                              std::optional<QColor> color) const {
  std::optional<QPoint> previous;
  const int count = std::min(static_cast<int>(columns.size()), plot.width());
  for (int i = 0; i < count; ++i) {
    const history::GraphColumn& c = columns[static_cast<std::size_t>(i)];
    if (!c.received) continue;
    const QPoint here(plot.left() + i, yOf(c.p50Ms, plot));
    // Two pixels wide, so its colour (the loss share) reads at a glance.
    painter.setPen(QPen(color.value_or(GraphColors::loss(lossStep(c))), 2, Qt::SolidLine, Qt::SquareCap));
    if (previous && c.joinsPrevious)
      painter.drawLine(*previous, here);
    else
      painter.drawPoint(here);
    previous = here;
  }
}

void HistoryGraph::drawLegend(QPainter& painter) const {
  const QFontMetrics metrics(font());
  const int top = height() - kLegendHeight;
  int x = kLeftMargin;
  auto item = [&](const QColor& color, const QString& text, int swatchHeight) {
    painter.fillRect(QRect(x, top + (kLegendHeight - swatchHeight) / 2, 14, swatchHeight), color);
    x += 18;
    painter.setPen(palette().color(QPalette::WindowText));
    const int w = metrics.horizontalAdvance(text);
    painter.drawText(QRect(x, top, w + 2, kLegendHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
    x += w + 12;
  };
  if (!overlay_.empty()) {
    for (const GraphSeries& series : overlay_) item(series.color, series.name, 3);
    return;
  }
  item(GraphColors::loss(0), QStringLiteral("median, no loss"), 3);
  item(GraphColors::loss(1), QStringLiteral("≤1 %"), 3);
  item(GraphColors::loss(2), QStringLiteral("≤5 %"), 3);
  item(GraphColors::loss(3), QStringLiteral("≤20 %"), 3);
  item(GraphColors::loss(4), QStringLiteral("more lost"), 3);
  item(GraphColors::smokeInner(), QStringLiteral("p25–p75"), 10);
  item(GraphColors::smokeOuter(), QStringLiteral("p10–p90"), 10);
  item(GraphColors::outage(), QStringLiteral("outage"), 10);
}

void HistoryGraph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const QRect plot = plotArea();

  // The bands of the tray icon's colours.
  const int yGreen = yOf(thresholds_.greenBelow, plot);
  const int yRed = yOf(thresholds_.redFrom, plot);
  painter.fillRect(QRect(QPoint(plot.left(), yGreen), plot.bottomRight()), GraphColors::greenBand());
  painter.fillRect(QRect(QPoint(plot.left(), yRed), QPoint(plot.right(), yGreen - 1)), GraphColors::yellowBand());
  painter.fillRect(QRect(plot.topLeft(), QPoint(plot.right(), yRed - 1)), GraphColors::redBand());

  // Millisecond labels at a round step.
  const QFontMetrics metrics(font());
  painter.setPen(palette().color(QPalette::WindowText));
  const double scaleTop = topMs();
  const double step = roundUp(scaleTop / 5.0);
  for (double ms = 0; ms <= scaleTop + 0.5; ms += step) {
    const int y = yOf(ms, plot);
    painter.setPen(QColor(0, 0, 0, 40));
    painter.drawLine(plot.left(), y, plot.right(), y);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString text = QString::number(static_cast<long long>(ms)) + QStringLiteral(" ms");
    painter.drawText(QRect(0, y - metrics.height() / 2, kLeftMargin - 6, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, text);
  }

  // Time labels on round local times.
  const int maxTicks = std::max(1, plot.width() / kLabelSpacing);
  for (const AxisTick& tick : timeTicks(fromMs_, toMs_, maxTicks, utcOffsetMs_)) {
    const int x = plot.left() + static_cast<int>(static_cast<double>(tick.utcMs - fromMs_) * plot.width() /
                                                 static_cast<double>(toMs_ - fromMs_));
    painter.setPen(QColor(0, 0, 0, 40));
    painter.drawLine(x, plot.top(), x, plot.bottom());
    painter.setPen(palette().color(QPalette::WindowText));
    const QString label = QString::fromStdString(tick.label);
    const int w = metrics.horizontalAdvance(label);
    painter.drawText(QRect(x - w / 2, plot.bottom() + 4, w + 2, metrics.height()), Qt::AlignCenter, label);
  }

  drawSmoke(painter, plot);
  drawOutages(painter, plot, false);
  drawMedian(painter, plot, gatewayColumns_, GraphColors::gatewayLine());
  drawMedian(painter, plot, columns_, std::nullopt);
  for (const GraphSeries& series : overlay_) drawMedian(painter, plot, series.columns, series.color);

  // Replies above the scale: a mark at the top of their column.
  const double top = topMs();
  for (int i = 0; i < static_cast<int>(columns_.size()) && i < plot.width(); ++i) {
    const history::GraphColumn& c = columns_[static_cast<std::size_t>(i)];
    if (c.received && c.maxMs > top) painter.fillRect(QRect(plot.left() + i, plot.top(), 1, 3), GraphColors::spike());
  }

  // Lost probes: a mark above the plot in the colour of the column's loss
  // share, never a point at 0 ms.
  const QRect strip = lossStrip();
  for (int i = 0; i < static_cast<int>(columns_.size()) && i < plot.width(); ++i) {
    const history::GraphColumn& c = columns_[static_cast<std::size_t>(i)];
    if (c.lost() > 0) painter.fillRect(QRect(plot.left() + i, strip.top(), 1, strip.height()), GraphColors::loss(lossStep(c)));
  }
  drawOutages(painter, plot, true);
  drawLegend(painter);

  // The frame goes around the plot, never over its bottom row, where 0 ms
  // replies (loopback) are drawn.
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(plot.adjusted(-1, -1, 0, 0));

  if (hovered_) {
    const int x = plot.left() + static_cast<int>(static_cast<double>(hovered_->utcMs - fromMs_) * plot.width() /
                                                 static_cast<double>(toMs_ - fromMs_));
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    painter.drawLine(x, plot.top(), x, plot.bottom());
    const QString value = hovered_->received ? QString::number(hovered_->rttMs) + QStringLiteral(" ms")
                                             : QStringLiteral("lost");
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(plot.left(), 2, plot.width(), kTopMargin - 4), Qt::AlignRight | Qt::AlignVCenter,
                     timeText(hovered_->utcMs + utcOffsetMs_) + QStringLiteral("   ") + value);
  }
}

void HistoryGraph::hoverAt(int x) {
  const QRect plot = plotArea();
  if (!spanReader_ || x < plot.left() || x > plot.right()) {
    if (hovered_) {
      hovered_.reset();
      update();
    }
    return;
  }
  // The probes under the pointer's column and its neighbours: enough to
  // find the nearest at any range without holding the range's probes.
  const std::int64_t at = timeAt(x);
  const std::int64_t reach = std::max<std::int64_t>(2 * (toMs_ - fromMs_) / plot.width(), 5000);
  const std::vector<ProbePoint> near = spanReader_(at - reach, at + reach);
  hovered_ = nearestProbe(near, at);
  update();
}

void HistoryGraph::mouseMoveEvent(QMouseEvent* event) { hoverAt(event->position().toPoint().x()); }

void HistoryGraph::leaveEvent(QEvent*) {
  hovered_.reset();
  update();
}

void HistoryGraph::resizeEvent(QResizeEvent*) {
  if (static_cast<int>(columns_.size()) != plotArea().width()) emit columnsWanted(plotArea().width());
}

}  // namespace app
