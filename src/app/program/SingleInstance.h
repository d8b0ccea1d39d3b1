// One Velmora per user and display. A start that finds another instance
// running asks it to show its settings window, as the tray menu's
// "Settings" does, and ends with exit code 0 without making a second overlay
// or tray icon. Where the guard cannot be set up (no private folder, say),
// the program runs as before and says once on stderr why it is unguarded.
#pragma once

#include "platform/instance/InstanceChannel.h"

namespace app {

class FrmMain;

class SingleInstance {
 public:
  SingleInstance();

  // Whether another instance owns this user's display.
  bool anotherIsRunning() const { return channel_.role() == platform::InstanceChannel::Role::Later; }
  // Asks the running instance to show its settings window; the exit code
  // for this start (0 when it answered, 1 when it did not).
  int showSettingsOfRunningInstance();
  // The first instance: later starts show this settings window.
  void serve(FrmMain& frmMain);

 private:
  platform::InstanceChannel channel_;
};

}  // namespace app
