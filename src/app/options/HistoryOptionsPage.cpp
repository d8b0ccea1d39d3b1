/*
 * Builds the options page as two forms: values that act at once, and values read at the next
 * start. Each text field pairs a line edit with a red label that shows its check's message. Check
 * boxes store their state the moment they are toggled. Every write goes through store, which calls
 * settingsChanged only after a real write, so the program reapplies live values once per change.
 * reload fills every field from the store and clears the messages, with the boxes' signals blocked
 * so that filling them stores nothing.
 */
#include "app/options/HistoryOptionsPage.h"

#include "app/options/OptionValues.h"
#include "insight/AlertMonitor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace app {
namespace {

// The text a flag is written as when its box is toggled.
QString booleanText(bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); }

// The text a stored value falls back to, shown in place of stored text that is missing or fails
// its check.
QString defaultText(const settings::StoredValue& value) { return QString::fromUtf8(value.defaultText); }

}  // namespace

HistoryOptionsPage::HistoryOptionsPage(settings::ReadSettingFn readSetting, settings::WriteSettingFn writeSetting,
                                       std::function<void()> settingsChanged, QWidget* parent)
    : QWidget(parent),
      readSetting_(std::move(readSetting)),
      writeSetting_(std::move(writeSetting)),
      settingsChanged_(std::move(settingsChanged)) {
  setObjectName(QStringLiteral("HistoryOptionsPage"));
  auto* page = new QVBoxLayout(this);

  auto* now = new QLabel(QStringLiteral("These take effect at once:"), this);
  page->addWidget(now);
  auto* live = new QFormLayout;
  page->addLayout(live);
  // Each field's edit and message label are children of the page, so the page owns them; Field
  // only holds the two pointers.
  greenBelow_ = addField(live, QStringLiteral("GreenBelow"), QStringLiteral("Green below (ms)"));
  redFrom_ = addField(live, QStringLiteral("RedFrom"), QStringLiteral("Red from (ms)"));
  thresholdError_ = new QLabel(this);
  thresholdError_->setObjectName(QStringLiteral("ThresholdsError"));
  // The pair's message gets a row of its own, because a misordered pair concerns both fields
  // rather than either one.
  live->addRow(QString(), thresholdError_);
  alerts_ = addFlag(live, QStringLiteral("Alerts"), QStringLiteral("Notify when the connection turns bad and when it recovers"));
  alertRed_ = addField(live, QStringLiteral("AlertRedProbes"), QStringLiteral("Bad after red probes in a row"));
  alertLoss_ = addField(live, QStringLiteral("AlertLossPercent"), QStringLiteral("or loss in the last minute over (%)"));
  alertGood_ = addField(live, QStringLiteral("AlertGoodProbes"), QStringLiteral("Recovered after good probes in a row"));
  statisticsInTooltip_ = addFlag(live, QStringLiteral("StatisticsInTooltip"),
                                 QStringLiteral("Loss, average and jitter of the last 100 probes in the tray tooltip"));
  overlayGraph_ = addFlag(live, QStringLiteral("OverlayGraph"), QStringLiteral("Last 60 probes as a graph under the overlay's text"));

  auto* later = new QLabel(QStringLiteral("These take effect at the next start of Velmora:"), this);
  page->addWidget(later);
  auto* next = new QFormLayout;
  page->addLayout(next);
  probe_ = addField(next, QStringLiteral("Probe"), QStringLiteral("Probe (auto, icmp, tcp:PORT)"));
  historyDays_ = addField(next, QStringLiteral("HistoryDays"), QStringLiteral("Keep history (days)"));
  metricsListen_ = addField(next, QStringLiteral("MetricsListen"), QStringLiteral("Metrics endpoint (empty: off)"));
  page->addStretch(1);

  connect(greenBelow_.edit, &QLineEdit::editingFinished, this, &HistoryOptionsPage::commitThresholds);
  connect(redFrom_.edit, &QLineEdit::editingFinished, this, &HistoryOptionsPage::commitThresholds);
  // Ties a field's editingFinished to commit with that field's check. The check is generic, so any
  // callable that takes the text and returns an optional message fits. The field is captured by
  // value, which copies only its two pointers.
  auto onFinished = [this](const Field& field, const QString& name, auto check) {
    connect(field.edit, &QLineEdit::editingFinished, this,
            [this, field, name, check] { commit(field, name, check(field.edit->text())); });
  };
  onFinished(probe_, option::Probe, probeMethodError);
  onFinished(historyDays_, option::HistoryDays, historyDaysError);
  onFinished(metricsListen_, option::MetricsListen, metricsListenError);
  // The red and good counts share alertProbesError, so both take the same range.
  onFinished(alertRed_, option::AlertRedProbes, alertProbesError);
  onFinished(alertLoss_, option::AlertLossPercent, alertLossPercentError);
  onFinished(alertGood_, option::AlertGoodProbes, alertProbesError);
  // Toggles are stored with no check, since a box can only be on or off.
  connect(alerts_, &QCheckBox::toggled, this, [this](bool on) { commitFlag(option::Alerts, on); });
  connect(statisticsInTooltip_, &QCheckBox::toggled, this,
          [this](bool on) { commitFlag(option::StatisticsInTooltip, on); });
  connect(overlayGraph_, &QCheckBox::toggled, this, [this](bool on) { commitFlag(option::OverlayGraph, on); });
  // Fills the fields after the connections exist. QLineEdit::setText does not emit
  // editingFinished, and the boxes are blocked inside reload, so the fill itself writes nothing.
  reload();
}

HistoryOptionsPage::Field HistoryOptionsPage::addField(QFormLayout* form, const QString& objectName,
                                                       const QString& label) {
  Field field;
  auto* row = new QHBoxLayout;
  field.edit = new QLineEdit(this);
  field.edit->setObjectName(objectName);
  field.error = new QLabel(this);
  field.error->setObjectName(objectName + QStringLiteral("Error"));
  field.error->setStyleSheet(QStringLiteral("color: #b00000"));
  row->addWidget(field.edit);
  // Stretch 1 gives the message label the row's spare width.
  row->addWidget(field.error, 1);
  form->addRow(label, row);
  return field;
}

// A flag takes a row with an empty label, so its text sits beside the box in the column of the
// fields.
QCheckBox* HistoryOptionsPage::addFlag(QFormLayout* form, const QString& objectName, const QString& text) {
  auto* box = new QCheckBox(text, this);
  box->setObjectName(objectName);
  form->addRow(QString(), box);
  return box;
}

void HistoryOptionsPage::reload() {
  // Raw stored text, or empty when there is no reader.
  auto read = [this](const QString& name) {
    return readSetting_ ? readSetting_(settings::kAppName, name) : QString();
  };
  // The page shows what the program uses: stored text that does not pass
  // its check shows as the value in force.
  const LiveOptions live = readLiveOptions(readSetting_);
  // Without the blockers, setChecked would emit toggled and store the shown state back, even when
  // that state came from a default.
  const QSignalBlocker b1(alerts_), b2(statisticsInTooltip_), b3(overlayGraph_);
  // The thresholds and alert numbers come from the parsed live options, so a stored pair that is
  // refused shows the pair in force.
  greenBelow_.edit->setText(QString::number(live.thresholds.greenBelow));
  redFrom_.edit->setText(QString::number(live.thresholds.redFrom));
  alertRed_.edit->setText(QString::number(live.alerts.redProbes));
  alertLoss_.edit->setText(QString::number(live.alerts.lossPercent));
  alertGood_.edit->setText(QString::number(live.alerts.goodProbes));
  alerts_->setChecked(live.alerts.enabled);
  statisticsInTooltip_->setChecked(live.statisticsInTooltip);
  overlayGraph_->setChecked(live.overlayGraph);
  const QString probe = read(option::Probe).trimmed();
  // A probe method that is empty or refused by probeMethodError shows the value's default text
  // instead. For example, a stored "tcp:0" (port outside 1 to 65535) shows the default.
  probe_.edit->setText(probe.isEmpty() || probeMethodError(probe) ? defaultText(settings::value::Probe) : probe);
  const QString days = read(option::HistoryDays);
  // Days that fail their check show the default; otherwise the stored text is shown trimmed.
  historyDays_.edit->setText(historyDaysError(days) ? defaultText(settings::value::HistoryDays) : days.trimmed());
  // The endpoint is shown as stored, with no check; empty means off.
  metricsListen_.edit->setText(read(option::MetricsListen).trimmed());
  // Every message is cleared, because the fields now hold stored or default text rather than text
  // the user typed.
  for (const Field* f : {&greenBelow_, &redFrom_, &probe_, &historyDays_, &metricsListen_, &alertRed_, &alertLoss_, &alertGood_})
    f->error->clear();
  thresholdError_->clear();
}

// Without a writer nothing is stored. With a reader, text equal to the stored text is not written
// and raises no settingsChanged, so leaving a field unchanged does not make the program reapply
// its options.
void HistoryOptionsPage::store(const QString& name, const QString& text) {
  if (!writeSetting_) return;
  if (readSetting_ && readSetting_(settings::kAppName, name) == text) return;
  writeSetting_(settings::kAppName, name, text);
  if (settingsChanged_) settingsChanged_();
}

void HistoryOptionsPage::commit(const Field& field, const QString& name, std::optional<QString> error) {
  // On a failed check the stored value stays and the typed text stays in the field, next to the
  // message with ": not saved" added.
  if (error) {
    field.error->setText(*error + QStringLiteral(": not saved"));
    return;
  }
  field.error->clear();
  store(name, field.edit->text().trimmed());
}

// Runs when either threshold field finishes editing, and checks both as a pair. For example, green
// 300 with red 200 fails with "green must be below red", and neither value is stored.
void HistoryOptionsPage::commitThresholds() {
  const QString green = greenBelow_.edit->text().trimmed();
  const QString red = redFrom_.edit->text().trimmed();
  if (const auto error = thresholdPairError(green, red)) {
    thresholdError_->setText(*error + QStringLiteral(": not saved"));
    return;
  }
  thresholdError_->clear();
  // Both go together: the program reads a pair that is not in order as the
  // defaults, so a store holding only one new half could show other colours
  // than the page.
  store(option::GreenBelow, green);
  store(option::RedFrom, red);
}

// Flags are stored as the words True or False.
void HistoryOptionsPage::commitFlag(const QString& name, bool on) { store(name, booleanText(on)); }

}  // namespace app
