#include "app/history/HistoryGraph.h"

#include "app/history/TimeAxis.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace app {
namespace {

constexpr int kLeftMargin = 52;    // the millisecond labels
constexpr int kRightMargin = 12;
constexpr int kTopMargin = 22;     // the hover text
constexpr int kLossStrip = 8;      // the lost probes' marks above the plot
constexpr int kBottomMargin = 22;  // the time labels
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
  hovered_.reset();
  update();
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

double HistoryGraph::topMs() const {
  std::int32_t highest = 0;
  for (const auto* columns : {&columns_, &gatewayColumns_})
    for (const history::GraphColumn& c : *columns)
      if (c.received) highest = std::max(highest, c.maxMs);
  // The red band always shows a little, so a quiet range still says where
  // the limits are.
  const double floor = thresholds_.redFrom + (thresholds_.redFrom - thresholds_.greenBelow) / 2.0;
  return roundUp(std::max<double>(highest, floor));
}

int HistoryGraph::yOf(double ms, const QRect& plot) const {
  const double share = std::clamp(ms / topMs(), 0.0, 1.0);
  return plot.bottom() - static_cast<int>(std::lround(share * (plot.height() - 1)));
}

void HistoryGraph::drawLine(QPainter& painter, const QRect& plot, const std::vector<history::GraphColumn>& columns,
                            const QColor& color) const {
  painter.setPen(QPen(color, 1));
  std::optional<QPoint> previous;
  const int count = static_cast<int>(columns.size());
  for (int i = 0; i < count && i < plot.width(); ++i) {
    const history::GraphColumn& c = columns[static_cast<std::size_t>(i)];
    if (!c.received) continue;
    const int x = plot.left() + i;
    const int yMin = yOf(c.minMs, plot);
    const int yMax = yOf(c.maxMs, plot);
    if (previous && c.joinsPrevious) painter.drawLine(*previous, QPoint(x, yMin));
    // The spread of the replies within the column as one vertical stroke.
    painter.drawLine(QPoint(x, yMin), QPoint(x, yMax));
    previous = QPoint(x, yMin);
  }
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
  const double top = topMs();
  const double step = roundUp(top / 5.0);
  for (double ms = 0; ms <= top + 0.5; ms += step) {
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

  drawLine(painter, plot, gatewayColumns_, GraphColors::gatewayLine());
  drawLine(painter, plot, columns_, GraphColors::line());

  // Lost probes: a mark above the plot, never a point at 0 ms.
  const QRect strip = lossStrip();
  for (int i = 0; i < static_cast<int>(columns_.size()) && i < plot.width(); ++i)
    if (columns_[static_cast<std::size_t>(i)].lost() > 0)
      painter.fillRect(QRect(plot.left() + i, strip.top(), 1, strip.height()), GraphColors::lost());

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
