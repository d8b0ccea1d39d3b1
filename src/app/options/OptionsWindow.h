// The options window: Velmora's values beyond the original program, on a
// page for the further targets and the page the history window shows as
// well. Reached from the tray menu's "Options".
#pragma once

#include "app/options/HistoryOptionsPage.h"
#include "app/options/TargetListPage.h"

#include <QWidget>

class QTabWidget;

namespace app {

class OptionsWindow : public QWidget {
  Q_OBJECT
 public:
  // listChanged: the further targets' list was stored; settingsChanged: a
  // value that acts at once was.
  OptionsWindow(settings::ReadSettingFn readSetting, settings::WriteSettingFn writeSetting,
                WriteSettingsFn writeSettings, std::function<void()> listChanged,
                std::function<void()> settingsChanged, QWidget* parent = nullptr);

  // Shows the window with what the store holds now, in front.
  void open();

  TargetListPage& targetsPage() { return *targets_; }
  HistoryOptionsPage& optionsPage() { return *options_; }

 private:
  QTabWidget* tabs_ = nullptr;
  TargetListPage* targets_ = nullptr;
  HistoryOptionsPage* options_ = nullptr;
};

}  // namespace app
