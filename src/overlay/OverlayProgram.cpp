#include "overlay/OverlayProgram.h"

#include "platform/icmp/SystemNetworkApi.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace overlay {

OverlayProgram::OverlayProgram(const ReadSettingFn& readSetting, WriteSettingFn writeSetting,
                               platform::icmp::NetworkApi* network)
    : settingsWindow_(StandInSettingsWindow::fromStore(readSetting)),
      systemNetwork_(network ? nullptr : std::make_unique<platform::icmp::SystemNetworkApi>(ping::qtMessagePump())),
      network_(network ? network : systemNetwork_.get()),
      fields_(settingsWindow_),
      overlay_(std::make_unique<FrmShowPing>(settingsWindow_, std::move(writeSetting))),
      cycle_(std::make_unique<ping::EchoCycle>(*network_, fields_, *overlay_)) {
  startupTimer_.setSingleShot(true);
  startupTimer_.setInterval(250);
  QObject::connect(&startupTimer_, &QTimer::timeout, [this] { applyStartup(); });
}

OverlayProgram::~OverlayProgram() {
  // The overlay goes first: its timers stop before the cycle they call.
  overlay_.reset();
}

void OverlayProgram::start(std::function<void(ping::TrayPicture)> trayPicture) {
  overlay_->setTrayPictureHandler(std::move(trayPicture));
  // The lambdas capture this; the overlay calls them from Load and from each Timer2 tick.
  overlay_->setEchoCycle([this] { cycle_->load(); }, [this] { cycle_->tick(); });
  overlay_->Load();
  startupTimer_.start();
}

void OverlayProgram::applyStartup() {
  FrmShowPing& frm = *overlay_;
  frm.hide();
  frm.ApplySettings();
  const StoredPlacement& placement = settingsWindow_.placement();
  // Only 0,0 in both means no stored position: Left 500 with Top 0 still moves the window.
  if (placement.Top != 0 || placement.Left != 0) {
    frm.MoveTwips(placement.Left, placement.Top);
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Without a settings window to sit next to, the overlay starts in the
    // middle of the screen.
    const QRect area = screen->availableGeometry();
    frm.move(area.center() - QPoint(frm.width() / 2, frm.height() / 2));
  }
  frm.show();
  frm.SetOnTopNow(settingsWindow_.settings().OnTop);

  // With no mode flag set, normal mode applies. Several flags run in turn, and each Go* call
  // rewrites the whole extended style. Blend only enables Timer1, whose colour key follows one
  // timer interval later.
  const bool anyMode = placement.NormalMode || placement.BlendToDesktop || placement.TransMode || placement.GhostMode;
  if (placement.NormalMode || !anyMode) frm.GoToNormalMode();
  if (placement.BlendToDesktop) frm.Timer1().setEnabled(true);
  if (placement.TransMode) frm.GoToTransMode(settingsWindow_.sliderValue(4));
  if (placement.GhostMode) frm.GoToGhostMode(settingsWindow_.sliderValue(5));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

}  // namespace overlay
