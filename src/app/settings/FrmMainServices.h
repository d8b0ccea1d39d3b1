// What the settings window reaches outside itself: the settings store, the
// start-up entry, the echo service, the dialog runner and the exit question.
// The program uses the system's; tests put in their own where a person or
// the network would be needed.
#pragma once

#include "overlay/SettingsWindowLink.h"
#include "platform/icmp/NetworkApi.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace dialogs {
class DialogRunner;
}

namespace app {

struct FrmMainServices {
  overlay::ReadSettingFn readSetting;
  overlay::WriteSettingFn writeSetting;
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
