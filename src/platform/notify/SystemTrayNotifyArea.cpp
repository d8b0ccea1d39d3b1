#include "platform/notify/SystemTrayNotifyArea.h"

#include "platform/notify/IconHandles.h"
#include "platform/notify/TaskbarWatcher.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace platform {
namespace {

constexpr const char* kTrayWidgetClass = "QSystemTrayIconSys";

bool isTrayWidget(const QObject* object) { return object && object->inherits(kTrayWidgetClass); }

bool xembedTrayPresent() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (isTrayWidget(widget)) return true;
  return false;
}

void hideAndRelease(QSystemTrayIcon* icon) {
  // Later, not now: the icon may be in the middle of delivering an event.
  icon->hide();
  icon->deleteLater();
}

std::uint32_t mouseMessageFor(QEvent::Type type, Qt::MouseButton button) {
  std::uint32_t base = 0;
  switch (button) {
    case Qt::LeftButton: base = WM_LBUTTONDOWN; break;
    case Qt::RightButton: base = WM_RBUTTONDOWN; break;
    case Qt::MiddleButton: base = WM_MBUTTONDOWN; break;
    default: return 0;
  }
  switch (type) {
    case QEvent::MouseButtonPress: return base;
    case QEvent::MouseButtonRelease: return base + 1;
    case QEvent::MouseButtonDblClick: return base + 2;
    default: return 0;
  }
}

QSystemTrayIcon::MessageIcon balloonIcon(std::uint32_t infoFlags) {
  switch (infoFlags & 0x0F) {
    case NIIF_INFO: return QSystemTrayIcon::Information;
    case NIIF_WARNING: return QSystemTrayIcon::Warning;
    case NIIF_ERROR: return QSystemTrayIcon::Critical;
    default: return QSystemTrayIcon::NoIcon;
  }
}

// A host's place kept on the screens: a host may send one off every screen
// (or none, as 0,0).
QPoint onScreen(QPoint at) {
  if (!qGuiApp) return at;
  if (QGuiApplication::screenAt(at)) return at;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return at;
  const QRect area = primary->virtualGeometry();
  return QPoint(std::clamp(at.x(), area.left(), area.right()), std::clamp(at.y(), area.top(), area.bottom()));
}

}  // namespace

std::vector<std::uint32_t> mouseMessagesForRequest(StatusNotifierItem::Request request) {
  switch (request) {
    // A whole left double-click, in the order the shell reports one.
    case StatusNotifierItem::Request::Activate: return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    case StatusNotifierItem::Request::ContextMenu: return {WM_RBUTTONDOWN, WM_RBUTTONUP};
    case StatusNotifierItem::Request::SecondaryActivate: return {WM_MBUTTONDOWN, WM_MBUTTONUP};
  }
  return {};
}

std::vector<std::uint32_t> mouseMessagesForActivation(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    // Outside an XEmbed tray, Qt reports a StatusNotifierItem's Activate so.
    case QSystemTrayIcon::Trigger: return mouseMessagesForRequest(StatusNotifierItem::Request::Activate);
    case QSystemTrayIcon::DoubleClick: return {WM_LBUTTONDBLCLK};
    case QSystemTrayIcon::Context: return mouseMessagesForRequest(StatusNotifierItem::Request::ContextMenu);
    case QSystemTrayIcon::MiddleClick: return mouseMessagesForRequest(StatusNotifierItem::Request::SecondaryActivate);
    default: return {};
  }
}

SystemTrayNotifyArea::SystemTrayNotifyArea() {
  if (qApp) qApp->installEventFilter(this);
  // The shell's side of "TaskbarCreated": hidden windows hear it whenever a
  // tray host appears.
  startTaskbarWatcher();
}

SystemTrayNotifyArea::~SystemTrayNotifyArea() {
  if (qApp) qApp->removeEventFilter(this);
}

bool SystemTrayNotifyArea::notify(std::uint32_t operation, const NotifyIconData& data) {
  switch (operation) {
    case NIM_ADD: return add(data);
    case NIM_MODIFY: return modify(data);
    case NIM_DELETE: return remove(data);
    default: return false;
  }
}

bool SystemTrayNotifyArea::add(const NotifyIconData& data) {
  const Key key{data.hWnd, data.uID};
  if (data.hWnd == 0 || entries_.count(key) != 0) return false;
  if (statusNotifierHostPresent()) return addItem(data);
  // No tray host, no icon: the caller learns it from the failed add and
  // waits for "TaskbarCreated".
  if (!qApp || !QSystemTrayIcon::isSystemTrayAvailable()) return false;

  Entry& entry = entries_[key];
  entry.icon = {new QSystemTrayIcon, hideAndRelease};
  QObject::connect(entry.icon.get(), &QSystemTrayIcon::activated, this,
                   [this, key](QSystemTrayIcon::ActivationReason reason) { activated(key, reason); });
  apply(entry, data, true);
  entry.icon->show();
  if ((data.uFlags & NIF_INFO) != 0) apply(entry, data, false);
  return true;
}

bool SystemTrayNotifyArea::addItem(const NotifyIconData& data) {
  const Key key{data.hWnd, data.uID};
  if (auto parked = parked_.find(key); parked != parked_.end()) {
    std::unique_ptr<StatusNotifierItem> item = std::move(parked->second);
    parked_.erase(parked);
    if (!item->watcherOwner().isEmpty() && item->watcherOwner() == statusNotifierWatcherOwner()) {
      Entry& entry = entries_[key];
      entry.item = std::move(item);
      apply(entry, data, true);
      if ((data.uFlags & NIF_INFO) != 0) apply(entry, data, false);
      post(key, WM_MOUSEMOVE);
      return true;
    }
  }
  Entry& entry = entries_[key];
  entry.item = std::make_unique<StatusNotifierItem>([this, key](StatusNotifierItem::Request request, QPoint at) {
    for (std::uint32_t message : mouseMessagesForRequest(request)) post(key, message, at);
  });
  if (const auto menu = menus_.find(key); menu != menus_.end() && menu->second) entry.item->setMenu(menu->second);
  apply(entry, data, true);
  if (!entry.item->registerItem()) {
    // As with no tray at all: the caller waits for "TaskbarCreated".
    entries_.erase(key);
    return false;
  }
  if ((data.uFlags & NIF_INFO) != 0) apply(entry, data, false);
  // The host will never report the pointer resting on the icon; one
  // hover now lets the program fill in what it shows on hover.
  post(key, WM_MOUSEMOVE);
  return true;
}

bool SystemTrayNotifyArea::modify(const NotifyIconData& data) {
  auto it = entries_.find(Key{data.hWnd, data.uID});
  if (it == entries_.end()) return false;
  apply(it->second, data, false);
  return true;
}

bool SystemTrayNotifyArea::remove(const NotifyIconData& data) {
  const Key key{data.hWnd, data.uID};
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  // Kept only while an event loop runs that will come round to drop it;
  // otherwise it leaves the bus now.
  if (it->second.item && QThread::currentThread()->loopLevel() > 0) {
    parked_[key] = std::move(it->second.item);
    QTimer::singleShot(0, this, [this, key] { parked_.erase(key); });
  }
  entries_.erase(it);
  return true;
}

void SystemTrayNotifyArea::apply(Entry& entry, const NotifyIconData& data, bool adding) {
  NotifyIconData& kept = entry.record;
  if (adding) {
    kept.hWnd = data.hWnd;
    kept.uID = data.uID;
  }
  if (data.uFlags & NIF_MESSAGE) kept.uCallbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) {
    kept.hIcon = data.hIcon;
    Picture picture = pictureFromIconHandle(data.hIcon);
    // The program sends its tray picture after every ping, mostly the one
    // already shown; handing it on would repaint the XEmbed icon or make a
    // StatusNotifierItem host fetch the same pixels again.
    if (!entry.pictureSent || picture != entry.shownPicture) {
      const QIcon icon = picture ? picture->icon() : QIcon();
      if (entry.item) {
        entry.item->setIcon(icon);
      } else {
        entry.icon->setIcon(icon);
      }
      entry.shownPicture = std::move(picture);
      entry.pictureSent = true;
    }
  }
  if (data.uFlags & NIF_TIP) {
    kept.szTip = data.szTip;
    if (entry.item) {
      entry.item->setToolTip(textField(data.szTip));
    } else {
      entry.icon->setToolTip(textField(data.szTip));
    }
  }
  kept.uFlags |= data.uFlags & (NIF_MESSAGE | NIF_ICON | NIF_TIP);
  // The balloon goes out once the icon is visible; on add it is shown by
  // the caller after show().
  if ((data.uFlags & NIF_INFO) && !adding) {
    kept.szInfo = data.szInfo;
    kept.szInfoTitle = data.szInfoTitle;
    kept.uTimeout = data.uTimeout;
    kept.dwInfoFlags = data.dwInfoFlags;
    const QString text = textField(data.szInfo);
    if (entry.item) {
      entry.item->showMessage(textField(data.szInfoTitle), text, static_cast<int>(data.dwInfoFlags & 0x0F),
                              static_cast<int>(std::min<std::uint32_t>(data.uTimeout, 0x7FFFFFFF)));
      entry.balloonShown = !text.isEmpty();
    } else if (!text.isEmpty()) {
      entry.icon->showMessage(textField(data.szInfoTitle), text, balloonIcon(data.dwInfoFlags),
                              static_cast<int>(std::min<std::uint32_t>(data.uTimeout, 0x7FFFFFFF)));
      entry.balloonShown = true;
    } else if (entry.balloonShown) {
      // An empty balloon text takes the balloon down.
      entry.icon->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, 0);
      entry.balloonShown = false;
    }
  }
}

void SystemTrayNotifyArea::setMenu(Hwnd window, std::uint32_t id, QMenu* menu) {
  const Key key{window, id};
  menus_[key] = menu;
  // An XEmbed tray reports the right click; the program pops the menu up.
  if (auto it = entries_.find(key); it != entries_.end() && it->second.item) it->second.item->setMenu(menu);
}

bool SystemTrayNotifyArea::iconRect(Hwnd window, std::uint32_t id, QRect* rect) const {
  auto it = entries_.find(Key{window, id});
  // A StatusNotifierItem host does not say where it shows the icon.
  if (it == entries_.end() || !rect || !it->second.icon) return false;
  *rect = it->second.icon->geometry();
  return rect->isValid() && !rect->isEmpty();
}

bool SystemTrayNotifyArea::reportsHover() const {
  bool qtIconShown = false;
  for (const auto& [key, entry] : entries_) {
    if (entry.item) return false;
    if (entry.icon && entry.icon->isVisible()) qtIconShown = true;
  }
  // A Qt icon without an XEmbed tray widget is Qt's own D-Bus item.
  return !qtIconShown || xembedTrayPresent();
}

const SystemTrayNotifyArea::Key* SystemTrayNotifyArea::keyForTrayWidget(QObject* object) const {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  // Qt keeps one tray widget per icon; its place on the screen names the icon.
  const QRect place(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  const Key* only = nullptr;
  int shown = 0;
  for (const auto& [key, entry] : entries_) {
    if (!entry.icon || !entry.icon->isVisible()) continue;
    ++shown;
    only = &key;
    if (entry.icon->geometry() == place) return &key;
  }
  return shown == 1 ? only : nullptr;
}

bool SystemTrayNotifyArea::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool interesting = type == QEvent::Enter || type == QEvent::MouseMove ||
                           type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                           type == QEvent::MouseButtonDblClick;
  if (!interesting || !isTrayWidget(watched)) return false;
  const Key* key = keyForTrayWidget(watched);
  if (!key) return false;
  std::uint32_t message = 0;
  if (type == QEvent::Enter || type == QEvent::MouseMove)
    message = WM_MOUSEMOVE;
  else
    message = mouseMessageFor(type, static_cast<QMouseEvent*>(event)->button());
  if (message != 0) post(*key, message);
  return false;
}

void SystemTrayNotifyArea::activated(const Key& key, QSystemTrayIcon::ActivationReason reason) {
  if (xembedTrayPresent()) return;
  for (std::uint32_t message : mouseMessagesForActivation(reason)) post(key, message);
}

void SystemTrayNotifyArea::post(const Key& key, std::uint32_t mouseMessage, std::optional<QPoint> at) {
  QMetaObject::invokeMethod(
      this, [this, key, mouseMessage, at] { deliver(key, mouseMessage, at); }, Qt::QueuedConnection);
}

void SystemTrayNotifyArea::deliver(const Key& key, std::uint32_t mouseMessage, std::optional<QPoint> at) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  const NotifyIconData& record = it->second.record;
  if ((record.uFlags & NIF_MESSAGE) == 0) return;
  std::optional<ReportedCursorPos> reported;
  if (at) reported.emplace(onScreen(*at));
  sendMessage(record.hWnd, record.uCallbackMessage, record.uID, static_cast<LParam>(mouseMessage));
}

}  // namespace platform
