#include "app/settings/TrayTooltipFollower.h"

#include "app/settings/FrmMain.h"
#include "platform/notify/NotifyArea.h"

#include <QTimer>

namespace app {
namespace {

class TrayTooltipFollower final : public QObject {
 public:
  explicit TrayTooltipFollower(FrmMain& frmMain) : QObject(&frmMain), frmMain_(frmMain) {
    overlay::FrmShowPing* overlay = frmMain.overlayWindow();
    if (!overlay) return;
    connect(&overlay->Label1(), &controls::Caption::PropertyChanged, this, [this](const QString& key) {
      if (key == QLatin1String("Caption")) refreshSoon();
    });
  }

 private:
  // From the event loop, not inside the caption change: the echo cycle is
  // in the middle of its step then, and several changes in a row need only
  // one refresh.
  void refreshSoon() {
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
      queued_ = false;
      if (!frmMain_.unloaded() && !platform::notifyAreaReportsHover()) frmMain_.SysTrayMain_MouseMove();
    });
  }

  FrmMain& frmMain_;
  bool queued_ = false;
};

}  // namespace

void followCaptionInTrayTooltip(FrmMain& frmMain) { new TrayTooltipFollower(frmMain); }

}  // namespace app
