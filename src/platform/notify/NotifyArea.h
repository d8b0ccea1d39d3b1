// The notification area as one service: add, modify and delete a notify
// record. The program's code reaches it only through shellNotifyIcon; tests
// install a recording area in its place.
#pragma once

#include "platform/notify/MessageWindows.h"
#include "platform/notify/NotifyIconData.h"

#include <QRect>

class QMenu;

#include <memory>

namespace platform {

class NotifyArea {
 public:
  virtual ~NotifyArea() = default;
  // operation is NIM_ADD, NIM_MODIFY or NIM_DELETE; true on success.
  virtual bool notify(std::uint32_t operation, const NotifyIconData& data) = 0;
  // Where the icon (hWnd, uID) is on the screen; false when it is not shown.
  virtual bool iconRect(Hwnd window, std::uint32_t id, QRect* rect) const = 0;
  // False while an icon is shown on a host that never reports the pointer
  // resting on it (a StatusNotifierItem host): a tooltip that the program
  // fills in on hover must then be refreshed by the program itself.
  virtual bool reportsHover() const { return true; }
  // The menu the icon (hWnd, uID) offers to hosts that show a menu of
  // their own instead of asking the program to pop one up; set before the
  // add so the host finds it when it first looks. Hosts that report clicks
  // need none.
  virtual void setMenu(Hwnd /*window*/, std::uint32_t /*id*/, QMenu* /*menu*/) {}
};

// Installs the area every later call goes to and returns the one it
// replaces. An empty pointer brings back the system tray area.
std::shared_ptr<NotifyArea> setNotifyArea(std::shared_ptr<NotifyArea> area);

// Sends the record to the notify area; non-zero on success. Without an
// installed area the system tray area is created on first use (it needs a
// QApplication).
int shellNotifyIcon(std::uint32_t operation, const NotifyIconData* data);
// Names the menu of the icon (window, id), shown or still to be added.
void shellNotifyIconSetMenu(Hwnd window, std::uint32_t id, QMenu* menu);
// The screen rectangle of a shown icon.
bool shellNotifyIconGetRect(Hwnd window, std::uint32_t id, QRect* rect);
// Whether the hosts of the shown icons report hover (see NotifyArea).
// True while no area has been made, so asking never creates one.
bool notifyAreaReportsHover();

}  // namespace platform
