// The further targets' page of the options window: the list (add, remove,
// move up and down; each target with its method and an optional label) and
// how the overlay and the tray show them. As on the other options page,
// there is no Save button: the list is stored whenever an edit leaves it
// valid, and the program takes it up at once.
#pragma once

#include "app/targets/TargetListStore.h"
#include "settings/qt/StoreFunctions.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace app {

class TargetListPage : public QWidget {
  Q_OBJECT
 public:
  TargetListPage(settings::ReadSettingFn readSetting, settings::WriteSettingFn writeSetting,
                 WriteSettingsFn writeSettings, std::function<void()> listChanged,
                 std::function<void()> settingsChanged, QWidget* parent = nullptr);

  // Fills the page from the store again.
  void reload();

  // The table's columns.
  enum Column { TargetColumn = 0, MethodColumn = 1, LabelColumn = 2 };
  QTableWidget& table() { return *table_; }
  void addTarget();
  void removeTarget();
  void moveTarget(int by);

 private:
  // Stores the table when every row reads; shows what does not otherwise.
  void commitList();
  void commitValue(const QString& name, const QString& text);
  void addRow(const settings::FurtherTarget& entry);

  settings::ReadSettingFn readSetting_;
  settings::WriteSettingFn writeSetting_;
  WriteSettingsFn writeSettings_;
  std::function<void()> listChanged_;
  std::function<void()> settingsChanged_;
  QTableWidget* table_ = nullptr;
  QLabel* listError_ = nullptr;
  QLineEdit* rows_ = nullptr;
  QLabel* rowsError_ = nullptr;
  QComboBox* rowColours_ = nullptr;
  QComboBox* trayFollows_ = nullptr;
  bool filling_ = false;
};

}  // namespace app
