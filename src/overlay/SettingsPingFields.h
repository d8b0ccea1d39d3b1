// The echo cycle's view of the settings window's ping boxes; the period box
// Text2 is read by the overlay's timer, not here.
#pragma once

#include "overlay/SettingsWindowLink.h"
#include "ping/PingFields.h"

namespace overlay {

class SettingsPingFields final : public ping::PingFields {
 public:
  explicit SettingsPingFields(SettingsWindowLink& settingsWindow) : window_(settingsWindow) {}

  std::string target() const override { return window_.text(1).toStdString(); }
  void setTarget(const std::string& hostName) override { window_.setText(1, QString::fromStdString(hostName)); }
  std::string payloadSize() const override { return window_.text(3).toStdString(); }
  std::string timeToLive() const override { return window_.text(4).toStdString(); }
  std::string timeout() const override { return window_.text(5).toStdString(); }

 private:
  SettingsWindowLink& window_;
};

}  // namespace overlay
