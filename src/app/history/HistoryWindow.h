// The history window: a normal top-level window of tabs whose first page
// draws the recorded probes of a chosen range with their statistics, tells
// which probe method is in use, and exports the range as CSV. It reads the
// history store only while it is open; its size and place are kept under
// values of their own, written when it moves or closes.
#pragma once

#include "app/history/HistoryGraph.h"
#include "history/HistoryRangeSummary.h"
#include "history/HistoryStore.h"
#include "ping/StatusTable.h"
#include "settings/qt/StoreFunctions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dialogs {
class DialogRunner;
}

namespace app {

struct HistoryWindowSettings {
  std::string historyPath = history::defaultHistoryPath();
  ping::LatencyThresholds thresholds;
  // The echo period: probes further apart than a few periods are not joined.
  std::int64_t periodMs = 5000;
  settings::ReadSettingFn readSetting;
  settings::WriteSettingFn writeSetting;
  // nullptr: the runner installed for the whole program.
  std::shared_ptr<dialogs::DialogRunner> dialogRunner;
  // The wall clock in milliseconds since 1970 UTC; empty: the system's.
  std::function<std::int64_t()> nowUtcMs;
  // Told the inode of the history file a read found damaged, once per file
  // (the program's writer sets it aside); empty: nobody is told.
  std::function<void(std::uint64_t inode)> historyDamaged;
};

// The ranges the window offers, in the order of its list.
struct HistoryRange {
  const char* name;
  std::int64_t spanMs;
};
inline constexpr HistoryRange kHistoryRanges[] = {
    {"Last 5 minutes", 5LL * 60 * 1000},        {"Last hour", 60LL * 60 * 1000},
    {"Last 24 hours", 24LL * 60 * 60 * 1000},   {"Last 7 days", 7LL * 24 * 60 * 60 * 1000},
    {"Last 30 days", 30LL * 24 * 60 * 60 * 1000}};

// The stored values of the window's place and size (twips, as the other
// places the program keeps).
inline const char* const kHistoryLeftValue = "History Window Left";
inline const char* const kHistoryTopValue = "History Window Top";
inline const char* const kHistoryWidthValue = "History Window Width";
inline const char* const kHistoryHeightValue = "History Window Height";

// The command that opens ICMP ping sockets to every group.
inline const char* const kPingSocketCommand = "sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"";

class HistoryWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HistoryWindow(HistoryWindowSettings settings, QWidget* parent = nullptr);
  ~HistoryWindow() override;

  // Another page beside the graph's, owned by the window from here on.
  void addPage(QWidget* page, const QString& title);

  // Chooses one of kHistoryRanges and reads it.
  void setRangeIndex(int index);
  int rangeIndex() const;
  // Reads the chosen range again up to now, at the next turn of the event
  // loop (once shown; showing reads it).
  void reload();

  // "Export CSV…": asks for a file through the save dialog and writes the
  // range there; false when cancelled or not written.
  bool exportCsv();
  // Writes the range as CSV to path, replacing it only once complete.
  bool exportCsvTo(const std::string& path);

  // The "where is the lag" verdict; empty hides it.
  void setLagVerdict(const QString& verdict);

  HistoryGraph& graph() { return *graph_; }
  QTabWidget& tabs() { return *tabs_; }
  const QLabel& statisticsLabel() const { return *statistics_; }
  const QLabel& methodLabel() const { return *method_; }
  const QLabel& verdictLabel() const { return *verdict_; }
  QComboBox& rangeList() { return *range_; }
  const QString& exportError() const { return exportError_; }
  const QLabel& exportStatus() const { return *exportStatus_; }
  const QLabel& outagesLabel() const { return *outages_; }
  QCheckBox& scaleToAllBox() { return *scaleToAll_; }
  // With more than one target recorded: which are drawn (one alone as the
  // one-target view, several overlaid), and every target's figures. Hidden
  // while one target is all there is.
  QListWidget& targetList() { return *targetList_; }
  const QTableWidget& targetTable() const { return *targetTable_; }
  // The targets checked in the list, in the order recorded.
  std::vector<std::string> chosenTargets() const;
  // The range ends now, so it is read again this often while the window
  // shows: once a period at most, and no more often than the graph can
  // move by a column (or every ten seconds, for the figures).
  int liveIntervalMs() const;
  // The start and end of the range read last.
  std::int64_t fromMs() const { return fromMs_; }
  std::int64_t toMs() const { return toMs_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildGraphPage();
  void restorePlace();
  void storePlace();
  bool openStore();
  void chooseRangeTimes();
  void readRange(int columns);
  void showSummary(const history::RangeSummary& summary);
  // Lists the targets recorded (new ones checked) and shows the chooser and
  // the table when there are several.
  void showTargets(const std::vector<std::string>& recorded);
  void showTargetFigures(const std::vector<std::string>& recorded);
  void showOverlay(const history::RangeRequest& request, const std::vector<std::string>& chosen);
  // A read found the file damaged: let go of it and say so.
  void damaged();
  std::int64_t now() const;

  HistoryWindowSettings settings_;
  std::unique_ptr<history::HistoryStore> store_;
  std::uint64_t storeInode_ = 0;
  std::uint64_t damageToldFor_ = 0;
  QTabWidget* tabs_ = nullptr;
  QComboBox* range_ = nullptr;
  QPushButton* export_ = nullptr;
  HistoryGraph* graph_ = nullptr;
  QLabel* statistics_ = nullptr;
  QLabel* method_ = nullptr;
  QLabel* verdict_ = nullptr;
  QLabel* exportStatus_ = nullptr;
  QLabel* outages_ = nullptr;
  QCheckBox* scaleToAll_ = nullptr;
  QListWidget* targetList_ = nullptr;
  QTableWidget* targetTable_ = nullptr;
  // The targets the last read found, in the order recorded.
  std::vector<std::string> recorded_;
  // The one target the pointer's probes are read for; none: any.
  std::optional<std::string> hoverTarget_;
  QTimer live_;
  QTimer storePlaceTimer_;
  QTimer readSoon_;
  QString exportError_;
  std::int64_t fromMs_ = 0;
  std::int64_t toMs_ = 0;
  bool placeRestored_ = false;
};

// Statistics as the window words them. The jitter of a range is the mean
// difference of successive replies over all of it; the RFC 3550 figure
// weighs the last few replies and belongs to the present (tooltip,
// metrics).
QString statisticsText(const insight::ProbeStatistics& s);
// A target's row of the figures table: target, sent, loss, min, avg, max,
// p50, p95 and jitter (the mean successive difference, as above).
QStringList targetFigures(const std::string& target, const insight::ProbeStatistics& s);
inline constexpr int kTargetFigureColumns = 9;
// The outages of a range, most recent first, at most a few, in local time
// (offsetMs from UTC).
QString outagesText(const std::vector<history::Outage>& outages, std::int64_t offsetMs);
// "Where is the lag" from the target's and the gateway's figures of a range.
QString lagVerdictText(const insight::ProbeStatistics& target, const insight::ProbeStatistics& gateway,
                       const ping::LatencyThresholds& thresholds);
// The probe method of the last probe, and for TCP why and how to allow ICMP.
QString methodText(const std::optional<history::ProbeRecord>& last);

}  // namespace app
