// The overlay as the program runs it until the settings window exists: a
// stand-in settings window filled from the store, the overlay loaded hidden,
// and 250 ms later the start-up steps that size, colour, place and show it
// and restore the always-on-top state and the stored transparency mode.
#pragma once

#include "overlay/FrmShowPing.h"
#include "overlay/StandInSettingsWindow.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace overlay {

class OverlayProgram {
 public:
  // readSetting/writeSetting are the settings store's ReadSetting and
  // WriteSetting for the application "Velmora".
  OverlayProgram(const ReadSettingFn& readSetting, WriteSettingFn writeSetting);

  StandInSettingsWindow& settingsWindow() { return settingsWindow_; }
  FrmShowPing& overlay() { return *overlay_; }

  // Wires the echo cycle (see FrmShowPing::setEchoCycle), loads the overlay
  // and arms the one-shot start-up timer.
  void start(std::function<void()> echoStart, std::function<void()> echoTick);
  // The start-up timer's steps, run at once (tests, or a caller that waited).
  void applyStartup();

 private:
  StandInSettingsWindow settingsWindow_;
  std::unique_ptr<FrmShowPing> overlay_;
  QTimer startupTimer_;
};

}  // namespace overlay
