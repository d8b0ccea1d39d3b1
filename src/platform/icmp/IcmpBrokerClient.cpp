/*
 * Spawns the helper lazily through start on the first ready or submit call. The two sides talk
 * over a sequenced-packet socket pair whose child end becomes descriptor 3, and the helper's hello
 * tells which families it opened. submit numbers and sends requests and gives each number an empty
 * slot in outstanding_. take drains the answers that have arrived into their slots and hands one
 * out, while forget drops a slot so its answer is discarded on arrival. Every public method except
 * the two accessors holds mutex_, and stop closes the channel and reaps the helper whenever it
 * fails or goes.
 */
#include "platform/icmp/IcmpBrokerClient.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <thread>

namespace platform::icmp {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRetryAfterFailure = std::chrono::seconds(30);
// The helper opens two sockets and says hello; anything slower is broken.
constexpr int kHelperHelloMs = 5000;
// Where the helper finds its end of the pair.
constexpr int kHelperSocketFd = 3;

std::string runningProgram() {
  std::array<char, PATH_MAX> path{};
  // readlink does not terminate the string, so the returned length bounds the copy. A failure
  // gives an empty path, for which helperBeside finds no slash and start then fails with EPERM.
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  return length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

IcmpBrokerClient::IcmpBrokerClient(std::string helperPath)
    : helperPath_(helperPath.empty() ? helperBeside(runningProgram()) : std::move(helperPath)) {}

IcmpBrokerClient::~IcmpBrokerClient() { stop(); }

std::string IcmpBrokerClient::helperBeside(const std::string& programPath) {
  const auto slash = programPath.rfind('/');
  if (slash == std::string::npos) return {};
  // For example, /opt/app/bin/prog gives /opt/app/bin/ followed by the relative helper path; a
  // path without a slash gives an empty string.
  return programPath.substr(0, slash) + "/../libexec/velmora/velmora-icmp-helper";
}

bool IcmpBrokerClient::ready(broker::Family family, int& error) {
  std::lock_guard lock(mutex_);
  if (!channel_.valid() && !start(error)) return false;
  const bool offered = family == broker::Family::Inet ? hello_.inet : hello_.inet6;
  if (offered) return true;
  const std::uint32_t why = family == broker::Family::Inet ? hello_.inetError : hello_.inet6Error;
  // When the helper gave no reason for this family (zero), EPERM is reported.
  error = why != 0 ? static_cast<int>(why) : EPERM;
  return false;
}

bool IcmpBrokerClient::submit(broker::ProbeRequest& request, int& error) {
  std::lock_guard lock(mutex_);
  if (!channel_.valid() && !start(error)) return false;
  // Numbers start at 1 and skip 0 when they wrap around; the broker uses 0 for a refusal whose
  // request number it could not read.
  request.requestId = nextId_++;
  if (nextId_ == 0) nextId_ = 1;
  const auto bytes = broker::encodeRequest(request);
  for (;;) {
    if (::send(channel_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) break;
    if (errno == EINTR) continue;
    // The helper has gone; the next request starts a new one.
    error = errno;
    stop();
    return false;
  }
  // The slot is created only after a successful send, and it stays empty until readArrived fills
  // it.
  outstanding_[request.requestId] = std::nullopt;
  return true;
}

std::optional<broker::ProbeAnswer> IcmpBrokerClient::take(std::uint32_t requestId) {
  std::lock_guard lock(mutex_);
  readArrived();
  const auto found = outstanding_.find(requestId);
  // Returns nothing both for an unknown number and for one still waiting; in the second case the
  // slot is kept.
  if (found == outstanding_.end() || !found->second) return std::nullopt;
  const broker::ProbeAnswer answer = *found->second;
  outstanding_.erase(found);
  return answer;
}

void IcmpBrokerClient::forget(std::uint32_t requestId) {
  std::lock_guard lock(mutex_);
  outstanding_.erase(requestId);
}

void IcmpBrokerClient::readArrived() {
  // One byte beyond the answer size keeps a longer record from being cut down to exactly the
  // answer size.
  std::array<std::uint8_t, broker::kAnswerSize + 1> bytes;
  while (channel_.valid()) {
    const ssize_t received = ::recv(channel_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (received < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) stop();
      return;
    }
    if (received == 0) {
      // The helper has gone; what it still owed us will not come.
      stop();
      return;
    }
    const auto answer =
        broker::parseAnswer(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(received)));
    if (!answer) continue;
    const auto found = outstanding_.find(answer->requestId);
    // An answer is stored only for a number that is outstanding and not yet answered; answers for
    // forgotten numbers, and repeats, are dropped.
    if (found != outstanding_.end() && !found->second) found->second = *answer;
  }
}

bool IcmpBrokerClient::start(int& error) {
  // Within 30 seconds of a failed start, the same errno is returned without spawning again.
  if (failure_ != 0 && Clock::now() - failedAt_ < kRetryAfterFailure) {
    error = failure_;
    return false;
  }
  const auto fail = [&](int why) {
    stop();
    failure_ = why;
    failedAt_ = Clock::now();
    error = why;
    return false;
  };
  // Without the helper raw ICMP is simply not permitted to us; that is what
  // the user's hint should say, not "no such file".
  if (helperPath_.empty() || ::access(helperPath_.c_str(), X_OK) != 0) return fail(EPERM);
  int ends[2];
  // Datagram boundaries keep each record whole.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return fail(errno);
  files::UniqueFd ours(ends[0]);
  files::UniqueFd theirs(ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 puts the helper's end at descriptor 3 without close-on-exec, while SOCK_CLOEXEC keeps the
  // original descriptors out of the child.
  posix_spawn_file_actions_adddup2(&actions, theirs.get(), kHelperSocketFd);
  const std::string fdText = std::to_string(kHelperSocketFd);
  const char* argv[] = {"velmora-icmp-helper", "--socket-fd", fdText.c_str(), "--family", "inet",
                        "--family", "inet6", nullptr};
  // The helper gets no environment: nothing of the user's reaches it that way.
  char* const noEnvironment[] = {nullptr};
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, helperPath_.c_str(), &actions, nullptr,
                                    const_cast<char* const*>(argv), noEnvironment);
  posix_spawn_file_actions_destroy(&actions);
  // Our copy of the helper's end is closed right after spawning, so the helper's exit shows up on
  // our end as end of stream.
  theirs.reset();
  if (spawned != 0) return fail(EPERM);
  channel_ = std::move(ours);
  helper_ = child;

  pollfd watched{channel_.get(), POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&watched, 1, kHelperHelloMs);
  } while (ready < 0 && errno == EINTR);
  std::array<std::uint8_t, broker::kHelloSize + 1> bytes{};
  // A poll timeout or error leaves received at -1; like a missing or unparsable hello, this fails
  // with EPERM.
  const ssize_t received = ready > 0 ? ::recv(channel_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT) : -1;
  const auto hello =
      received > 0 ? broker::parseHello(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(received)))
                   : std::nullopt;
  if (!hello) return fail(EPERM);
  if (!hello->inet && !hello->inet6) {
    // It could open nothing and has ended; its reason is the user's answer.
    return fail(hello->inetError != 0 ? static_cast<int>(hello->inetError) : EPERM);
  }
  hello_ = *hello;
  // Clearing failure_ only after a good hello ends the retry hold-off.
  failure_ = 0;
  return true;
}

void IcmpBrokerClient::stop() {
  // Closing our end ends the helper; it is ours to reap.
  channel_.reset();
  // Checks for the helper's exit up to 50 times, 2 ms apart (about 100 ms in all), before sending
  // SIGKILL and waiting without limit.
  if (helper_ <= 0) return;
  int status = 0;
  for (int i = 0; i < 50; ++i) {
    const pid_t done = ::waitpid(helper_, &status, WNOHANG);
    if (done == helper_ || (done < 0 && errno != EINTR)) {
      helper_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(helper_, SIGKILL);
  while (::waitpid(helper_, &status, 0) < 0 && errno == EINTR) {
  }
  helper_ = -1;
}

}  // namespace platform::icmp
