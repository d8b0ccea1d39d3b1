/*
 * Implements the runner's services other than the dialogs themselves: open and save both go
 * through runFileDialog, help files open through the desktop's default handler, and window queries
 * go through the QtWindowHandles table that maps integer handles to widgets. Printer device
 * contexts are integers from a counter starting at 0x20000, each mapped to a QPrinter that the
 * runner owns and printerOf resolves back. Screen metrics come from the primary screen, with
 * fallbacks when there is none.
 */
#include "dialogs/qt/QtDialogRunner.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QUrl>

#include "dialogs/FileNames.h"

namespace dialogs {
namespace {

constexpr std::int32_t HELP_QUIT = 2;

// Qt's right() and bottom() are inclusive, so adding 1 gives exclusive edges: a 100-pixel-wide
// rect at x=10 has right()=109 and comes out with right 110.
Rect32 rectOf(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

}  // namespace

void installQtDialogRunner() { setDialogRunner(std::make_shared<QtDialogRunner>()); }

QtDialogRunner::QtDialogRunner() = default;
QtDialogRunner::~QtDialogRunner() = default;

std::int32_t QtDialogRunner::GetSaveFileNameA(OpenFileNameRecord& record) {
  return runFileDialog(record, true);
}
std::int32_t QtDialogRunner::GetOpenFileNameA(OpenFileNameRecord& record) {
  return runFileDialog(record, false);
}

std::int32_t QtDialogRunner::WinHelpA(std::int32_t, const std::string& helpFile,
                                      std::int32_t command, std::intptr_t) {
  // Close requests always succeed, because help is only ever opened in an external viewer.
  if (command == HELP_QUIT) return 1;  // no viewer of ours to close
  if (helpFile.empty()) return 0;
  // The file is opened as a file, never run or handed to a shell.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(helpFile))) ? 1 : 0;
}

std::int16_t QtDialogRunner::GetFileTitleA(const std::string& file, std::string& buffer,
                                           std::uint16_t bufferSize) {
  return fileTitleInto(file, buffer, bufferSize);
}

std::int32_t QtDialogRunner::keepPrinter(std::unique_ptr<QPrinter> printer) {
  // Handles count up from 0x20000, so each printer gets a distinct nonzero value and 0 stays free
  // to mean failure, as in defaultPrinterDC.
  const std::int32_t handle = nextPrinter_++;
  printers_.emplace(handle, std::move(printer));
  return handle;
}

QPrinter* QtDialogRunner::printerOf(std::int32_t deviceContext) const {
  const auto it = printers_.find(deviceContext);
  return it == printers_.end() ? nullptr : it->second.get();
}

std::int32_t QtDialogRunner::defaultPrinterDC() {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return 0;
  return keepPrinter(std::make_unique<QPrinter>(info));
}

std::int32_t QtDialogRunner::GetParent(std::int32_t window) {
  QWidget* w = handles_.widget(window);
  return w ? handles_.handleOf(w->parentWidget()) : 0;
}

bool QtDialogRunner::GetWindowRect(std::int32_t window, Rect32& rect) {
  QWidget* w = handles_.widget(window);
  if (!w) return false;
  // A top-level window is measured with its frame and title bar; a child has no frame, so its
  // origin is mapped to screen coordinates and paired with its size.
  if (w->isWindow()) {
    rect = rectOf(w->frameGeometry());
  } else {
    rect = rectOf(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
  }
  return true;
}

bool QtDialogRunner::MoveWindow(std::int32_t window, std::int32_t left, std::int32_t top,
                                std::int32_t width, std::int32_t height, bool repaint) {
  QWidget* w = handles_.widget(window);
  if (!w) return false;
  if (w->isWindow()) {
    // The rectangle includes the frame; the widget's own size excludes it.
    const QRect frame = w->frameGeometry();
    // A window framed at 820x640 around an 800x600 widget has an extra 20x40; a requested 820x640
    // then resizes the widget to 800x600, keeping the outer size as asked.
    const QSize frameExtra = frame.size() - w->size();
    w->move(left, top);
    w->resize(QSize(width, height) - frameExtra);
  } else {
    // A child's geometry is relative to its parent, so the screen position is converted into the
    // parent's coordinates first.
    const QPoint local = w->parentWidget()->mapFromGlobal(QPoint(left, top));
    w->setGeometry(local.x(), local.y(), width, height);
  }
  if (repaint) w->update();
  return true;
}

std::optional<Rect32> QtDialogRunner::workArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return rectOf(screen->availableGeometry());
}

Point32 QtDialogRunner::screenSizePixels() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  return {screen->geometry().width(), screen->geometry().height()};
}

double QtDialogRunner::twipsPerPixelY() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  // A twip is 1/1440 inch: 96 dpi gives 15 twips per pixel and 120 dpi gives 12; a non-positive
  // dpi falls back to 15.
  return dpi > 0 ? 1440.0 / dpi : 15.0;
}

void QtDialogRunner::setDialogMessageResult(std::int32_t window, std::int32_t value) {
  handles_.setMessageResult(window, value);
}

}  // namespace dialogs
