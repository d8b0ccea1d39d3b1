// Windows as message targets: the hidden windows the tray engine creates and
// the windows that stand for widgets (the tray hook), each with a handle, a
// class, a title, a user-data slot and a window procedure. This is the part
// of the window manager the notification area needs: classes, hidden
// windows, sending and broadcasting messages, registered message numbers.
// Everything runs on the user-interface thread.
#pragma once

#include <QPoint>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

using Hwnd = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;
using WindowProcedure = std::function<LResult(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam)>;

inline constexpr std::uint32_t WM_CREATE = 0x0001;
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_USERCHANGED = 0x0054;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr std::uint32_t WM_USER = 0x0400;

// Mouse-key state bits of a mouse message's wParam.
inline constexpr WParam MK_LBUTTON = 0x01;
inline constexpr WParam MK_RBUTTON = 0x02;
inline constexpr WParam MK_SHIFT = 0x04;
inline constexpr WParam MK_CONTROL = 0x08;
inline constexpr WParam MK_MBUTTON = 0x10;

// The user-data slot. It holds a pointer-sized value here (the 64-bit form
// of the slot), so an object pointer fits whole.
inline constexpr int GWL_USERDATA = -21;

inline constexpr std::uint32_t MSGFLT_ADD = 1;

struct WindowClass {
  std::uint32_t style = 0;
  WindowProcedure procedure;
  std::uintptr_t instance = 0;
  std::string className;
};

// The program's instance handle.
std::uintptr_t programInstance();

// False when a class of that name (letter case ignored) is registered already.
bool registerClass(const WindowClass& windowClass);
// False when no such class is registered or a window of it still exists.
bool unregisterClass(const std::string& className, std::uintptr_t instance);

// Creates a hidden window of a registered class (0 when the class is
// unknown) and sends it WM_CREATE. Windows without a parent are top-level
// and hear broadcasts.
Hwnd createWindowEx(std::uint32_t exStyle, const std::string& className, const std::string& title,
                    std::uint32_t style, int x, int y, int width, int height, Hwnd parent, std::uintptr_t menu,
                    std::uintptr_t instance);
// Sends WM_DESTROY, then forgets the window. False for an unknown handle.
bool destroyWindow(Hwnd window);
bool isWindow(Hwnd window);
std::string windowText(Hwnd window);
std::string windowClassName(Hwnd window);

// Returns the previous value; 0 for an unknown handle or index.
LParam setWindowLong(Hwnd window, int index, LParam value);
LParam getWindowLong(Hwnd window, int index);

// Calls the window's procedure at once; 0 for an unknown handle. A
// procedure may destroy its own window while it runs.
LResult sendMessage(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam);
// The default handling: WM_CLOSE destroys the window; everything else gives 0.
LResult defWindowProc(Hwnd window, std::uint32_t message, WParam wParam, LParam lParam);
// Sends the message to every top-level window that exists when the
// broadcast starts (windows created by a receiver do not get it).
void broadcastMessage(std::uint32_t message, WParam wParam, LParam lParam);

// A process-wide number for a message name, from 0xC000 up; the same name
// (letter case ignored) always gives the same number. 0 for an empty name.
std::uint32_t registerWindowMessage(const std::string& name);
// Messages are never filtered here, so allowing one always succeeds.
bool changeWindowMessageFilter(std::uint32_t message, std::uint32_t action);

// The mouse cursor's position in screen pixels.
bool getCursorPos(QPoint* position);

// For as long as it lives, getCursorPos answers the given place: a tray
// host that reports a click by request says where the click was, and the
// X pointer may be elsewhere (under XWayland it may never have moved).
class ReportedCursorPos {
 public:
  explicit ReportedCursorPos(QPoint at);
  ~ReportedCursorPos();
  ReportedCursorPos(const ReportedCursorPos&) = delete;
  ReportedCursorPos& operator=(const ReportedCursorPos&) = delete;

 private:
  std::optional<QPoint> previous_;
};

// A child window standing for a widget (a picture box, say): it has a
// handle for as long as this object lives, and its procedure receives what
// is sent to that handle. It never hears broadcasts.
class WidgetWindow {
 public:
  WidgetWindow(const std::string& className, WindowProcedure procedure);
  ~WidgetWindow();
  WidgetWindow(const WidgetWindow&) = delete;
  WidgetWindow& operator=(const WidgetWindow&) = delete;

  Hwnd handle() const { return handle_; }

 private:
  Hwnd handle_ = 0;
};

}  // namespace platform
