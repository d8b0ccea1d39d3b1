// The metrics endpoint over real loopback connections: what it serves, the
// answers to wrong requests, and clients that are slow or too big, none of
// which may hold up the event loop the pinging runs on.
#include "history/MetricsExposition.h"
#include "history/MetricsRequest.h"
#include "history/MetricsServer.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using history::MetricsExposition;
using history::MetricsServer;

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "history_metrics_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

// A blocking client on its own thread, so the server keeps its event loop.
class Client {
 public:
  Client(quint16 port, std::string request, bool closeAfter = true) {
    thread_ = std::thread([this, port, request, closeAfter] {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        done_ = true;
        return;
      }
      [[maybe_unused]] ssize_t sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      (void)closeAfter;
      char buffer[4096];
      ssize_t n;
      pollfd p{fd, POLLIN, 0};
      while (poll(&p, 1, 10000) > 0 && (n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer_.append(buffer, static_cast<std::size_t>(n));
      close(fd);
      done_ = true;
    });
  }
  ~Client() {
    if (thread_.joinable()) thread_.join();
  }
  bool done() const { return done_; }
  const std::string& answer() const { return answer_; }

 private:
  std::thread thread_;
  std::string answer_;
  std::atomic<bool> done_ = false;
};

bool serveUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

struct Endpoint {
  MetricsExposition metrics{ping::LatencyThresholds{}};
  std::unique_ptr<MetricsServer> server;
  Endpoint() {
    app();
    server = std::make_unique<MetricsServer>([this] { return metrics.render(); });
    EXPECT_TRUE(server->listen({QHostAddress(QHostAddress::LocalHost), 0}));
  }
  std::string ask(const std::string& request) {
    Client client(server->port(), request);
    EXPECT_TRUE(serveUntil([&] { return client.done(); }));
    return client.answer();
  }
};

TEST(MetricsExposition, HistogramCountsLossAndJitterPerTarget) {
  MetricsExposition m(ping::LatencyThresholds{});
  // 10 ms, 160 ms, a timeout, 20 ms, an unreachable: buckets are cumulative.
  m.add("8.8.8.8", {0, 0, true, 10}, 0);
  m.add("8.8.8.8", {1, 1, true, 160}, 0);
  m.add("8.8.8.8", {2, 2, false, 0}, 11010);
  m.add("8.8.8.8", {3, 3, true, 20}, 0);
  m.add("8.8.8.8", {4, 4, false, 0}, 11003);
  const std::string text = m.render();
  for (const char* line : {
           "velmora_probe_rtt_seconds_bucket{target=\"8.8.8.8\",le=\"0.01\"} 1\n",
           "velmora_probe_rtt_seconds_bucket{target=\"8.8.8.8\",le=\"0.025\"} 2\n",
           "velmora_probe_rtt_seconds_bucket{target=\"8.8.8.8\",le=\"0.15\"} 2\n",
           "velmora_probe_rtt_seconds_bucket{target=\"8.8.8.8\",le=\"0.225\"} 3\n",
           "velmora_probe_rtt_seconds_bucket{target=\"8.8.8.8\",le=\"0.3\"} 3\n",
           "velmora_probe_rtt_seconds_bucket{target=\"8.8.8.8\",le=\"+Inf\"} 3\n",
           "velmora_probe_rtt_seconds_sum{target=\"8.8.8.8\"} 0.19\n",
           "velmora_probe_rtt_seconds_count{target=\"8.8.8.8\"} 3\n",
           "velmora_probes_total{target=\"8.8.8.8\",result=\"success\"} 3\n",
           "velmora_probes_total{target=\"8.8.8.8\",result=\"timeout\"} 1\n",
           "velmora_probes_total{target=\"8.8.8.8\",result=\"error\"} 1\n",
           "velmora_loss_ratio{target=\"8.8.8.8\"} 0.4\n",
           // |160-10| = 150, |20-160| = 140: 9.375, then 9.375 + 130.625/16.
           "velmora_jitter_seconds{target=\"8.8.8.8\"} 0.0175390625\n",
           "# TYPE velmora_probe_rtt_seconds histogram\n",
           "velmora_probe_method_info{target=\"8.8.8.8\",method=\"icmp\"} 1\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

TEST(MetricsExposition, MethodOfTheLastProbeIsShownPerTarget) {
  MetricsExposition m(ping::LatencyThresholds{});
  m.add("a", {0, 0, true, 10}, 0, "icmp");
  m.add("a", {1, 1, true, 12}, 0, "tcp:443");
  m.add("b", {1, 1, false, 0}, 11010, "tcp:80");
  const std::string text = m.render();
  EXPECT_NE(text.find("velmora_probe_method_info{target=\"a\",method=\"tcp:443\"} 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("velmora_probe_method_info{target=\"b\",method=\"tcp:80\"} 1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("method=\"icmp\""), std::string::npos) << text;  // a's earlier method is gone
}

TEST(MetricsExposition, BucketsFollowTheThresholdsAndLabelsAreEscaped) {
  MetricsExposition m(ping::LatencyThresholds{40, 100});
  EXPECT_EQ(m.bucketBounds(), std::vector<double>({0.005, 0.01, 0.02, 0.025, 0.04, 0.07, 0.1, 0.2, 0.4}));
  m.add("a\"b\\c\nd", {0, 0, true, 5}, 0);
  EXPECT_NE(m.render().find("{target=\"a\\\"b\\\\c\\nd\",le=\"0.005\"} 1\n"), std::string::npos) << m.render();
}

TEST(MetricsExposition, GatewayAndVerdictOnlyOnceTheGatewayWasProbed) {
  MetricsExposition metrics(ping::LatencyThresholds{});
  metrics.add("8.8.8.8", {0, 0, true, 400}, 0);
  const std::string before = metrics.render();
  EXPECT_EQ(before.find("velmora_gateway"), std::string::npos) << before;
  EXPECT_EQ(before.find("velmora_lag_verdict"), std::string::npos) << before;
  struct Case {
    std::optional<std::chrono::microseconds> rtt;
    insight::LagVerdict verdict;
    const char* gauge;
    const char* verdicts;
  };
  const std::vector<Case> cases = {
      {std::chrono::milliseconds(3), insight::LagVerdict::BeyondYourNetwork,
       "velmora_gateway_rtt_seconds{gateway=\"10.0.0.1\"} 0.003\n",
       "velmora_lag_verdict{verdict=\"none\"} 0\nvelmora_lag_verdict{verdict=\"local_network\"} 0\n"
       "velmora_lag_verdict{verdict=\"beyond_your_network\"} 1\n"},
      // A gateway on the same desk answers within a millisecond.
      {std::chrono::microseconds(46), insight::LagVerdict::BeyondYourNetwork,
       "velmora_gateway_rtt_seconds{gateway=\"10.0.0.1\"} 4.6e-05\n",
       "velmora_lag_verdict{verdict=\"none\"} 0\nvelmora_lag_verdict{verdict=\"local_network\"} 0\n"
       "velmora_lag_verdict{verdict=\"beyond_your_network\"} 1\n"},
      {std::nullopt, insight::LagVerdict::LocalNetwork, "velmora_gateway_rtt_seconds{gateway=\"10.0.0.1\"} NaN\n",
       "velmora_lag_verdict{verdict=\"none\"} 0\nvelmora_lag_verdict{verdict=\"local_network\"} 1\n"
       "velmora_lag_verdict{verdict=\"beyond_your_network\"} 0\n"},
  };
  for (const Case& c : cases) {
    metrics.setGateway("10.0.0.1", c.rtt, c.verdict);
    const std::string text = metrics.render();
    EXPECT_EQ(text.rfind(before, 0), 0U) << "the target's figures come first, unchanged";
    EXPECT_NE(text.find("# TYPE velmora_gateway_rtt_seconds gauge\n"), std::string::npos) << text;
    EXPECT_NE(text.find(c.gauge), std::string::npos) << text;
    EXPECT_NE(text.find(c.verdicts), std::string::npos) << text;
  }
}

TEST(MetricsListen, AddressesAndWhatIsRefused) {
  struct Row {
    const char* text;
    const char* host;  // nullptr: refused
    quint16 port;
  };
  const std::vector<Row> rows = {
      {"127.0.0.1:9105", "127.0.0.1", 9105}, {"9105", "127.0.0.1", 9105},  {":9105", "127.0.0.1", 9105},
      {"0.0.0.0:80", "0.0.0.0", 80},         {"[::1]:9105", "::1", 9105},  {" 10.1.2.3:1 ", "10.1.2.3", 1},
      {"localhost:9105", nullptr, 0},        {"127.0.0.1:0", nullptr, 0},  {"127.0.0.1:65536", nullptr, 0},
      {"127.0.0.1:", nullptr, 0},            {"::1:9105", nullptr, 0},     {"127.0.0.1:+5", nullptr, 0},
      {"abc", nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto address = history::parseListenAddress(QString::fromLatin1(row.text));
    ASSERT_EQ(address.has_value(), row.host != nullptr);
    if (!address) continue;
    EXPECT_EQ(address->host, QHostAddress(QString::fromLatin1(row.host)));
    EXPECT_EQ(address->port, row.port);
  }
}

TEST(MetricsServer, AnswersEachKindOfRequest) {
  Endpoint e;
  e.metrics.add("8.8.8.8", {0, 0, true, 12}, 0);
  const std::string ok = e.ask("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(ok.rfind("HTTP/1.1 200 OK\r\n", 0), 0U) << ok;
  EXPECT_NE(ok.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
  EXPECT_NE(ok.find("velmora_probes_total{target=\"8.8.8.8\",result=\"success\"} 1\n"), std::string::npos);
  const std::size_t bodyAt = ok.find("\r\n\r\n") + 4;
  EXPECT_NE(ok.find("Content-Length: " + std::to_string(ok.size() - bodyAt) + "\r\n"), std::string::npos) << ok;

  const std::string head = e.ask("HEAD /metrics HTTP/1.0\r\n\r\n");
  EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0U) << head;
  EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "") << "HEAD has no body";

  const std::string query = e.ask("GET /metrics?x=1 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(query.rfind("HTTP/1.1 200 OK\r\n", 0), 0U) << query;

  const std::string post = e.ask("POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(post.rfind("HTTP/1.1 405 Method Not Allowed\r\n", 0), 0U) << post;
  EXPECT_NE(post.find("Allow: GET, HEAD\r\n"), std::string::npos);

  const std::string missing = e.ask("GET /secret HTTP/1.1\r\n\r\n");
  EXPECT_EQ(missing.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0U) << missing;

  for (const char* bad : {"HELLO\r\n\r\n", "GET /metrics\r\n\r\n", "GET metrics HTTP/1.1\r\n\r\n",
                          "GET /metrics HTTP/9\r\n\r\n", "GET  /metrics HTTP/1.1\r\n\r\n"}) {
    const std::string answer = e.ask(bad);
    EXPECT_EQ(answer.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0U) << bad << " -> " << answer;
  }

  const std::string huge = e.ask("GET /metrics HTTP/1.1\r\nX: " + std::string(20000, 'a'));
  EXPECT_EQ(huge.rfind("HTTP/1.1 431 ", 0), 0U) << huge.substr(0, 80);
}

// Lines may end in CRLF or in a bare LF (RFC 9112 lets a server accept it).
TEST(MetricsServer, AcceptsLinesEndedByABareLineFeed) {
  using Answer = history::MetricsRequest::Answer;
  const struct {
    const char* request;
    Answer answer;
  } cases[] = {
      {"GET /metrics HTTP/1.1\nHost: x\n\n", Answer::Metrics},
      {"GET /metrics HTTP/1.1\r\nHost: x\n\r\n", Answer::Metrics},
      {"GET /metrics HTTP/1.0\n\n", Answer::Metrics},
      {"GET /metrics HTTP/1.1\r\n\r\n", Answer::Metrics},
      {"GET /other HTTP/1.1\n\n", Answer::NotFound},
      {"GET /metrics HTTP/1.1\nHost: x\n", Answer::NeedMore},
      {"GET /metrics HTTP/1.1\r\r\n\r\n", Answer::BadRequest},  // a CR inside the line
  };
  for (const auto& c : cases) EXPECT_EQ(history::judgeMetricsRequest(c.request, 8192).answer, c.answer) << c.request;
  Endpoint e;
  e.metrics.add("127.0.0.1", {0, 0, true, 12}, 0);
  const std::string ok = e.ask("GET /metrics HTTP/1.1\nHost: x\n\n");
  EXPECT_EQ(ok.rfind("HTTP/1.1 200 OK\r\n", 0), 0U) << ok;
}

TEST(MetricsServer, SlowClientHoldsNothingUpAndIsCutOff) {
  Endpoint e;
  // Started before the client connects, so it runs at least as long as the
  // server's deadline for that client.
  QElapsedTimer t;
  t.start();
  // Sends half a request line and then nothing.
  Client slow(e.server->port(), "GET /met");
  // Meanwhile others are answered, and the loop runs freely.
  for (int i = 0; i < 3; ++i) {
    const std::string answer = e.ask("GET /metrics HTTP/1.1\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK", 0), 0U) << answer;
  }
  EXPECT_FALSE(slow.done()) << "the slow client was answered or dropped before its time";
  // Cut off after the client timeout, with nothing sent back.
  EXPECT_TRUE(serveUntil([&] { return slow.done(); }, MetricsServer::kClientTimeoutMs + 3000));
  EXPECT_GE(t.elapsed(), MetricsServer::kClientTimeoutMs);
  EXPECT_EQ(slow.answer(), "");
}

// Clients that connect and send half a request line, then wait; closing one
// frees its place at the server.
class IdleClients {
 public:
  // A crowd connects without waiting: beyond the listen queue a connect
  // would block until the server makes room.
  IdleClients(quint16 port, int count, bool crowd = false) {
    for (int i = 0; i < count; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (crowd ? SOCK_NONBLOCK : 0), 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        [[maybe_unused]] const ssize_t sent = send(fd, "GET /met", 8, MSG_NOSIGNAL);
      fds_.push_back(fd);
    }
  }
  ~IdleClients() {
    for (const int fd : fds_)
      if (fd >= 0) close(fd);
  }
  void closeOne(std::size_t index) {
    close(fds_.at(index));
    fds_[index] = -1;
  }

 private:
  std::vector<int> fds_;
};

TEST(MetricsServer, ServesAtMostTheCapAndTheNextWhenOneLeaves) {
  Endpoint e;
  IdleClients idle(e.server->port(), MetricsServer::kMaxClients);
  ASSERT_TRUE(serveUntil([&] { return e.server->clientCount() == MetricsServer::kMaxClients; }));
  // One more, with a whole request: it waits for a place.
  Client waiting(e.server->port(), "GET /metrics HTTP/1.1\r\n\r\n");
  serveUntil([] { return false; }, 300);
  EXPECT_EQ(e.server->clientCount(), MetricsServer::kMaxClients);
  EXPECT_FALSE(waiting.done());
  // The first to leave makes room for it.
  idle.closeOne(0);
  ASSERT_TRUE(serveUntil([&] { return waiting.done(); }));
  EXPECT_EQ(waiting.answer().rfind("HTTP/1.1 200 OK", 0), 0U) << waiting.answer();
}

std::size_t openDescriptors() {
  std::size_t count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dir && readdir(dir)) ++count;
  if (dir) closedir(dir);
  return count;
}

// With the descriptor limit nearly reached, a crowd of clients must neither
// make the event loop spin on a failing accept nor stop the endpoint for
// good: once they leave, the next request is answered.
TEST(MetricsServer, AtTheDescriptorLimitAcceptingPausesAndResumes) {
  Endpoint e;
  int go[2];
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The crowd runs in a child with the limit it was born with.
  const pid_t crowd = fork();
  if (crowd == 0) {
    close(go[1]);
    IdleClients clients(e.server->port(), 100, true);
    char byte = 0;
    [[maybe_unused]] const ssize_t n = read(go[0], &byte, 1);  // until told to leave
    _exit(0);
  }
  close(go[0]);
  rlimit lowered = saved;
  lowered.rlim_cur = openDescriptors() + 6;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

  // Count how often the loop wakes while the crowd waits: a retried
  // accept would wake it continuously.
  int wakeups = 0;
  const auto counter = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                        [&] { ++wakeups; });
  QEventLoop loop;
  QTimer::singleShot(1000, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(counter);
  const int served = e.server->clientCount();

  close(go[1]);
  int status = 0;
  waitpid(crowd, &status, 0);
  // The crowd gone, the endpoint answers again, still at the low limit:
  // once it has seen them leave (until then their descriptors are what the
  // limit allows, and the asking client could not even make its socket).
  EXPECT_TRUE(serveUntil([&] { return e.server->clientCount() == 0; }));
  const std::string answer = e.ask("GET /metrics HTTP/1.1\r\n\r\n");
  setrlimit(RLIMIT_NOFILE, &saved);
  std::printf("%d clients served at the limit, %d wake-ups in 1 s\n", served, wakeups);
  EXPECT_GT(served, 0);
  EXPECT_LT(served, MetricsServer::kMaxClients);  // the limit, not the cap, held them back
  EXPECT_LT(wakeups, 100);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK", 0), 0U) << answer;
}

}  // namespace

// A bound halfway between the default limits is 225 ms: a reply of 225 ms
// is counted at or below it, and the bound is written as it is compared.
TEST(MetricsExposition, ABoundHoldsTheReplyItNames) {
  MetricsExposition m(ping::LatencyThresholds{150, 300});
  for (double ms : {225.0, 224.999, 225.001, 150.0, 37.5}) m.add("t", {0, 0, true, ms}, 0);
  const std::string text = m.render();
  for (const char* line : {"le=\"0.0375\"} 1\n", "le=\"0.15\"} 2\n", "le=\"0.225\"} 4\n", "le=\"0.3\"} 5\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// A target typed half-way ("10.77.1") and probed for one tick, then the
// real one: the half-typed series leaves after the idle time, so no alert
// on it fires forever; the target that stays keeps its counts.
TEST(MetricsExposition, SeriesOfTargetsNoLongerProbedLeave) {
  MetricsExposition m(ping::LatencyThresholds{});
  m.forgetTargetsIdleFor(std::chrono::milliseconds(5000));
  m.add("10.77.1", {0, 0, false, 0}, 11010);
  for (std::int64_t at = 1000; at <= 5000; at += 1000) m.add("10.77.1.1", {at, at, true, 3}, 0);
  EXPECT_NE(m.render().find("velmora_loss_ratio{target=\"10.77.1\"} 1\n"), std::string::npos) << "idle 5 s, not more";
  m.add("10.77.1.1", {6000, 6000, true, 3}, 0);
  const std::string text = m.render();
  EXPECT_EQ(text.find("\"10.77.1\""), std::string::npos) << text;
  EXPECT_NE(text.find("velmora_probes_total{target=\"10.77.1.1\",result=\"success\"} 6\n"), std::string::npos) << text;
}

// Bounds given (the agent's, from 50 us) stand instead of the ones around
// the thresholds, each written exactly.
TEST(MetricsExposition, GivenBoundsStandInsteadOfTheThresholdBuckets) {
  MetricsExposition m(ping::LatencyThresholds{150, 300}, {100, 50, 150000, 26214400});
  EXPECT_EQ(m.bucketBounds(), std::vector<double>({0.00005, 0.0001, 0.15, 26.2144}));
  m.add("t", {0, 0, true, 0.046}, 0);
  const std::string text = m.render();
  EXPECT_NE(text.find("le=\"0.00005\"} 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("le=\"26.2144\"} 1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("le=\"0.225\""), std::string::npos) << text;
}

namespace {

insight::path::HopFigures hopAt(std::optional<std::string> address, double lossPercent, std::optional<double> avgMs) {
  insight::path::HopFigures hop;
  hop.address = std::move(address);
  hop.sent = 10;
  hop.lossPercent = lossPercent;
  hop.avgMs = avgMs;
  return hop;
}

}  // namespace

// The path's hops and the reading of it, per target, beside the target's
// own series; a silent hop keeps a series of loss under mtr's name for it,
// and the path leaves with its target or when it is no longer probed.
TEST(MetricsExposition, PathHopsAndWhereTheLagBeginsPerTarget) {
  MetricsExposition m(ping::LatencyThresholds{});
  m.forgetTargetsIdleFor(std::chrono::milliseconds(5000));
  m.add("far", {0, 0, true, 400}, 0);
  const std::string before = m.render();
  EXPECT_EQ(before.find("velmora_path_"), std::string::npos) << before;

  insight::path::PathReading reading;
  reading.lagFrom = 2;  // the third hop
  m.setPath("far", {hopAt("10.78.0.2", 0, 0.25), hopAt(std::nullopt, 100, std::nullopt),
                    hopAt("100.64.0.1", 12.5, 45.5), hopAt("10.78.4.2", 10, 46)},
            reading);
  const std::string text = m.render();
  EXPECT_EQ(text.rfind(before, 0), 0U) << "the target's figures come first, unchanged";
  for (const char* line : {
           "# TYPE velmora_path_hop_loss_ratio gauge\n",
           "velmora_path_hop_loss_ratio{target=\"far\",hop=\"1\",address=\"10.78.0.2\"} 0\n",
           "velmora_path_hop_loss_ratio{target=\"far\",hop=\"2\",address=\"???\"} 1\n",
           "velmora_path_hop_loss_ratio{target=\"far\",hop=\"3\",address=\"100.64.0.1\"} 0.125\n",
           "# TYPE velmora_path_hop_rtt_seconds gauge\n",
           "velmora_path_hop_rtt_seconds{target=\"far\",hop=\"1\",address=\"10.78.0.2\"} 0.00025\n",
           "velmora_path_hop_rtt_seconds{target=\"far\",hop=\"4\",address=\"10.78.4.2\"} 0.046\n",
           "velmora_path_lag_from_hop{target=\"far\"} 3\n",
           "velmora_path_loss_from_hop{target=\"far\"} 0\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("velmora_path_hop_rtt_seconds{target=\"far\",hop=\"2\""), std::string::npos)
      << "no round trip for a hop that never answered\n" << text;

  m.forgetPath("far");
  EXPECT_EQ(m.render(), before);

  m.setPath("far", {hopAt("10.78.0.2", 0, 0.25)}, {});
  m.add("near", {6000, 6000, true, 3}, 0);
  const std::string after = m.render();
  EXPECT_EQ(after.find("\"far\""), std::string::npos) << "a target gone idle takes its path along\n" << after;
}
