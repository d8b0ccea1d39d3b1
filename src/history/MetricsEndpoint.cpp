#include "history/MetricsEndpoint.h"

#include "history/MetricsRequest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace history {
namespace {

std::string response(const std::string& status, const std::string& body, const std::string& extraHeaders = {},
                     bool withBody = true) {
  std::string reply = "HTTP/1.1 " + status + "\r\n";
  if (extraHeaders.find("Content-Type") == std::string::npos) reply += "Content-Type: text/plain; charset=utf-8\r\n";
  reply += extraHeaders;
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  if (withBody) reply += body;
  return reply;
}

}  // namespace

MetricsEndpoint::MetricsEndpoint(std::function<std::string()> body) : body_(std::move(body)) {}

bool MetricsEndpoint::listen(const ListenAddressText& address) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (address.inet6) {
    auto& a = reinterpret_cast<sockaddr_in6&>(storage);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(address.port);
    if (inet_pton(AF_INET6, address.host.c_str(), &a.sin6_addr) != 1) return error_ = "not an address", false;
    length = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in&>(storage);
    a.sin_family = AF_INET;
    a.sin_port = htons(address.port);
    if (inet_pton(AF_INET, address.host.c_str(), &a.sin_addr) != 1) return error_ = "not an address", false;
    length = sizeof a;
  }
  platform::files::UniqueFd fd(::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return error_ = std::strerror(errno), false;
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // "[::]:9105" means IPv6 only, as it says; "0.0.0.0" is the IPv4 one.
  if (address.inet6) ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&storage), length) != 0 || ::listen(fd.get(), 64) != 0)
    return error_ = std::strerror(errno), false;
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &boundLength);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                                            : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
  listener_ = std::move(fd);
  return true;
}

std::vector<MetricsEndpoint::Watch> MetricsEndpoint::watches() const {
  std::vector<Watch> out;
  // At the cap, or paused, the listener is not watched: the connections
  // wait in the queue and a readable socket would only wake the loop.
  if (listener_.valid() && clients_.size() < kMaxClients && !acceptRetryAt_)
    out.push_back({listener_.get(), true, false});
  for (const Client& c : clients_) out.push_back({c.fd.get(), !c.answered, c.answered});
  return out;
}

std::optional<MetricsEndpoint::Clock::time_point> MetricsEndpoint::nextDeadline() const {
  std::optional<Clock::time_point> next = acceptRetryAt_;
  for (const Client& c : clients_)
    if (!next || c.deadline < *next) next = c.deadline;
  return next;
}

void MetricsEndpoint::onReady(int fd, bool readable, bool writable, Clock::time_point now) {
  if (fd == listener_.get()) {
    if (readable) accept(now);
    return;
  }
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->fd.get() != fd) continue;
    bool keep = true;
    if (readable && !it->answered) keep = readFrom(*it);
    if (keep && writable && it->answered) keep = writeTo(*it);
    if (!keep) drop(it, now);
    return;
  }
}

void MetricsEndpoint::onDeadline(Clock::time_point now) {
  // A client that sends too slowly, or never finishes, is cut off: after
  // the whole timeout, never before.
  for (auto it = clients_.begin(); it != clients_.end();) {
    auto next = std::next(it);
    if (it->deadline <= now) drop(it, now);
    it = next;
  }
  if (acceptRetryAt_ && *acceptRetryAt_ <= now) {
    acceptRetryAt_.reset();
    accept(now);
  }
}

void MetricsEndpoint::accept(Clock::time_point now) {
  while (clients_.size() < kMaxClients) {
    const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // Out of descriptors or memory: the connection stays queued and the
      // socket readable, so trying again at once would only spin. Wait for
      // a client to leave, or a moment for the rest of the process to give
      // some back.
      acceptRetryAt_ = now + kAcceptRetry;
      return;
    }
    clients_.push_back(Client{platform::files::UniqueFd(fd), now + kClientTimeout, {}, {}, false});
  }
}

bool MetricsEndpoint::readFrom(Client& client) {
  char buffer[4096];
  for (;;) {
    // Never more than one byte past the largest request: that byte is
    // enough to tell the header is too large.
    const std::size_t room = kLargestRequest + 1 - client.request.size();
    const ssize_t got = ::recv(client.fd.get(), buffer, std::min(room, sizeof buffer), 0);
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (got == 0) return false;  // the client left before asking anything whole
    client.request.append(buffer, static_cast<std::size_t>(got));
    if (judgeMetricsRequest(client.request, kLargestRequest).answer != MetricsRequest::Answer::NeedMore) break;
  }
  answer(client);
  return writeTo(client);
}

void MetricsEndpoint::answer(Client& client) {
  const MetricsRequest judged = judgeMetricsRequest(client.request, kLargestRequest);
  client.request.clear();
  client.answered = true;
  switch (judged.answer) {
    case MetricsRequest::Answer::NeedMore:
      break;
    case MetricsRequest::Answer::TooLarge:
      client.reply = response("431 Request Header Fields Too Large", "request too large\n");
      break;
    case MetricsRequest::Answer::BadRequest:
      client.reply = response("400 Bad Request", "bad request\n");
      break;
    case MetricsRequest::Answer::NotFound:
      client.reply = response("404 Not Found", "not found; the metrics are at /metrics\n");
      break;
    case MetricsRequest::Answer::MethodNotAllowed:
      client.reply = response("405 Method Not Allowed", "only GET and HEAD\n", "Allow: GET, HEAD\r\n");
      break;
    case MetricsRequest::Answer::Metrics:
      client.reply = response("200 OK", body_ ? body_() : std::string(),
                              "Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n", judged.withBody);
      break;
  }
}

bool MetricsEndpoint::writeTo(Client& client) {
  while (!client.reply.empty()) {
    const ssize_t sent = ::send(client.fd.get(), client.reply.data(), client.reply.size(), MSG_NOSIGNAL);
    if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    client.reply.erase(0, static_cast<std::size_t>(sent));
  }
  // All sent: the client sees the end of the reply, and its place is free.
  // What it sent beyond its request is read first: closing on unread bytes
  // would reset the connection and could cost it the reply's last part.
  ::shutdown(client.fd.get(), SHUT_WR);
  // A bounded read, so a client that never stops sending cannot hold the
  // loop here.
  char discard[4096];
  for (int i = 0; i < 16 && ::recv(client.fd.get(), discard, sizeof discard, 0) > 0; ++i) {
  }
  return false;
}

void MetricsEndpoint::drop(ClientList::iterator client, Clock::time_point now) {
  clients_.erase(client);
  // A place, and a descriptor, are free again.
  acceptRetryAt_.reset();
  accept(now);
}

}  // namespace history
