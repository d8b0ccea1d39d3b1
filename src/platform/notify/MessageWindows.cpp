/*
 * Keeps window classes, window records and registered message names in one static Registry, and
 * delivers messages by calling a window's procedure directly. createWindowEx copies the class's
 * procedure into a new record and sends WM_CREATE; destroyWindow sends WM_DESTROY before dropping
 * the record. WidgetWindow adds records without a class lookup and as non-top-level, so broadcasts
 * skip them. getCursorPos answers the position set by ReportedCursorPos while one is active.
 */
#include "platform/notify/MessageWindows.h"

#include "core/Text.h"

#include <QCursor>

#include <map>
#include <vector>

namespace platform {
namespace {

struct WindowRecord {
  std::string className;
  std::string title;
  WindowProcedure procedure;
  LParam userData = 0;
  bool topLevel = true;
};

struct Registry {
  std::vector<WindowClass> classes;
  std::map<Hwnd, WindowRecord> windows;
  std::vector<std::string> messageNames;
  // newHandle adds 4 before returning, so the first handle is 0x00010014.
  Hwnd nextHandle = 0x00010010;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

Hwnd newHandle() {
  Registry& r = registry();
  // Handles are never reused while a window with that number exists, so a
  // stale handle can only ever name nothing.
  do {
    r.nextHandle += 4;
    // If the counter wraps past the 32-bit maximum it restarts at the floor, which is then handed
    // out when free.
    if (r.nextHandle < 0x00010010) r.nextHandle = 0x00010010;
  } while (r.windows.count(r.nextHandle) != 0);
  return r.nextHandle;
}

WindowRecord* find(Hwnd window) {
  auto it = registry().windows.find(window);
  return it == registry().windows.end() ? nullptr : &it->second;
}

const WindowClass* findClass(const std::string& name) {
  for (const WindowClass& c : registry().classes)
    if (core::equalsNoCase(c.className, name)) return &c;
  return nullptr;
}

}  // namespace

std::uintptr_t programInstance() { return 0x00400000; }

bool registerClass(const WindowClass& windowClass) {
  if (windowClass.className.empty() || findClass(windowClass.className)) return false;
  registry().classes.push_back(windowClass);
  return true;
}

bool unregisterClass(const std::string& className, std::uintptr_t /*instance*/) {
  auto& classes = registry().classes;
  for (auto it = classes.begin(); it != classes.end(); ++it) {
    if (!core::equalsNoCase(it->className, className)) continue;
    // A class cannot go while any window record, WidgetWindow ones included, still names it
    // (letter case ignored).
    for (const auto& [handle, window] : registry().windows)
      if (core::equalsNoCase(window.className, className)) return false;
    classes.erase(it);
    return true;
  }
  return false;
}

Hwnd createWindowEx(std::uint32_t /*exStyle*/, const std::string& className, const std::string& title,
                    std::uint32_t /*style*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, Hwnd parent,
                    std::uintptr_t /*menu*/, std::uintptr_t /*instance*/) {
  const WindowClass* windowClass = findClass(className);
  if (!windowClass) return 0;
  if (parent != 0 && !isWindow(parent)) return 0;
  const Hwnd handle = newHandle();
  // The record takes the class's own spelling of the name and a copy of its procedure, so
  // windowClassName returns the registered spelling.
  registry().windows[handle] = WindowRecord{windowClass->className, title, windowClass->procedure, 0, parent == 0};
  // Sent after the record exists, so the procedure can already set user data on the handle.
  sendMessage(handle, WM_CREATE, 0, 0);
  return handle;
}

bool destroyWindow(Hwnd window) {
  if (!find(window)) return false;
  sendMessage(window, WM_DESTROY, 0, 0);
  registry().windows.erase(window);
  return true;
}

bool isWindow(Hwnd window) { return find(window) != nullptr; }

std::string windowText(Hwnd window) {
  const WindowRecord* w = find(window);
  return w ? w->title : std::string();
}

std::string windowClassName(Hwnd window) {
  const WindowRecord* w = find(window);
  return w ? w->className : std::string();
}

LParam setWindowLong(Hwnd window, int index, LParam value) {
  WindowRecord* w = find(window);
  if (!w || index != GWL_USERDATA) return 0;
  const LParam previous = w->userData;
  w->userData = value;
  return previous;
}

LParam getWindowLong(Hwnd window, int index) {
  const WindowRecord* w = find(window);
  return (w && index == GWL_USERDATA) ? w->userData : 0;
}

LResult sendMessage(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam) {
  const WindowRecord* w = find(window);
  if (!w) return 0;
  // A copy, because the procedure may destroy the window (and its record)
  // while it runs.
  const WindowProcedure procedure = w->procedure;
  // Without a procedure the default handling applies, so WM_CLOSE still destroys the window.
  if (!procedure) return defWindowProc(window, message, wParam, lParam);
  return procedure(window, message, wParam, lParam);
}

LResult defWindowProc(Hwnd window, std::uint32_t message, WParam /*wParam*/, LParam /*lParam*/) {
  if (message == WM_CLOSE) destroyWindow(window);
  return 0;
}

void broadcastMessage(std::uint32_t message, WParam wParam, LParam lParam) {
  std::vector<Hwnd> receivers;
  for (const auto& [handle, window] : registry().windows)
    if (window.topLevel) receivers.push_back(handle);
  // Handles are collected first and rechecked, because a receiver may create or destroy windows
  // while the broadcast runs.
  for (Hwnd handle : receivers)
    if (isWindow(handle)) sendMessage(handle, message, wParam, lParam);
}

std::uint32_t registerWindowMessage(const std::string& name) {
  if (name.empty()) return 0;
  auto& names = registry().messageNames;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (core::equalsNoCase(names[i], name)) return static_cast<std::uint32_t>(0xC000 + i);
  if (names.size() >= 0x4000) return 0;
  names.push_back(name);
  return static_cast<std::uint32_t>(0xC000 + names.size() - 1);
}

bool changeWindowMessageFilter(std::uint32_t /*message*/, std::uint32_t /*action*/) { return true; }

namespace {
std::optional<QPoint>& reportedCursor() {
  static std::optional<QPoint> at;
  return at;
}
}  // namespace

bool getCursorPos(QPoint* position) {
  if (!position) return false;
  *position = reportedCursor().value_or(QCursor::pos());
  return true;
}

// The previous override is saved and restored by the destructor, so nested guards unwind in order.
ReportedCursorPos::ReportedCursorPos(QPoint at) : previous_(reportedCursor()) { reportedCursor() = at; }

ReportedCursorPos::~ReportedCursorPos() { reportedCursor() = previous_; }

WidgetWindow::WidgetWindow(const std::string& className, WindowProcedure procedure) {
  handle_ = newHandle();
  registry().windows[handle_] = WindowRecord{className, std::string(), std::move(procedure), 0, false};
}

// The record is dropped without sending WM_DESTROY.
WidgetWindow::~WidgetWindow() { registry().windows.erase(handle_); }

}  // namespace platform
