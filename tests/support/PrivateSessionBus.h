// A dbus-daemon of a test's own, listening on a socket in a fresh folder, so
// a test program has a session bus without touching the user's.
#pragma once

#include "Process.h"

#include <memory>
#include <string>

namespace testsupport {

class PrivateSessionBus {
 public:
  // The running bus, or null with the reason in whyNot.
  static std::unique_ptr<PrivateSessionBus> start(std::string& whyNot);
  // Stops the daemon and removes its folder.
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // "unix:path=…", for DBUS_SESSION_BUS_ADDRESS or QDBusConnection::connectToBus.
  const std::string& address() const { return address_; }

 private:
  PrivateSessionBus() = default;
  std::string dir_;
  std::string address_;
  ChildProcess daemon_;
};

}  // namespace testsupport
