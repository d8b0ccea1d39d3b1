/*
 * Builds and drives a window of tabs whose graph page reads a chosen time range from the history
 * store, opened read-only, and shows it as a graph, per-target figures, outages, statistics, probe
 * method and a lag verdict. Every read goes through reload(), which starts the zero-interval
 * readSoon_ timer, so several requests in one event-loop turn become one readRange() at the
 * graph's final width. readRange then arms live_, so the range, which ends at now, is read again.
 * With several targets checked, readRange draws them as an overlay; otherwise it draws one target
 * through showSummary. A damaged store is dropped and reported once per file inode, and the
 * window's place is kept in settings as twips.
 */
#include "app/history/HistoryWindow.h"

#include "dialogs/cCommonDialog.h"
#include "history/HistoryExport.h"
#include "history/HistoryWriter.h"
#include "history/ProbeSummaries.h"
#include "insight/LagVerdict.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPixmap>
#include <QScreen>
#include <QSignalBlocker>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace app {
namespace {

// An index into kHistoryRanges, not a span.
constexpr int kDefaultRange = 1;  // the last hour
// Used when no stored width of at least 200 pixels, or no stored height of at least 150 pixels,
// exists.
constexpr int kDefaultWidth = 760;
constexpr int kDefaultHeight = 460;
// Stored places are in twips, so a stored 11400 reads back as 760 pixels, and storePlace
// multiplies by the same factor.
constexpr int kTwipsPerPixel = 15;

// Yields nothing when no reader is set or when the trimmed text is not an integer; integer
// division truncates, so 29 twips become 1 pixel.
std::optional<int> storedTwips(const settings::ReadSettingFn& read, const char* name) {
  if (!read) return std::nullopt;
  bool ok = false;
  const int value = read(settings::kAppName, QString::fromLatin1(name)).trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return value / kTwipsPerPixel;
}

// One decimal plus the unit, e.g. 12.345 becomes "12.3 ms"; an absent figure shows as a dash.
QString ms(const std::optional<double>& value) {
  return value ? QString::number(*value, 'f', 1) + QStringLiteral(" ms") : QStringLiteral("-");
}

}  // namespace

// Two lines: the counts with loss to two decimals, then the round-trip figures through ms(), so a
// range without replies reads "min -, avg -" and so on.
QString statisticsText(const insight::ProbeStatistics& s) {
  return QStringLiteral("Sent %1, received %2, loss %3 %\nRound trip: min %4, avg %5, max %6, p95 %7, jitter %8")
      .arg(s.sent)
      .arg(s.received)
      .arg(QString::number(s.lossPercent, 'f', 2), ms(s.minMs), ms(s.avgMs), ms(s.maxMs), ms(s.p95Ms),
           ms(s.meanAbsoluteDiffMs));
}

// Gives exactly kTargetFigureColumns texts in the order of the table's headers; unlike ms(), the
// figures carry no unit because the column headers name it.
QStringList targetFigures(const std::string& target, const insight::ProbeStatistics& s) {
  const auto figure = [](const std::optional<double>& value) {
    return value ? QString::number(*value, 'f', 1) : QStringLiteral("-");
  };
  return {QString::fromStdString(target), QString::number(s.sent), QString::number(s.lossPercent, 'f', 2) + " %",
          figure(s.minMs),  figure(s.avgMs),  figure(s.maxMs), figure(s.p50Ms), figure(s.p95Ms),
          figure(s.meanAbsoluteDiffMs)};
}

namespace {

// Shifts the UTC time by the offset and then formats it with gmtime_r, so the text is local wall
// time without consulting the process time zone; the date is left out when withDate is false.
QString localTime(std::int64_t utcMs, std::int64_t offsetMs, bool withDate) {
  const std::time_t seconds = static_cast<std::time_t>(history::floorDiv(utcMs + offsetMs, 1000));
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[32];
  if (withDate)
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  else
    std::strftime(text, sizeof text, "%H:%M:%S", &tm);
  return QString::fromLatin1(text);
}

// Rounds to the nearest second and then picks a unit: 59499 ms gives "59 s", 59500 ms gives "1 min
// 0 s", and 3725000 ms gives "1 h 2 min".
QString lengthText(std::int64_t ms) {
  const std::int64_t seconds = (ms + 500) / 1000;
  if (seconds < 60) return QStringLiteral("%1 s").arg(seconds);
  if (seconds < 3600) return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
  return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds / 60 % 60);
}

// Only this many outages are spelled out; the rest are counted in a closing line.
constexpr std::size_t kOutagesListed = 5;

}  // namespace

// Walks the vector from its back, so the last entries are listed first; with 7 outages, 5 lines
// follow the header line and then "and 2 earlier".
QString outagesText(const std::vector<history::Outage>& outages, std::int64_t offsetMs) {
  if (outages.empty()) return QStringLiteral("Outages: none");
  QString text = QStringLiteral("Outages (no reply for %1 probes or more): %2").arg(history::kOutageProbes).arg(outages.size());
  std::size_t listed = 0;
  for (auto o = outages.rbegin(); o != outages.rend() && listed < kOutagesListed; ++o, ++listed) {
    // Compares the local day numbers of start and end (86400000 ms per day); the end shows its
    // date only when it falls on another local day.
    const bool sameDay = history::floorDiv(o->startUtcMs + offsetMs, 86400000) == history::floorDiv(o->endUtcMs + offsetMs, 86400000);
    text += QStringLiteral("\n  %1 to %2, %3, %4 lost%5")
                .arg(localTime(o->startUtcMs, offsetMs, true), localTime(o->endUtcMs, offsetMs, !sameDay),
                     lengthText(o->lengthMs()))
                .arg(o->lost)
                .arg(o->answered ? QString() : QStringLiteral(", no reply after it"));
  }
  if (outages.size() > listed) text += QStringLiteral("\n  and %1 earlier").arg(outages.size() - listed);
  return text;
}

// Words the method of the newest probe: exactly "icmp", then any method beginning with "tcp"
// (rfind at position 0 is a prefix test) together with the command that allows ping sockets, and
// anything else as stored.
QString methodText(const std::optional<history::ProbeRecord>& last) {
  if (!last) return QStringLiteral("Probe method: none recorded yet");
  if (last->method == "icmp") return QStringLiteral("Probe method: ICMP echo");
  if (last->method.rfind("tcp", 0) == 0)
    return QStringLiteral(
               "Probe method: TCP connect, because this user may open neither an ICMP ping socket nor a raw "
               "socket.\nTo allow ping sockets: %1")
        .arg(QString::fromLatin1(kPingSocketCommand));
  return QStringLiteral("Probe method: %1").arg(QString::fromStdString(last->method));
}

QString lagVerdictText(const insight::ProbeStatistics& target, const insight::ProbeStatistics& gateway,
                       const ping::LatencyThresholds& thresholds) {
  // Slow from where the tray turns yellow, as the running program judges.
  const std::int32_t slowFrom = thresholds.greenBelow;
  // The target is judged on its own figures, while the gateway's health is judged from both the
  // gateway's and the target's figures.
  const insight::Health targetHealth = insight::rangeHealth(target, slowFrom);
  const insight::Health gatewayHealth = insight::gatewayHealth(gateway, target, slowFrom);
  // A slow target with a gateway that was probed but whose health is unknown gets its own wording
  // here, before classifyLag sees the pair.
  if (targetHealth == insight::Health::SlowOrFailing && gatewayHealth == insight::Health::Unknown && gateway.sent > 0)
    return QStringLiteral("Where is the lag: unknown (the gateway answers no echo, though the target's replies pass "
                          "through it)");
  // Any verdict that returns nothing in the switch falls through to the "nowhere" text below.
  switch (insight::classifyLag(targetHealth, gatewayHealth)) {
    case insight::LagVerdict::LocalNetwork:
      return QStringLiteral("Where is the lag: in your local network (the gateway is slow or failing as well)");
    case insight::LagVerdict::BeyondYourNetwork:
      return QStringLiteral("Where is the lag: beyond your network (the gateway answers well)");
    case insight::LagVerdict::None: break;
  }
  return QStringLiteral("Where is the lag: nowhere, the target answers well");
}

// The page is built first because restorePlace and the timer lambdas below use graph_ and range_;
// no read happens here, as reload() does nothing while the window is hidden.
HistoryWindow::HistoryWindow(HistoryWindowSettings settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(std::move(settings)) {
  setObjectName(QStringLiteral("HistoryWindow"));
  setWindowTitle(QStringLiteral("History - Velmora"));
  auto* layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  buildGraphPage();
  restorePlace();
  // Moves and resizes come in bursts while the user drags; the place is
  // stored once the burst is over.
  storePlaceTimer_.setSingleShot(true);
  // 500 ms of quiet after the last move or resize must pass before storePlace runs.
  storePlaceTimer_.setInterval(500);
  connect(&storePlaceTimer_, &QTimer::timeout, this, &HistoryWindow::storePlace);
  readSoon_.setSingleShot(true);
  // A zero interval fires once control returns to the event loop, after the pending layout and
  // resize events.
  readSoon_.setInterval(0);
  connect(&readSoon_, &QTimer::timeout, this, [this] {
    // Reads at the plot's width in pixels as the column count, then arms live_; liveIntervalMs
    // needs the fromMs_ and toMs_ that readRange has just set, so this order matters.
    readRange(graph_->plotArea().width());
    live_.start(liveIntervalMs());
  });
  live_.setSingleShot(true);
  // live_ is single-shot and only rearmed by the next read, so a hidden window, where reload()
  // does nothing, stops polling.
  connect(&live_, &QTimer::timeout, this, [this] { reload(); });
  range_->setCurrentIndex(kDefaultRange);
  // Escape and Ctrl+W close it, as they close most auxiliary windows; the
  // window manager's close box does the same.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)})
    connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
  // The arrow keys switch the range as soon as the window opens.
  range_->setFocus();
  // This is connected after the default index is set, so construction triggers no read; later
  // changes go through reload().
  connect(range_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
  // The range is read when the window shows, at the width it is laid out
  // with: a month is read once, not once per size the window passes.
}

HistoryWindow::~HistoryWindow() = default;

// Creates every widget of the graph page; each widget pointer held in a member is filled here, and
// the other methods assume they are non-null.
void HistoryWindow::buildGraphPage() {
  auto* page = new QWidget(tabs_);
  auto* layout = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  range_ = new QComboBox(page);
  range_->setObjectName(QStringLiteral("HistoryRange"));
  for (const HistoryRange& r : kHistoryRanges) range_->addItem(QString::fromLatin1(r.name));
  export_ = new QPushButton(QStringLiteral("Export CSV…"), page);
  export_->setObjectName(QStringLiteral("ExportCsv"));
  connect(export_, &QPushButton::clicked, this, [this] { exportCsv(); });
  exportStatus_ = new QLabel(page);
  exportStatus_->setObjectName(QStringLiteral("ExportStatus"));
  scaleToAll_ = new QCheckBox(QStringLiteral("Scale to all replies"), page);
  scaleToAll_->setObjectName(QStringLiteral("ScaleToAll"));
  scaleToAll_->setToolTip(QStringLiteral("Off: the scale ends near the 99th percentile and rarer spikes are marks at the top"));
  top->addWidget(range_);
  top->addWidget(scaleToAll_);
  top->addStretch(1);
  top->addWidget(exportStatus_);
  top->addWidget(export_);
  layout->addLayout(top);
  graph_ = new HistoryGraph(page);
  graph_->setThresholds(settings_.thresholds);
  // The graph calls this for the raw probes of a span; it returns nothing until a store is open,
  // and it reads only hoverTarget_ when that is set, with round trips turned from microseconds
  // into milliseconds.
  graph_->setSpanReader([this](std::int64_t from, std::int64_t to) {
    std::vector<ProbePoint> points;
    if (store_)
      store_->readSpan(
          from, to,
          [&](std::int64_t t, bool received, std::int64_t rttUs) {
            points.push_back({t, received, static_cast<std::int32_t>(history::floorDiv(rttUs, 1000))});
          },
          history::SourceRole::Target, hoverTarget_);
    return points;
  });
  // Goes through reload() so that the graph's request merges with the other reads asked for in the
  // same turn.
  connect(graph_, &HistoryGraph::columnsWanted, this, [this] { reload(); });
  // Toggling the box only rescales the graph; no read follows.
  connect(scaleToAll_, &QCheckBox::toggled, graph_, &HistoryGraph::setScaleToAll);
  layout->addWidget(graph_, 1);
  // Several targets: the chooser beside their figures, under the graph.
  auto* targetsRow = new QHBoxLayout;
  targetList_ = new QListWidget(page);
  targetList_->setObjectName(QStringLiteral("HistoryTargets"));
  targetList_->setToolTip(QStringLiteral("The targets drawn: one alone, or several overlaid"));
  targetList_->setMaximumWidth(220);
  targetList_->setMaximumHeight(110);
  // Stays hidden until showTargets finds more than one recorded target.
  targetList_->setVisible(false);
  // Checking or unchecking a target reads the range again; showTargets blocks this signal while it
  // rebuilds the list.
  connect(targetList_, &QListWidget::itemChanged, this, [this] { reload(); });
  targetTable_ = new QTableWidget(0, kTargetFigureColumns, page);
  targetTable_->setObjectName(QStringLiteral("HistoryTargetFigures"));
  targetTable_->setHorizontalHeaderLabels({QStringLiteral("Target"), QStringLiteral("Sent"), QStringLiteral("Loss"),
                                           QStringLiteral("Min ms"), QStringLiteral("Avg ms"), QStringLiteral("Max ms"),
                                           QStringLiteral("p50 ms"), QStringLiteral("p95 ms"),
                                           QStringLiteral("Jitter ms")});
  targetTable_->verticalHeader()->setVisible(false);
  targetTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  targetTable_->setMaximumHeight(110);
  targetTable_->setVisible(false);
  targetsRow->addWidget(targetList_);
  targetsRow->addWidget(targetTable_, 1);
  layout->addLayout(targetsRow);
  outages_ = new QLabel(page);
  outages_->setObjectName(QStringLiteral("HistoryOutages"));
  outages_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(outages_);
  statistics_ = new QLabel(page);
  statistics_->setObjectName(QStringLiteral("HistoryStatistics"));
  statistics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  method_ = new QLabel(page);
  method_->setObjectName(QStringLiteral("ProbeMethod"));
  method_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  verdict_ = new QLabel(page);
  verdict_->setObjectName(QStringLiteral("LagVerdict"));
  verdict_->setVisible(false);
  layout->addWidget(statistics_);
  layout->addWidget(method_);
  layout->addWidget(verdict_);
  tabs_->addTab(page, QStringLiteral("Graph"));
}

void HistoryWindow::addPage(QWidget* page, const QString& title) {
  // A null page is ignored; a page that is added is reparented to the tab widget, which then owns
  // it.
  if (page) tabs_->addTab(page, title);
}

void HistoryWindow::setLagVerdict(const QString& verdict) {
  verdict_->setText(verdict);
  verdict_->setVisible(!verdict.isEmpty());
}

std::int64_t HistoryWindow::now() const {
  // A clock supplied in the settings wins; otherwise the system clock, in ms since the epoch.
  if (settings_.nowUtcMs) return settings_.nowUtcMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Choosing the index already shown emits no change signal, so the read is asked for directly.
void HistoryWindow::setRangeIndex(int index) {
  if (index == range_->currentIndex())
    reload();
  else
    range_->setCurrentIndex(index);
}

int HistoryWindow::rangeIndex() const { return range_->currentIndex(); }

// Opens lazily and keeps the store until damaged() lets go of it; the inode is recorded on each
// open, so damaged() can tell whether this file was reported already.
bool HistoryWindow::openStore() {
  if (store_) return true;
  // Read-only, so a missing file stays missing and the window never holds
  // the writer up.
  if (!std::filesystem::exists(settings_.historyPath)) return false;
  history::StoreResult result;
  storeInode_ = history::HistoryWriter::inodeOf(settings_.historyPath);
  store_ = history::HistoryStore::open(settings_.historyPath, history::HistoryStore::Mode::ReadOnly, result);
  // Only a damaged file is reported; any other failure just leaves store_ empty, so the next read
  // tries again.
  if (!store_ && result.problem == history::StoreProblem::Damaged) damaged();
  return store_ != nullptr;
}

void HistoryWindow::damaged() {
  // The next read opens the file afresh: the writer starts a new one.
  store_.reset();
  // No call is made for an unknown inode (0) or for the inode last reported; a file that is
  // replaced and then found damaged has a new inode and is reported again.
  if (storeInode_ == 0 || damageToldFor_ == storeInode_) return;
  damageToldFor_ = storeInode_;
  if (settings_.historyDamaged) settings_.historyDamaged(storeInode_);
}

void HistoryWindow::reload() {
  // Showing, laying out and resizing each ask for a read within one turn
  // of the event loop; they get one, at the width the graph ends up with.
  if (isVisible() && !readSoon_.isActive()) readSoon_.start();
}

// Example: the last hour over a 600-pixel plot is 6000 ms per column, so 6000; 30 days caps at
// 10000; 5 minutes is 500 ms per column, raised to the default 5000 ms period.
int HistoryWindow::liveIntervalMs() const {
  const std::int64_t period = std::max<std::int64_t>(settings_.periodMs, 1000);
  // A zero width counts as one column, which keeps the division defined.
  const std::int64_t columnMs = (toMs_ - fromMs_) / std::max(graph_->plotArea().width(), 1);
  return static_cast<int>(std::clamp<std::int64_t>(std::min<std::int64_t>(columnMs, 10000), period, 24LL * 3600 * 1000));
}

void HistoryWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shows that come from the window system are spontaneous and start no read; a show that the
  // program asks for does.
  if (!event->spontaneous()) reload();
}

void HistoryWindow::chooseRangeTimes() {
  // The clamp makes an empty combo box (index -1) or an out-of-range index still pick a span; the
  // range always ends at now().
  const int index = std::clamp(range_->currentIndex(), 0, static_cast<int>(std::size(kHistoryRanges)) - 1);
  toMs_ = now();
  fromMs_ = toMs_ - kHistoryRanges[index].spanMs;
}

// The range times and the UTC offset are set before anything is drawn, and the recorded targets
// are listed before chosenTargets() is consulted.
void HistoryWindow::readRange(int columns) {
  chooseRangeTimes();
  graph_->setUtcOffsetMs(static_cast<std::int64_t>(QDateTime::currentDateTime().offsetFromUtc()) * 1000);
  // Without a store the graph gets an empty range, and the expected path is shown.
  if (!openStore()) {
    graph_->setRange(fromMs_, toMs_, {});
    graph_->setOutages({});
    outages_->clear();
    statistics_->setText(QStringLiteral("No history recorded yet (%1).").arg(QString::fromStdString(settings_.historyPath)));
    method_->setText(methodText(std::nullopt));
    return;
  }
  history::RangeRequest request;
  request.fromMs = fromMs_;
  request.toMs = toMs_;
  request.columns = columns;
  // A missed tick or a slow timeout is not a gap; three periods with
  // nothing recorded are.
  request.gapMs = 3 * std::max<std::int64_t>(settings_.periodMs, 1000) + 1000;
  std::vector<std::string> recorded;
  store_->targets(history::SourceRole::Target, recorded);
  showTargets(recorded);
  // Reset on every read; it stays empty while only one target is recorded, so hover reads take any
  // target.
  hoverTarget_.reset();
  if (recorded.size() > 1) {
    showTargetFigures(recorded);
    const std::vector<std::string> chosen = chosenTargets();
    // When none or two or more are checked, the overlay is drawn; exactly one checked is drawn
    // like the single-target view, with hover reads limited to that target.
    if (chosen.size() != 1) {
      showOverlay(request, chosen);
      return;
    }
    hoverTarget_ = chosen.front();
  }
  // Clears any overlay left from an earlier read before the single view draws.
  graph_->setOverlay({});
  const history::RangeSummary summary = history::summarizeRange(*store_, request, hoverTarget_);
  showSummary(summary);
  // Damage found while summarizing is reported after the summary's error text has been shown.
  if (summary.result.problem == history::StoreProblem::Damaged) damaged();
}

void HistoryWindow::showTargets(const std::vector<std::string>& recorded) {
  const bool several = recorded.size() > 1;
  targetList_->setVisible(several);
  targetTable_->setVisible(several);
  // A list equal to the previous one leaves the widgets and the user's checks untouched.
  if (recorded == recorded_) return;
  // Targets recorded since the last read join the ones drawn; the user's
  // choice of the others stays.
  const QSignalBlocker quiet(targetList_);
  // A file started afresh (the old one was damaged) lists other targets.
  if (recorded.size() < recorded_.size() || !std::equal(recorded_.begin(), recorded_.end(), recorded.begin())) {
    targetList_->clear();
    recorded_.clear();
  }
  for (std::size_t i = recorded_.size(); i < recorded.size(); ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(recorded[i]), targetList_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    QPixmap swatch(12, 12);
    // The swatch colour comes from the target's index in the recorded order, the same index
    // showOverlay uses, so the list and the graph colours match.
    swatch.fill(GraphColors::target(i));
    item->setIcon(QIcon(swatch));
  }
  recorded_ = recorded;
}

std::vector<std::string> HistoryWindow::chosenTargets() const {
  std::vector<std::string> chosen;
  // List rows are paired with recorded_ by position, which holds because showTargets builds the
  // rows in that order; the loop stops at the shorter of the two.
  for (int i = 0; i < targetList_->count() && i < static_cast<int>(recorded_.size()); ++i)
    if (targetList_->item(i)->checkState() == Qt::Checked) chosen.push_back(recorded_[static_cast<std::size_t>(i)]);
  return chosen;
}

void HistoryWindow::showTargetFigures(const std::vector<std::string>& recorded) {
  targetTable_->setRowCount(static_cast<int>(recorded.size()));
  for (std::size_t row = 0; row < recorded.size(); ++row) {
    history::HistoryStore::Query query;
    // Only the start of the range is set on the query, together with the row's target.
    query.sinceUtcMs = fromMs_;
    query.target = recorded[row];
    insight::ProbeStatistics figures;
    store_->statistics(query, figures);
    const QStringList texts = targetFigures(recorded[row], figures);
    for (int column = 0; column < texts.size(); ++column) {
      auto* cell = new QTableWidgetItem(texts[column]);
      // Column 0 holds the name and stays left-aligned; the figures are right-aligned.
      if (column > 0) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      targetTable_->setItem(static_cast<int>(row), column, cell);
    }
  }
  targetTable_->resizeColumnsToContents();
}

// Each chosen target is summarized on its own; the first failed read stops the loop, and its
// result replaces the statistics text.
void HistoryWindow::showOverlay(const history::RangeRequest& request, const std::vector<std::string>& chosen) {
  std::vector<GraphSeries> series;
  std::optional<std::int32_t> p99, highest;
  history::StoreResult result;
  for (const std::string& target : chosen) {
    history::RangeSummary summary = history::summarizeRange(*store_, request, target);
    if (!summary.result) {
      result = summary.result;
      break;
    }
    // The scale takes the largest p99 and the largest maximum found across the series, so each
    // series fits on one shared scale.
    if (summary.p99Ms && (!p99 || *summary.p99Ms > *p99)) p99 = summary.p99Ms;
    if (summary.maxMs && (!highest || *summary.maxMs > *highest)) highest = summary.maxMs;
    // The colour index is the target's position in recorded_, matching the swatch in its list row.
    const auto n = static_cast<std::size_t>(std::find(recorded_.begin(), recorded_.end(), target) - recorded_.begin());
    series.push_back({QString::fromStdString(target), GraphColors::target(n), std::move(summary.columns)});
  }
  // The range is set with no single-target columns, so only the overlay series are drawn; outages
  // and the verdict are not shown for an overlay.
  graph_->setRange(fromMs_, toMs_, {});
  graph_->setOverlay(std::move(series));
  graph_->setScale(p99, highest);
  graph_->setOutages({});
  outages_->clear();
  setLagVerdict(QString());
  if (!result) {
    statistics_->setText(QStringLiteral("The history could not be read: %1 (%2)")
                             .arg(QString::fromLatin1(history::problemName(result.problem)),
                                  QString::fromStdString(result.message)));
    if (result.problem == history::StoreProblem::Damaged) damaged();
    return;
  }
  statistics_->setText(chosen.empty() ? QStringLiteral("No target chosen.")
                                      : QStringLiteral("%1 targets overlaid; each one's figures are in the table.")
                                            .arg(chosen.size()));
  method_->setText(methodText(store_->lastRecord()));
}

void HistoryWindow::showSummary(const history::RangeSummary& summary) {
  graph_->setRange(fromMs_, toMs_, summary.columns, summary.gatewayColumns);
  graph_->setScale(summary.p99Ms, summary.maxMs);
  graph_->setOutages(summary.outages);
  // A failed read empties the outage text, while the graph still gets whatever columns and outages
  // the summary holds.
  outages_->setText(summary.result ? outagesText(summary.outages, graph_->utcOffsetMs()) : QString());
  if (!summary.result) {
    statistics_->setText(QStringLiteral("The history could not be read: %1 (%2)")
                             .arg(QString::fromLatin1(history::problemName(summary.result.problem)),
                                  QString::fromStdString(summary.result.message)));
  } else {
    statistics_->setText(statisticsText(summary.statistics));
  }
  method_->setText(methodText(summary.last));
  // The verdict needs the gateway probed beside the target in the range.
  setLagVerdict(summary.result && summary.gatewayStatistics.sent > 0
                    ? lagVerdictText(summary.statistics, summary.gatewayStatistics, settings_.thresholds)
                    : QString());
}

// Runs the save dialog through the runner from the settings; an empty file name leaves the status
// label as it was.
bool HistoryWindow::exportCsv() {
  dialogs::cCommonDialog dialog(settings_.dialogRunner);
  dialog.setDialogTitle("Export CSV");
  dialog.setFilter("CSV files (*.csv)|*.csv|All files (*)|*");
  dialog.setDefaultExt("csv");
  dialog.setFileName("velmora-history.csv");
  dialog.ShowSave();
  if (dialog.FileName().empty()) return false;  // cancelled
  const bool written = exportCsvTo(dialog.FileName());
  // Said beside the button rather than in a message box: the window stays
  // usable, and the result stays visible.
  exportStatus_->setText(written ? QStringLiteral("Exported to %1").arg(QString::fromStdString(dialog.FileName()))
                                 : QStringLiteral("Not exported to %1: %2")
                                       .arg(QString::fromStdString(dialog.FileName()), exportError_));
  return written;
}

// Opens the store, creates a temporary file beside the target, writes the rows, flushes and
// fsyncs, closes, then renames over the target; any failure removes the temporary file and leaves
// its reason in exportError_.
bool HistoryWindow::exportCsvTo(const std::string& path) {
  exportError_.clear();
  if (!openStore()) {
    exportError_ = QStringLiteral("no history recorded yet");
    return false;
  }
  // Written beside the target and renamed over it once complete: a full
  // disk leaves an older export as it was.
  const std::string temporary = path + ".part-" + std::to_string(getpid());
  // The "x" flag makes fopen fail when the temporary file already exists, rather than truncating
  // it.
  std::FILE* file = std::fopen(temporary.c_str(), "wbx");
  if (!file) {
    exportError_ = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  // Not shown yet: the range as it would be drawn now.
  if (toMs_ == 0) chooseRangeTimes();
  history::HistoryStore::Query query;
  query.sinceUtcMs = fromMs_;
  const auto sink = [file](std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
  };
  // With several targets, the ones chosen; all of them (or the one there
  // is) as the window always wrote them.
  const std::vector<std::string> chosen = chosenTargets();
  // Example with three targets recorded: one checked puts that target in the query; two checked
  // passes the chosen list; all three checked, or a single recorded target, exports every row.
  const bool some = recorded_.size() > 1 && chosen.size() < recorded_.size();
  if (some && chosen.size() == 1) query.target = chosen.front();
  const history::ExportResult result =
      some && chosen.size() != 1 ? history::exportRows(*store_, query, history::ExportFormat::Csv, sink, chosen)
                                 : history::exportRows(*store_, query, history::ExportFormat::Csv, sink);
  bool ok = static_cast<bool>(result) && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  // errno is saved before fclose can change it; the message prefers the store's own text when the
  // export failed there, otherwise the saved errno, or the current one when the saved value is 0.
  const int error = errno;
  // fclose runs whatever happened before, so the file is closed on every path.
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    exportError_ = !result.store ? QString::fromStdString(result.store.message)
                                 : QString::fromLocal8Bit(std::strerror(error ? error : errno));
    std::remove(temporary.c_str());
  }
  return ok;
}

void HistoryWindow::restorePlace() {
  const std::optional<int> left = storedTwips(settings_.readSetting, kHistoryLeftValue);
  const std::optional<int> top = storedTwips(settings_.readSetting, kHistoryTopValue);
  const std::optional<int> width = storedTwips(settings_.readSetting, kHistoryWidthValue);
  const std::optional<int> height = storedTwips(settings_.readSetting, kHistoryHeightValue);
  // A stored width below 200 or a stored height below 150 pixels is ignored in favour of the
  // default.
  resize(width && *width >= 200 ? *width : kDefaultWidth, height && *height >= 150 ? *height : kDefaultHeight);
  // Without a primary screen, the place is centred on a 1024 × 768 area.
  QRect area(0, 0, 1024, 768);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  QPoint place = area.center() - QPoint(this->width() / 2, this->height() / 2);
  // A stored place is kept only while part of the window stays on screen.
  if (left && top && area.intersects(QRect(QPoint(*left, *top), size()).adjusted(40, 20, -40, -20)))
    place = QPoint(*left, *top);
  move(place);
  // Set only after the move, so storePlace writes nothing before the stored place has been
  // applied.
  placeRestored_ = true;
}

void HistoryWindow::storePlace() {
  if (!settings_.writeSetting || !placeRestored_) return;
  // Left and top come from the frame, including its decorations, while width and height are the
  // client size, matching how restorePlace passes them to move() and resize().
  const QRect frame = frameGeometry();
  auto write = [this](const char* name, int pixels) {
    settings_.writeSetting(settings::kAppName, QString::fromLatin1(name), QString::number(pixels * kTwipsPerPixel));
  };
  write(kHistoryLeftValue, frame.left());
  write(kHistoryTopValue, frame.top());
  write(kHistoryWidthValue, width());
  write(kHistoryHeightValue, height());
}

void HistoryWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Only moves of a visible window restart the timer, so the move and resize made during
  // construction store nothing.
  if (isVisible()) storePlaceTimer_.start();
}

void HistoryWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isVisible()) storePlaceTimer_.start();
}

void HistoryWindow::closeEvent(QCloseEvent* event) {
  // Stops the pending timer and stores at once, so a close within 500 ms of a drag still records
  // the final place.
  storePlaceTimer_.stop();
  storePlace();
  event->accept();
}

}  // namespace app
