// The overlay as the program runs it until the settings window exists: a
// stand-in settings window filled from the store, the overlay loaded hidden,
// and 250 ms later the start-up steps that size, colour, place and show it
// and restore the always-on-top state and the stored transparency mode.
#pragma once

#include "overlay/FrmShowPing.h"
#include "overlay/SettingsPingFields.h"
#include "overlay/StandInSettingsWindow.h"
#include "ping/EchoCycle.h"
#include "platform/icmp/NetworkApi.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace overlay {

class OverlayProgram {
 public:
  // readSetting/writeSetting are the settings store's ReadSetting and
  // WriteSetting. network is the echo service; nullptr means the system's.
  OverlayProgram(const ReadSettingFn& readSetting, WriteSettingFn writeSetting,
                 platform::icmp::NetworkApi* network = nullptr);
  ~OverlayProgram();

  StandInSettingsWindow& settingsWindow() { return settingsWindow_; }
  FrmShowPing& overlay() { return *overlay_; }

  ping::EchoCycle& echoCycle() { return *cycle_; }

  // Loads the overlay with the echo cycle hosted in it and arms the one-shot
  // start-up timer. Tray pictures go to trayPicture (nothing without one).
  void start(std::function<void(ping::TrayPicture)> trayPicture = {});
  // The start-up timer's steps, run at once (tests, or a caller that waited).
  void applyStartup();

 private:
  StandInSettingsWindow settingsWindow_;
  std::unique_ptr<platform::icmp::NetworkApi> systemNetwork_;
  platform::icmp::NetworkApi* network_;
  SettingsPingFields fields_;
  std::unique_ptr<FrmShowPing> overlay_;
  std::unique_ptr<ping::EchoCycle> cycle_;
  QTimer startupTimer_;
};

}  // namespace overlay
