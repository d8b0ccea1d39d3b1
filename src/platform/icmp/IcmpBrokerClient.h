// The program's side of velmora-icmp-helper: starts the helper when raw ICMP
// is first wanted, hands it probe requests and collects its answers. The
// helper keeps the raw sockets; this process never holds one. Several
// requests may be out at once: each is numbered, and an answer read while
// waiting for another is kept until its own caller asks for it.
#pragma once

#include "platform/files/UniqueFd.h"
#include "platform/icmp/BrokerProtocol.h"

#include <sys/types.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform::icmp {

class IcmpBrokerClient {
 public:
  // helperPath: the helper to start; empty means the installed one beside
  // the running program.
  explicit IcmpBrokerClient(std::string helperPath = {});
  ~IcmpBrokerClient();
  IcmpBrokerClient(const IcmpBrokerClient&) = delete;
  IcmpBrokerClient& operator=(const IcmpBrokerClient&) = delete;

  // Starts the helper if it is not running and tells whether it can probe
  // family; when not, error is the errno to show the user.
  bool ready(broker::Family family, int& error);

  // Sends request with a fresh number (written into it); false with error
  // set when the helper is not there or the request could not be passed on.
  bool submit(broker::ProbeRequest& request, int& error);
  // Reads the answers that have arrived, without waiting, and hands out the
  // one for requestId when it is among them.
  std::optional<broker::ProbeAnswer> take(std::uint32_t requestId);
  // The caller no longer wants requestId's answer (it gave the probe up);
  // it is dropped when it comes.
  void forget(std::uint32_t requestId);

  // The descriptor to wait on for answers, -1 while no helper runs.
  int descriptor() const { return channel_.get(); }
  // The running helper's process id, or -1 (for tests).
  pid_t helperProcess() const { return helper_; }

  // The helper's installed place relative to a program: <dir>/../libexec/velmora.
  static std::string helperBeside(const std::string& programPath);

 private:
  bool start(int& error);
  void stop();
  void readArrived();

  std::string helperPath_;
  // Echoes of one handle run on one thread, but the answers are shared state.
  std::mutex mutex_;
  files::UniqueFd channel_;
  pid_t helper_ = -1;
  broker::Hello hello_;
  std::uint32_t nextId_ = 1;
  std::map<std::uint32_t, std::optional<broker::ProbeAnswer>> outstanding_;
  // A failed start is not repeated on every tick: starting a program each
  // period to hear the same refusal helps nobody.
  std::chrono::steady_clock::time_point failedAt_{};
  int failure_ = 0;
};

}  // namespace platform::icmp
