// Looks host names up on a thread of its own, so a slow name server never
// holds up a probe: the loop watches fd() and takes the answers with
// takeAnswers() when it becomes readable. Addresses written as numbers are
// answered at once, without the thread.
#pragma once

#include "platform/files/UniqueFd.h"
#include "platform/icmp/IpAddress.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace agent {

class HostResolver {
 public:
  struct Answer {
    std::string host;
    std::optional<platform::icmp::IpAddress> address;  // none: it cannot be resolved
    std::string error;                                 // why, when it cannot
  };

  HostResolver();
  ~HostResolver();
  HostResolver(const HostResolver&) = delete;
  HostResolver& operator=(const HostResolver&) = delete;

  // A numeric address, read without any lookup.
  static std::optional<platform::icmp::IpAddress> numeric(const std::string& host);

  void ask(const std::string& host);
  int fd() const { return wake_[0].get(); }
  std::vector<Answer> takeAnswers();

 private:
  void run();

  platform::files::UniqueFd wake_[2];
  std::mutex mutex_;
  std::condition_variable asked_;
  std::deque<std::string> questions_;
  std::vector<Answer> answers_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace agent
