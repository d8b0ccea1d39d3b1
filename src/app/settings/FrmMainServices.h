// What the settings window reaches outside itself: the settings store, the
// start-up entry, the echo service, the dialog runner and the exit question.
// The program uses the system's; tests put in their own where a person or
// the network would be needed.
#pragma once

#include "platform/icmp/NetworkApi.h"
#include "settings/qt/StoreFunctions.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dialogs {
class DialogRunner;
}

namespace app {

// A set of values to store together, in order: (value name, text).
using SettingValues = std::vector<std::pair<QString, QString>>;

struct FrmMainServices {
  settings::ReadSettingFn readSetting;
  settings::WriteSettingFn writeSetting;
  // "Save Settings": stores all values in one write; returns "" when stored,
  // otherwise why the store refused (nothing was then stored). Empty: each
  // value goes through writeSetting.
  std::function<QString(const QString& appName, const SettingValues& values)> writeSettings;
  // Tells the user that saving failed. Empty: a warning message box.
  std::function<void(QWidget* owner, const QString& message)> reportSaveFailure;
  std::function<void()> addToStartup;
  std::function<void()> removeFromStartup;
  // nullptr: the system's echo service.
  platform::icmp::NetworkApi* network = nullptr;
  // nullptr: the runner installed for the whole program.
  std::shared_ptr<dialogs::DialogRunner> dialogRunner;
  // The exit question; true for Yes. Empty: a message box asks the user.
  std::function<bool(QWidget* owner)> askExit;
};

// The store under HKEY_CURRENT_USER, the start-up entry there, the system's
// echo service and message box.
FrmMainServices systemServices();

}  // namespace app
