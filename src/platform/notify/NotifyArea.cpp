/*
 * Keeps one process-wide notify area in a function-local static; area() creates the system tray
 * area lazily when none is installed, and each free function forwards to it.
 */
#include "platform/notify/NotifyArea.h"

#include "platform/notify/SystemTrayNotifyArea.h"

namespace platform {
namespace {

std::shared_ptr<NotifyArea>& current() {
  static std::shared_ptr<NotifyArea> area;
  return area;
}

NotifyArea& area() {
  if (!current()) current() = std::make_shared<SystemTrayNotifyArea>();
  return *current();
}

}  // namespace

std::shared_ptr<NotifyArea> setNotifyArea(std::shared_ptr<NotifyArea> area) {
  std::shared_ptr<NotifyArea> previous = std::move(current());
  current() = std::move(area);
  return previous;
}

int shellNotifyIcon(std::uint32_t operation, const NotifyIconData* data) {
  if (!data) return 0;
  // Keep the area alive for the call even if a receiver replaces it.
  NotifyArea& target = area();
  // A second owner taken before the call, so the area outlives notify even if setNotifyArea runs
  // meanwhile.
  std::shared_ptr<NotifyArea> keep = current();
  return target.notify(operation, *data) ? 1 : 0;
}

void shellNotifyIconSetMenu(Hwnd window, std::uint32_t id, QMenu* menu) {
  NotifyArea& target = area();
  std::shared_ptr<NotifyArea> keep = current();
  target.setMenu(window, id, menu);
}

bool shellNotifyIconGetRect(Hwnd window, std::uint32_t id, QRect* rect) {
  return rect && area().iconRect(window, id, rect);
}

// Reads current() directly, never area().
bool notifyAreaReportsHover() { return !current() || current()->reportsHover(); }

}  // namespace platform
