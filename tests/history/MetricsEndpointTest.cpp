// The endpoint without Qt, driven by poll as the agent drives it.
#include "history/MetricsEndpoint.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using history::MetricsEndpoint;

// Serves until done says so (or a hang guard passes).
template <typename Done>
void serve(MetricsEndpoint& endpoint, Done done) {
  // The loop also ends after 30 seconds if done never turns true, so a stuck test fails instead of
  // hanging.
  const auto guard = MetricsEndpoint::Clock::now() + std::chrono::seconds(30);
  while (!done() && MetricsEndpoint::Clock::now() < guard) {
    // The watch list is rebuilt on each pass, because the endpoint's sockets, and whether each
    // wants reading or writing, change as clients connect, send and finish.
    std::vector<pollfd> fds;
    for (const auto& w : endpoint.watches())
      fds.push_back({w.fd, static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0)), 0});
    // Poll waits at most 50 ms so done is checked often. When a deadline is nearer, ceil rounds
    // up: 12.3 ms left gives a 13 ms wait. A deadline already past clamps the wait to 0.
    int timeout = 50;
    if (const auto next = endpoint.nextDeadline())
      timeout = std::clamp<int>(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(
                                                     *next - MetricsEndpoint::Clock::now())
                                                     .count()),
                                0, 50);
    ::poll(fds.data(), fds.size(), timeout);
    // Only descriptors with events are handed on, and a hangup or error counts as readable, so the
    // endpoint finds the close by reading.
    for (const pollfd& p : fds)
      if (p.revents) endpoint.onReady(p.fd, p.revents & (POLLIN | POLLHUP | POLLERR), p.revents & POLLOUT);
    // Deadlines are checked on every pass, whether poll woke for an event or timed out.
    endpoint.onDeadline();
  }
}

// The client blocks: it sends the request once and reads until the server closes or recv fails. A
// failed connect gives an empty reply.
std::string fetch(std::uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[65536];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return reply;
}

// A scrape of many targets is far larger than a socket's buffer: the reply
// goes out in parts as the client reads, whole and in order.
TEST(MetricsEndpoint, ALargeReplyArrivesWhole) {
  std::string body;
  // Numbered lines make any lost or reordered part show up in the comparison.
  for (int i = 0; body.size() < 4'000'000; ++i) body += "velmora_line " + std::to_string(i) + "\n";
  MetricsEndpoint endpoint([&] { return body; });
  ASSERT_TRUE(endpoint.listen({"127.0.0.1", 0, false})) << endpoint.errorText();
  std::atomic<bool> done = false;
  std::string reply;
  // The client has its own thread because fetch blocks, while serve must run here to write the
  // reply.
  std::thread client([&] {
    reply = fetch(endpoint.port(), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    done = true;
  });
  serve(endpoint, [&] { return done.load(); });
  client.join();
  const std::size_t bodyAt = reply.find("\r\n\r\n");
  ASSERT_NE(bodyAt, std::string::npos);
  EXPECT_NE(reply.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  EXPECT_TRUE(reply.substr(bodyAt + 4) == body) << "got " << reply.size() - bodyAt - 4 << " of " << body.size();
  // Once the reply is complete, the endpoint holds no client.
  EXPECT_EQ(endpoint.clientCount(), 0U);
}

TEST(MetricsEndpoint, AnAddressInUseIsRefusedWithItsReason) {
  MetricsEndpoint first([] { return std::string(); });
  ASSERT_TRUE(first.listen({"127.0.0.1", 0, false}));
  MetricsEndpoint second([] { return std::string(); });
  // The port the first endpoint holds cannot be bound again.
  EXPECT_FALSE(second.listen({"127.0.0.1", first.port(), false}));
  EXPECT_EQ(second.errorText(), "Address already in use");
}

}  // namespace
