// A window manager that is slow to answer: it reads its events only every
// so often and then acts on them in order, honouring map and configure
// requests, without frames. Like a real manager that has fallen behind, it
// maps a window whose program has meanwhile withdrawn it; unlike a careful
// one it never takes the window back for that withdrawal (it only listens to
// what it can see happen to windows it manages). So a program that shows a
// window and hides it again at once finds it on the screen while it thinks
// it hidden, which is what a busy desktop at login does to it for a while.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace e2e {

class SlowWindowManager {
 public:
  // Takes the display's root over (another manager there refuses it).
  static std::unique_ptr<SlowWindowManager> start(const std::string& display, std::string* whyNot);
  ~SlowWindowManager();
  SlowWindowManager(const SlowWindowManager&) = delete;
  SlowWindowManager& operator=(const SlowWindowManager&) = delete;

 private:
  SlowWindowManager() = default;
  void run();

  struct Connection;
  std::unique_ptr<Connection> connection_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace e2e
