// The echo cycle's view of the settings window's ping boxes Text1 to Text5.
#pragma once

#include "overlay/SettingsWindowLink.h"
#include "ping/PingFields.h"

namespace overlay {

class SettingsPingFields final : public ping::PingFields {
 public:
  explicit SettingsPingFields(SettingsWindowLink& settingsWindow) : window_(settingsWindow) {}

  std::string target() const override { return window_.text(1).toStdString(); }
  void setTarget(const std::string& hostName) override { window_.setText(1, QString::fromStdString(hostName)); }
  std::string interval() const override { return window_.text(2).toStdString(); }
  std::string payloadSize() const override { return window_.text(3).toStdString(); }
  std::string timeToLive() const override { return window_.text(4).toStdString(); }
  std::string timeout() const override { return window_.text(5).toStdString(); }

 private:
  SettingsWindowLink& window_;
};

}  // namespace overlay
