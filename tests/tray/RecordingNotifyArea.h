// A notify area that keeps every record it is handed, byte for byte, and
// answers with a chosen result, so the engine's calls can be checked exactly.
#pragma once

#include "platform/notify/NotifyArea.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <vector>

namespace traytest {

struct NotifyCall {
  std::uint32_t operation;
  platform::NotifyIconData record;
};

class RecordingNotifyArea final : public platform::NotifyArea {
 public:
  bool notify(std::uint32_t operation, const platform::NotifyIconData& data) override {
    calls.push_back({operation, data});
    return succeed;
  }
  bool iconRect(platform::Hwnd, std::uint32_t, QRect*) const override { return false; }

  std::vector<NotifyCall> calls;
  bool succeed = true;
};

// Installs a recording area for the lifetime of a test.
class InstalledRecorder {
 public:
  InstalledRecorder() : area(std::make_shared<RecordingNotifyArea>()) { previous_ = platform::setNotifyArea(area); }
  ~InstalledRecorder() { platform::setNotifyArea(previous_); }
  std::shared_ptr<RecordingNotifyArea> area;

 private:
  std::shared_ptr<platform::NotifyArea> previous_;
};

// One application for the test program, made before the first test and
// gone before the process's exit handlers run (Qt's own globals go there).
struct Application : ::testing::Environment {
  void SetUp() override { app = std::make_unique<QApplication>(argc, argv); }
  void TearDown() override { app.reset(); }
  int argc = 1;
  char name[16] = "tray_tests";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QApplication> app;
};

}  // namespace traytest
