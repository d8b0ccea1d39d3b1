/*
 * Runs name lookups on one worker thread so the caller never blocks on a name server. ask() queues
 * a host under the mutex and wakes the thread, which calls getaddrinfo, appends the answer, then
 * writes one byte to a non-blocking pipe so the owner's poll sees fd() readable. takeAnswers()
 * drains that pipe and takes every answer gathered so far. numeric() parses address literals
 * directly, without the thread.
 */
#include "agent/HostResolver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>

namespace agent {

using platform::icmp::IpAddress;

HostResolver::HostResolver() {
  int ends[2];
  // Non-blocking ends, so the drain loop in takeAnswers() stops once the pipe is empty and the
  // worker's write never stalls it.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_[0] = platform::files::UniqueFd(ends[0]);
    wake_[1] = platform::files::UniqueFd(ends[1]);
  }
  thread_ = std::thread([this] { run(); });
}

HostResolver::~HostResolver() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  asked_.notify_one();
  // A lookup in progress is waited for: getaddrinfo cannot be interrupted,
  // and it ends within the resolver's own timeout.
  thread_.join();
}

std::optional<IpAddress> HostResolver::numeric(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return IpAddress::inet(v4.s_addr);
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    platform::icmp::Ipv6Address bytes{};
    std::memcpy(bytes.data(), &v6, bytes.size());
    return IpAddress::inet6(bytes);
  }
  return std::nullopt;
}

void HostResolver::ask(const std::string& host) {
  {
    std::lock_guard lock(mutex_);
    questions_.push_back(host);
  }
  asked_.notify_one();
}

std::vector<HostResolver::Answer> HostResolver::takeAnswers() {
  char drain[64];
  // Draining before taking the answers matters: an answer pushed after the take still leaves its
  // byte in the pipe, so poll wakes again, while draining after the take could swallow the byte of
  // an answer nobody has taken yet.
  while (::read(wake_[0].get(), drain, sizeof drain) > 0) {
  }
  std::lock_guard lock(mutex_);
  return std::exchange(answers_, {});
}

void HostResolver::run() {
  for (;;) {
    std::string host;
    {
      std::unique_lock lock(mutex_);
      asked_.wait(lock, [this] { return stopping_ || !questions_.empty(); });
      // Stopping wins over pending work: questions still queued get no answer.
      if (stopping_) return;
      host = questions_.front();
      questions_.pop_front();
    }
    Answer answer{host, std::nullopt, {}};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0) {
      answer.error = ::gai_strerror(error);
    } else {
      // The first address, as ping takes it.
      sockaddr_storage storage{};
      // Only ai_addrlen bytes are copied; the rest of storage stays zeroed.
      std::memcpy(&storage, found->ai_addr, found->ai_addrlen);
      answer.address = IpAddress::fromSockaddr(storage);
      ::freeaddrinfo(found);
    }
    {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(answer));
    }
    const char one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1].get(), &one, 1);
  }
}

}  // namespace agent
