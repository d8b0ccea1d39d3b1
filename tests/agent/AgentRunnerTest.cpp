// The agent's runner on loopback, driven by poll as velmora-agent drives
// it. TCP connects need no privilege: a listening port answers, and a
// closed one refuses, which counts as a reply.
#include "agent/AgentRunner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sqlite3.h>

#include <filesystem>
#include <regex>
#include <string>

namespace {

using namespace std::chrono_literals;

// A TCP port on loopback of the test's own: listening (connects are
// answered), or only bound (connects are refused, which counts as a reply;
// nobody else takes the port meanwhile).
struct LoopbackPort {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t port = 0;
  explicit LoopbackPort(bool listening) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (listening) ::listen(fd, 64);
    // bind was given port 0, so the kernel chose a free port. getsockname reads the chosen port
    // back into a, and ntohs converts it from network order.
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
  }
  ~LoopbackPort() { ::close(fd); }
};

// Drives the runner as an event loop for span. poll waits at most 5 ms on the runner's current
// descriptors, each ready one goes to onReady, and onDeadline runs on every pass whether or not
// anything was ready. The descriptor list is fetched anew on each pass, so descriptors the runner
// opens or drops are followed.
void run(agent::AgentRunner& runner, std::chrono::milliseconds span) {
  const auto until = agent::AgentRunner::Clock::now() + span;
  while (agent::AgentRunner::Clock::now() < until) {
    std::vector<pollfd> fds = runner.fds();
    ::poll(fds.data(), fds.size(), 5);
    for (const pollfd& p : fds)
      if (p.revents) runner.onReady(p);
    runner.onDeadline();
  }
}

std::uint64_t successes(const std::string& metrics, const std::string& target) {
  const std::regex line("velmora_probes_total\\{target=\"" + std::regex_replace(target, std::regex("[.:]"), "\\$&") +
                        "\"[^}]*result=\"success\"\\} ([0-9]+)");
  std::smatch m;
  return std::regex_search(metrics, m, line) ? std::stoull(m[1]) : 0;
}

// The trailing 0 fills the target's line field, since these targets come from no file.
agent::AgentTarget tcpTarget(const std::string& host, std::uint16_t port, const std::string& label = {}) {
  return {host, label, ping::ProbeChoice{ping::ProbeChoice::Kind::Tcp, port}, 0};
}

TEST(AgentRunner, ProbesEveryTargetEachPeriodAndKeepsCountersOverAReload) {
  const LoopbackPort open(true);
  const LoopbackPort closed(false);
  agent::AgentConfig config;
  config.listen = {"127.0.0.1", 0, false};
  config.period = 50ms;
  config.timeout = 1000ms;
  // localhost is probed at the port that is only bound, so its successes come from refused
  // connects.
  config.targets = {tcpTarget("127.0.0.1", open.port, "web"), tcpTarget("localhost", closed.port)};
  agent::AgentRunner runner(config);
  std::string error;
  ASSERT_TRUE(runner.listen(error)) << error;
  run(runner, 600ms);
  std::string metrics = runner.metrics();
  const std::uint64_t webBefore = successes(metrics, "127.0.0.1");
  // 600 ms at a 50 ms period allows about twelve rounds, so requiring at least eight leaves slack
  // for scheduling.
  EXPECT_GE(webBefore, 8U) << metrics;
  EXPECT_GE(successes(metrics, "localhost"), 8U) << "a refused connect is a reply\n" << metrics;
  // Each target has an info line carrying its label, its resolved address and its method, with the
  // value 1.
  EXPECT_NE(metrics.find("{target=\"127.0.0.1\",label=\"web\",address=\"127.0.0.1\",method=\"tcp:" +
                         std::to_string(open.port) + "\"} 1"),
            std::string::npos)
      << metrics;

  // "localhost" leaves the list, "127.0.0.2" joins it; 127.0.0.1 stays.
  config.targets = {tcpTarget("127.0.0.1", open.port, "web"), tcpTarget("127.0.0.2", open.port)};
  runner.reload(config);
  run(runner, 600ms);
  metrics = runner.metrics();
  EXPECT_GE(successes(metrics, "127.0.0.1"), webBefore + 8) << "its counters go on\n" << metrics;
  EXPECT_GE(successes(metrics, "127.0.0.2"), 8U) << metrics;
  // By the end of this second 600 ms run, the dropped target no longer appears anywhere in the
  // scrape.
  EXPECT_EQ(metrics.find("\"localhost\""), std::string::npos) << "gone after five periods\n" << metrics;
}

}  // namespace

namespace {

// With metric_names = smokeping the scrape carries the SmokePing prober's
// names and buckets; with a history file every probe is kept in it.
TEST(AgentRunner, SmokepingNamesAndAHistoryFile) {
  const LoopbackPort open(true);
  // mkdtemp replaces the XXXXXX in place, and the folder is removed at the end of the test.
  char folder[] = "/tmp/velmora-agent-history-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/history.sqlite3";
  agent::AgentConfig config;
  config.listen = {"127.0.0.1", 0, false};
  config.period = 50ms;
  config.names = agent::MetricNames::Smokeping;
  config.historyPath = path;
  config.targets = {tcpTarget("127.0.0.1", open.port)};
  std::uint64_t finished = 0;
  {
    agent::AgentRunner runner(config);
    std::string error;
    ASSERT_TRUE(runner.listen(error)) << error;
    run(runner, 400ms);
    const std::string metrics = runner.metrics();
    // With the smokeping names, series carry host and ip labels, and the check below finds none of
    // the default-prefixed names.
    EXPECT_TRUE(std::regex_search(metrics, std::regex("smokeping_requests_total\\{host=\"127.0.0.1\",ip=\"127.0.0.1\"\\} [1-9]")))
        << metrics;
    // These checks pin two bucket bounds: the lowest, 0.00005, and 26.2144.
    EXPECT_NE(metrics.find("smokeping_response_duration_seconds_bucket{host=\"127.0.0.1\",ip=\"127.0.0.1\",le=\"0.00005\"}"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find(",le=\"26.2144\"}"), std::string::npos) << metrics;
    EXPECT_EQ(metrics.find("velmora_"), std::string::npos) << metrics;
    // The count is read inside the scope, before the runner ends, so that it can be compared with
    // the stored rows.
    finished = runner.probesFinished();
  }  // the runner's end writes what waits
  // The runner is gone at this point, so the file is opened read-only after its final write.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*), min(rtt_us) FROM probe", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  // Every finished probe must have exactly one row in the probe table.
  EXPECT_EQ(static_cast<std::uint64_t>(sqlite3_column_int64(count, 0)), finished);
  // A positive minimum shows that no stored row has a zero round trip.
  EXPECT_GT(sqlite3_column_int64(count, 1), 0) << "round trips in microseconds";
  sqlite3_finalize(count);
  sqlite3_close(db);
  std::filesystem::remove_all(folder);
}

}  // namespace
