/*
 * Runs a private dbus-daemon on a unix socket in a fresh /tmp folder: start launches it with its
 * log in that folder and waits up to ten seconds for the socket file, and the destructor stops it
 * and deletes the folder.
 */
#include "PrivateSessionBus.h"

#include <chrono>
#include <filesystem>

#include <stdlib.h>

namespace testsupport {

std::unique_ptr<PrivateSessionBus> PrivateSessionBus::start(std::string& whyNot) {
  if (!haveProgram("dbus-daemon")) {
    whyNot = "dbus-daemon is not installed";
    return nullptr;
  }
  char dirTemplate[] = "/tmp/velmora-bus-XXXXXX";
  if (!mkdtemp(dirTemplate)) {
    whyNot = "no temporary directory";
    return nullptr;
  }
  std::unique_ptr<PrivateSessionBus> bus(new PrivateSessionBus);
  bus->dir_ = dirTemplate;
  const std::string socket = bus->dir_ + "/bus";
  bus->address_ = "unix:path=" + socket;
  bus->daemon_.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus->address_}, {},
                     bus->dir_ + "/daemon.log");
  if (!waitFor([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(10))) {
    whyNot = "dbus-daemon did not come up (log in " + bus->dir_ + ")";
    // With dir_ cleared, the destructor that runs on return stops the daemon but keeps the folder
    // and its log.
    bus->dir_.clear();  // kept for its log
    return nullptr;
  }
  return bus;
}

PrivateSessionBus::~PrivateSessionBus() {
  daemon_.stop();
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

}  // namespace testsupport
