// The HTTP side of the metrics endpoint without any event library: the
// host's loop polls the descriptors it names and tells it what became ready
// and when its next deadline has come (the desktop program through Qt's
// socket notifiers, the agent through poll). One request per connection;
// requests are bounded in size and time, so a slow or hostile client costs
// a descriptor and a deadline, never the probing. At most kMaxClients are
// served at once, the rest wait in the listen queue; when the process runs
// out of descriptors, accepting pauses until a client leaves or a short
// while has passed, instead of retrying a failing accept at full speed.
#pragma once

#include "history/ListenAddressText.h"
#include "platform/files/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace history {

class MetricsEndpoint {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kLargestRequest = 8192;
  static constexpr std::chrono::milliseconds kClientTimeout{5000};
  static constexpr std::size_t kMaxClients = 32;
  static constexpr std::chrono::milliseconds kAcceptRetry{250};

  explicit MetricsEndpoint(std::function<std::string()> body);
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

  // False, with errorText() saying why, when the address cannot be bound.
  bool listen(const ListenAddressText& address);
  const std::string& errorText() const { return error_; }
  std::uint16_t port() const { return port_; }
  std::size_t clientCount() const { return clients_.size(); }

  struct Watch {
    int fd = -1;
    bool read = false;
    bool write = false;
  };
  // What to poll now; it changes after every call below.
  std::vector<Watch> watches() const;
  std::optional<Clock::time_point> nextDeadline() const;

  void onReady(int fd, bool readable, bool writable, Clock::time_point now = Clock::now());
  void onDeadline(Clock::time_point now = Clock::now());

 private:
  struct Client {
    platform::files::UniqueFd fd;
    Clock::time_point deadline;
    std::string request;
    std::string reply;  // once answered: what is still to be sent
    bool answered = false;
  };
  using ClientList = std::list<Client>;

  void accept(Clock::time_point now);
  // False when the client is done with (answered and sent, or gone).
  bool readFrom(Client& client);
  bool writeTo(Client& client);
  void answer(Client& client);
  void drop(ClientList::iterator client, Clock::time_point now);

  std::function<std::string()> body_;
  platform::files::UniqueFd listener_;
  std::uint16_t port_ = 0;
  std::string error_;
  ClientList clients_;
  // Set while accepting is paused for want of descriptors.
  std::optional<Clock::time_point> acceptRetryAt_;
};

}  // namespace history
