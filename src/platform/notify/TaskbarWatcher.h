// The shell's "TaskbarCreated" broadcast: whenever a tray host appears (at
// first or after a restart), every top-level hidden window receives the
// registered "TaskbarCreated" message, so icons can be added again.
//  - X11: a tray host announces itself with the MANAGER client message for
//    the _NET_SYSTEM_TRAY_S<screen> selection on the root window.
//  - D-Bus: the org.kde.StatusNotifierWatcher name gains an owner.
#pragma once

namespace platform {

// Starts listening (once per process; later calls do nothing). Needs a
// QGuiApplication; without X11 or a session bus that part simply stays off.
void startTaskbarWatcher();

// Sends "TaskbarCreated" to every top-level window now.
void broadcastTaskbarCreated();

}  // namespace platform
