// The options page: the values Velmora has beyond the original program, each
// stored the moment it is valid (no Save button), with what is wrong shown
// next to a field that is not. It tells which values act at once and which
// at the next start; after each stored change it calls the program back so
// the live ones are applied.
#pragma once

#include "settings/qt/StoreFunctions.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace app {

class HistoryOptionsPage : public QWidget {
  Q_OBJECT
 public:
  HistoryOptionsPage(settings::ReadSettingFn readSetting, settings::WriteSettingFn writeSetting,
                     std::function<void()> settingsChanged, QWidget* parent = nullptr);

  // Fills the fields from the store again (what the page shows when opened).
  void reload();

 private:
  struct Field {
    QLineEdit* edit = nullptr;
    QLabel* error = nullptr;
  };
  Field addField(QFormLayout* form, const QString& objectName, const QString& label);
  QCheckBox* addFlag(QFormLayout* form, const QString& objectName, const QString& text);
  // Stores text under name when check passes; shows the check's message
  // otherwise. Unchanged text stores nothing.
  void commit(const Field& field, const QString& name, std::optional<QString> error);
  void commitThresholds();
  void commitFlag(const QString& name, bool on);
  void store(const QString& name, const QString& text);

  settings::ReadSettingFn readSetting_;
  settings::WriteSettingFn writeSetting_;
  std::function<void()> settingsChanged_;
  Field greenBelow_, redFrom_, probe_, historyDays_, metricsListen_;
  Field alertRed_, alertLoss_, alertGood_;
  QLabel* thresholdError_ = nullptr;
  QCheckBox* alerts_ = nullptr;
  QCheckBox* statisticsInTooltip_ = nullptr;
  QCheckBox* overlayGraph_ = nullptr;
};

}  // namespace app
