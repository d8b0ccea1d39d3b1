// The program's start: the settings window's load handler and, 250 ms
// later, the one-shot Timer1 that sizes, places and shows the overlay and
// restores the always-on-top box and the mode buttons.
#include "app/settings/FrmMain.h"

#include "app/settings/SettingsReader.h"
#include "core/Numbers.h"
#include "platform/icmp/SystemNetworkApi.h"

#include <QCoreApplication>

namespace app {
namespace {

void processPendingMessages() { QCoreApplication::processEvents(); }

std::int32_t integerOfText(const QString& text) {
  std::int32_t value = 0;
  core::assignIfConverted(value, core::toLong(text.toStdString()));
  return value;
}

}  // namespace

void FrmMain::loadOverlay() {
  if (overlay_) return;
  platform::icmp::NetworkApi* network = services_.network;
  if (!network) {
    systemNetwork_ = std::make_unique<platform::icmp::SystemNetworkApi>();
    network = systemNetwork_.get();
  }
  overlay_ = std::make_unique<overlay::FrmShowPing>(*this, services_.writeSetting);
  cycle_ = std::make_unique<ping::EchoCycle>(*network, pingFields_, *overlay_);
  overlay_->setTrayPictureHandler([this](ping::TrayPicture picture) {
    firstTargetPicture_ = picture;
    showTrayPicture(trayPictureFollower_ ? trayPictureFollower_(picture) : picture);
  });
  overlay_->setEchoCycle([this] { cycle_->load(); }, [this] { cycle_->tick(); });
  overlay_->Load();
}

void FrmMain::showTrayPicture(ping::TrayPicture picture) {
  shownTrayPicture_ = picture;
  const int index = picture == ping::TrayPicture::Red ? 1 : picture == ping::TrayPicture::Yellow ? 2 : 3;
  sysTrayMain_->setIcon(images_.at(static_cast<std::size_t>(index))->picture());
}

void FrmMain::refreshTrayPicture() {
  if (unloaded_ || !firstTargetPicture_) return;
  const ping::TrayPicture picture =
      trayPictureFollower_ ? trayPictureFollower_(*firstTargetPicture_) : *firstTargetPicture_;
  if (picture != shownTrayPicture_) showTrayPicture(picture);
}

void FrmMain::Form_Load() {
  SettingsRecord& Settings = state_.Settings;
  // 1. The common-dialog object.
  commonDlg_ = std::make_unique<dialogs::cCommonDialog>(services_.dialogRunner);
  // 2. The version label.
  label9_->setText(QStringLiteral("Current Version: ") + programVersion());
  label9_->adjustSize();
  processPendingMessages();
  // 3. The tray icon with its design picture.
  sysTrayMain_->Show();
  processPendingMessages();
  // 4. The overlay's first use loads it (the ping timer starts with the
  //    design period in Text2) and hides it.
  loadOverlay();
  overlay_->hide();
  processPendingMessages();
  // 5. Every stored setting.
  readSettings(services_.readSetting, Settings);
  cycle_->setThresholds(Settings.Thresholds);
  cycle_->setProbeChoice(Settings.Probe);
  processPendingMessages();
  // 6. Stored values into the controls; unset fields take the design value.
  //    Each change runs the control's handler, so the overlay follows.
  if (!Settings.IP.isEmpty() && Settings.IP != QLatin1String("0")) {
    texts_[1]->setText(Settings.IP);
  } else {
    Settings.IP = texts_[1]->text();
  }
  auto fillText = [&](int index, std::int32_t& field) {
    QLineEdit* box = texts_.at(static_cast<std::size_t>(index));
    if (field != 0) {
      box->setText(QString::number(field));
    } else {
      field = integerOfText(box->text());
    }
  };
  fillText(2, Settings.Sec);
  fillText(3, Settings.Bytes);
  fillText(4, Settings.TTL);
  fillText(5, Settings.Timeout);
  auto fillSlider = [&](int index, std::int32_t& field) {
    controls::ctlEBSlider* slider = sliders_.at(static_cast<std::size_t>(index));
    if (field != 0) {
      slider->setValue(field);
    } else {
      field = slider->Value();
    }
  };
  fillSlider(1, Settings.Width);
  fillSlider(2, Settings.Height);
  fillSlider(3, Settings.CornerSize);
  auto fillColor = [](ColorPictureBox& box, core::OleColor& field) {
    if (field != 0) {
      box.setBackColor(field);
    } else {
      field = box.backColor();
    }
  };
  fillColor(*picture1_, Settings.BackgroundColor);
  fillColor(*picture2_, Settings.TextColor);
  fillSlider(4, Settings.TransModeValue);
  fillSlider(5, Settings.GhostModeValue);
  // 7. The start-up box.
  if (const auto startup = readWindowsStartup(services_.readSetting)) {
    // A box holds 0, 1 or 2 (greyed); anything else is refused and the box
    // keeps its value.
    setCheckBoxValue(*check1_, *startup);
  }
  // 8. First run or normal run.
  if (Settings.NotFirstRun) {
    hide();
    state_.ExitOnClose = true;
  } else {
    show();
    firstRunPlace_ = placeBesideWindow();
    if (services_.writeSetting) {
      services_.writeSetting(settings::kAppName, QStringLiteral("Not First Run"), QStringLiteral("True"));
      services_.writeSetting(settings::kAppName, QStringLiteral("Top"), firstRunPlace_->first);
      services_.writeSetting(settings::kAppName, QStringLiteral("Left"), firstRunPlace_->second);
    }
    state_.ExitOnClose = false;
  }
  // 9. The one-shot start-up timer.
  timer1_.start();
}

void FrmMain::Timer1_Timer() {
  if (!overlay_ || unloaded_) {
    timer1_.stop();
    return;
  }
  const SettingsRecord& Settings = state_.Settings;
  overlay::FrmShowPing& frm = *overlay_;
  // 1.-2. Size, colours, font and corners while hidden.
  frm.hide();
  frm.ApplySettings();
  // 3. The stored place, or next to the settings window.
  if (Settings.Top != 0 || Settings.Left != 0) {
    frm.MoveTwips(Settings.Left, Settings.Top);
  } else {
    frm.MoveTwips(leftTwips() + widthTwips() + 100, topTwips() + heightTwips() / 2.0);
    // A window manager frames and places the window only after it is shown,
    // so the place the first run stored can lie inside the frame; store the
    // place the overlay really went to, where the next start puts it again.
    if (firstRunPlace_ && services_.writeSetting) {
      const auto place = placeBesideWindow();
      if (place.first != firstRunPlace_->first)
        services_.writeSetting(settings::kAppName, QStringLiteral("Top"), place.first);
      if (place.second != firstRunPlace_->second)
        services_.writeSetting(settings::kAppName, QStringLiteral("Left"), place.second);
      firstRunPlace_ = place;
    }
  }
  // 4. Shown.
  frm.show();
  // 5. Always on top; a change runs the box's click handler.
  //    A stored 2 greys the box (and SetOnTopNow ignores a 2); values that
  //    are no box value leave it as it is.
  setCheckBoxValue(*check2_, Settings.OnTop);
  // 6.-7. The mode buttons; the one that becomes selected applies its mode.
  setOptionValue(3, Settings.NormalMode);
  setOptionValue(2, Settings.BlendToDesktop);
  setOptionValue(0, Settings.TransMode);
  setOptionValue(1, Settings.GhostMode);
  if (!Settings.NormalMode && !Settings.BlendToDesktop && !Settings.TransMode && !Settings.GhostMode) setOptionValue(3, true);
  // 8.
  processPendingMessages();
  processPendingMessages();
  timer1_.stop();
}

std::pair<QString, QString> FrmMain::placeBesideWindow() const {
  const float top = static_cast<float>(topTwips()) + static_cast<float>(heightTwips()) / 2.0F;
  return {QString::fromStdString(core::singleText(top)), QString::number(leftTwips() + widthTwips() + 100)};
}

void FrmMain::setOptionValue(int index, bool value) {
  QRadioButton* button = optionTrans_.at(static_cast<std::size_t>(index));
  if (value) {
    // Selecting the selected one again raises nothing, as with a click by code.
    button->setChecked(true);
  } else if (button->isChecked()) {
    // Clearing by code leaves the group with none selected; an exclusive
    // group would refuse that.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
  }
}

}  // namespace app
