// Leaving the program: the exit question, the query-unload rules (the close
// box only hides the window unless the program is ending) and the shutdown
// sequence that unloads the overlay and removes the tray icon.
#include "app/settings/FrmMain.h"

#include "app/store/ProgramTitle.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace app {
namespace {

void processPendingMessages() { QCoreApplication::processEvents(); }

bool askExitWithMessageBox(QWidget* owner) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(ProgramTitle.data(), static_cast<int>(ProgramTitle.size())),
                  QStringLiteral("This will close Velmora, exit program?"), QMessageBox::Yes | QMessageBox::No,
                  owner && owner->isVisible() ? owner : nullptr);
  box.setObjectName(QStringLiteral("ExitQuestion"));
  return box.exec() == QMessageBox::Yes;
}

}  // namespace

void FrmMain::MenuExit_Click() {
  if (unloaded_) return;
  const bool yes = services_.askExit ? services_.askExit(this) : askExitWithMessageBox(this);
  if (!yes) return;
  state_.ExitOnClose = true;
  Unload(UnloadMode::FromCode);
}

bool FrmMain::Unload(UnloadMode mode) {
  bool cancel = false;
  Form_QueryUnload(cancel, mode);
  if (cancel) return false;
  Form_Unload();
  return true;
}

void FrmMain::Form_QueryUnload(bool& Cancel, UnloadMode mode) {
  if (state_.ExitOnClose || mode == UnloadMode::AppWindows || mode == UnloadMode::TaskManager) {
    shutdownSequence();
  } else {
    Cancel = true;
    hide();
  }
}

void FrmMain::Form_Unload() {
  shutdownSequence();
  QCoreApplication::quit();
}

void FrmMain::shutdownSequence() {
  // Runs from query unload and again from unload; and a handler further up
  // the stack (a dialog open) may still be running, so the
  // objects stay alive until the event loop has returned: here they are
  // only stopped, hidden and removed from the screen.
  if (shuttingDown_) return;
  shuttingDown_ = true;
  timer1_.stop();
  // An echo still out would finish its tick on windows that are going; it
  // is given up now, so it shows and records nothing.
  if (cycle_) cycle_->abandonWaitingEcho();
  // 1. The overlay: its timers stop, so the echo cycle starts no new tick.
  if (overlay_) {
    overlay_->Timer2().setEnabled(false);
    overlay_->Timer1().setEnabled(false);
    overlay_->hide();
  }
  unloaded_ = true;
  // 2. The tray icon goes.
  sysTrayMain_->Hide();
  processPendingMessages();
  // 3. Every other window still open (a dialog, the tray menu).
  const QList<QWidget*> windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows) {
    QPointer<QWidget> guard(window);
    if (!guard || guard == this || guard == overlay_.get() || !guard->isVisible()) continue;
    guard->close();
    processPendingMessages();
  }
  // 4.-5. The settings window itself.
  hide();
  processPendingMessages();
}

}  // namespace app
