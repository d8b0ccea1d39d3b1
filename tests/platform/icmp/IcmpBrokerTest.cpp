// velmora-icmp-helper as whoever may start it would use it: over the socket
// pair, without our client, from a process that holds no capability. It
// must hand out no descriptor, build every packet itself from the checked
// fields, refuse what a ping socket would not allow a user, and cut a flood
// to its rate. Each test runs in a child process in a network namespace of
// its own (loopback and a veth pair with nobody behind it), so nothing
// leaves this machine and dropped capabilities stay dropped there. The
// helper gains its capability here because the tests run as root, who gets
// every capability at exec.
#include "platform/icmp/BrokerProtocol.h"
#include "platform/icmp/BrokerRateLimit.h"
#include "platform/icmp/CapabilityDrop.h"
#include "platform/icmp/IcmpBrokerClient.h"
#include "platform/icmp/IpStatus.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace platform::icmp::broker;
using platform::icmp::IcmpBrokerClient;

const std::string kHelper = std::string(VELMORA_BINARY_DIR) + "/libexec/velmora/velmora-icmp-helper";

// On the veth pair's subnet, but nobody's: its neighbour entry is fixed, so
// echoes there leave and are never answered, not even by a failed lookup.
constexpr const char* kSilentAddress = "10.99.0.2";
constexpr const char* kSubnetBroadcast = "10.99.0.255";

// Runs body in a child process in a fresh network namespace and returns its
// exit status (0 = passed). The child prints why it failed.
int inPrivateNetwork(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(90);
    const char* setup =
        "ip link set lo up && ip link add vb0 type veth peer name vb1 && "
        "ip addr add 10.99.0.1/24 dev vb0 && ip link set vb0 up && ip link set vb1 up && "
        "ip neigh add 10.99.0.2 lladdr 02:00:00:00:00:02 dev vb0 nud permanent";
    if (std::system(setup) != 0) ::_exit(91);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

std::array<std::uint8_t, 16> inet(const char* text) {
  std::array<std::uint8_t, 16> address{};
  ::inet_pton(AF_INET, text, address.data());
  return address;
}

std::array<std::uint8_t, 16> inet6(const char* text) {
  std::array<std::uint8_t, 16> address{};
  ::inet_pton(AF_INET6, text, address.data());
  return address;
}

// The helper started by hand, as the review's script did: a socket pair,
// the helper on one end, and every message read with room for descriptors
// so that any it passed would be seen.
class HandStartedHelper {
 public:
  HandStartedHelper() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
    ours_ = ends[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    const char* argv[] = {"velmora-icmp-helper", "--socket-fd", "3", "--family", "inet", "--family", "inet6", nullptr};
    char* const noEnvironment[] = {nullptr};
    ::posix_spawn(&pid_, kHelper.c_str(), &actions, nullptr, const_cast<char* const*>(argv), noEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
  }
  ~HandStartedHelper() { finish(); }

  // Closes our end and returns the helper's exit status.
  int finish() {
    if (ours_ >= 0) ::close(ours_);
    ours_ = -1;
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
  }

  bool send(std::span<const std::uint8_t> bytes) {
    return ::send(ours_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  bool send(const ProbeRequest& request) { return send(encodeRequest(request)); }

  // The next message within timeoutMs; descriptorsSeen counts every
  // descriptor that came with any message so far.
  std::optional<std::vector<std::uint8_t>> receive(int timeoutMs = 5000) {
    pollfd watched{ours_, POLLIN, 0};
    if (::poll(&watched, 1, timeoutMs) <= 0) return std::nullopt;
    std::array<std::uint8_t, 512> bytes{};
    alignas(cmsghdr) std::array<char, 1024> control{};
    iovec part{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t received = ::recvmsg(ours_, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (received <= 0) return std::nullopt;
    if (message.msg_flags & MSG_CTRUNC) ++descriptorsSeen;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
        descriptorsSeen += static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
      else
        ++descriptorsSeen;  // nothing else is expected either
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + received);
  }

  std::optional<ProbeAnswer> answer(int timeoutMs = 5000) {
    const auto bytes = receive(timeoutMs);
    return bytes ? parseAnswer(*bytes) : std::nullopt;
  }

  int descriptorsSeen = 0;

 private:
  int ours_ = -1;
  pid_t pid_ = -1;
};

ProbeRequest echoTo(const std::array<std::uint8_t, 16>& destination, std::uint32_t id,
                    Family family = Family::Inet) {
  ProbeRequest request;
  request.family = family;
  request.ttl = 64;
  request.requestId = id;
  request.sequence = static_cast<std::uint16_t>(id);
  request.payloadSize = 56;
  request.timeoutMs = 2000;
  request.destination = destination;
  request.fill = 'v';
  return request;
}

// Whether this process holds a raw socket of any family.
bool holdsRawSocket() {
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return true;
  bool found = false;
  while (const dirent* entry = ::readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    int type = 0;
    socklen_t length = sizeof type;
    if (entry->d_name[0] != '.' && ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_RAW)
      found = true;
  }
  ::closedir(fds);
  return found;
}

#define CHECK_OR(code, condition)                                       \
  do {                                                                  \
    if (!(condition)) {                                                 \
      std::fprintf(stderr, "line %d: %s failed\n", __LINE__, #condition); \
      return code;                                                      \
    }                                                                   \
  } while (0)

class IcmpBrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper gets its capability and namespaces need root here";
  }
};

TEST_F(IcmpBrokerTest, WhoeverStartsItGetsAnswersButNeverASocket) {
  const int failed = inPrivateNetwork([] {
              // The watcher on the host sees what the helper puts on loopback.
              const int watcher = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
              CHECK_OR(1, watcher >= 0);
              CHECK_OR(2, platform::icmp::dropAllCapabilities());
              CHECK_OR(3, ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP) < 0);  // really without
              HandStartedHelper helper;
              const auto hello = helper.receive();
              CHECK_OR(4, hello && parseHello(*hello) == (Hello{true, true, 0, 0}));
              CHECK_OR(5, helper.send(echoTo(inet("127.0.0.1"), 1)));
              CHECK_OR(6, helper.send(echoTo(inet6("::1"), 2, Family::Inet6)));
              for (int i = 0; i < 2; ++i) {
                const auto answer = helper.answer();
                CHECK_OR(7, answer && answer->kind == AnswerKind::Reply && answer->status == 0);
                const auto expected = answer->requestId == 1 ? inet("127.0.0.1") : inet6("::1");
                CHECK_OR(8, answer->from == expected);
              }
              CHECK_OR(9, helper.descriptorsSeen == 0);
              ::close(watcher);
              CHECK_OR(10, !holdsRawSocket());
              // Our end closed, it ends.
              CHECK_OR(11, helper.finish() == 0);
              return 0;
            });
  EXPECT_EQ(failed, 0) << "the child printed the line that failed";
}

TEST_F(IcmpBrokerTest, ThePacketIsTheHelpersOwnWithTheHostsSourceAddress) {
  const int failed = inPrivateNetwork([] {
              const int watcher = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
              CHECK_OR(1, watcher >= 0);
              CHECK_OR(2, platform::icmp::dropAllCapabilities());
              HandStartedHelper helper;
              CHECK_OR(3, helper.receive());
              ProbeRequest request = echoTo(inet("127.0.0.1"), 5);
              request.ttl = 7;
              CHECK_OR(4, helper.send(request));
              const auto answer = helper.answer();
              CHECK_OR(5, answer && answer->kind == AnswerKind::Reply);
              // Find our request among what loopback carried.
              std::array<std::uint8_t, 2048> packet{};
              for (int i = 0; i < 10; ++i) {
                pollfd watched{watcher, POLLIN, 0};
                CHECK_OR(6, ::poll(&watched, 1, 2000) == 1);
                const ssize_t length = ::recv(watcher, packet.data(), packet.size(), 0);
                CHECK_OR(7, length >= 28);
                const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
                if (packet[header] != 8) continue;  // the reply
                CHECK_OR(8, header == 20);  // no options of anyone's
                CHECK_OR(9, length == 20 + 8 + static_cast<ssize_t>(request.payloadSize));
                CHECK_OR(10, packet[8] == 7);  // the TTL asked for
                const auto source = inet("127.0.0.1");
                CHECK_OR(11, std::memcmp(&packet[12], source.data(), 4) == 0);
                CHECK_OR(12, std::memcmp(&packet[28], answer->nonce.data(), kNonceSize) == 0);
                for (std::size_t at = 28 + kNonceSize; at < static_cast<std::size_t>(length); ++at)
                  CHECK_OR(13, packet[at] == 'v');
                return 0;
              }
              return 14;
            });
  EXPECT_EQ(failed, 0) << "the child printed the line that failed";
}

// Each request a user could not make with a ping socket is answered with a
// refusal (or the kernel's, for a subnet's broadcast address), and the
// helper goes on serving.
TEST_F(IcmpBrokerTest, ForgedHeadersBroadcastAndMulticastAreRefused) {
  const int failed = inPrivateNetwork([] {
              CHECK_OR(1, platform::icmp::dropAllCapabilities());
              HandStartedHelper helper;
              CHECK_OR(2, helper.receive());
              struct Case {
                const char* what;
                std::vector<std::uint8_t> bytes;
                AnswerKind kind;
                std::uint32_t status;
              };
              const auto bytesOf = [](const ProbeRequest& request) {
                const auto bytes = encodeRequest(request);
                return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
              };
              // A caller's own IPv4 header with a forged source, after and instead of the record.
              std::vector<std::uint8_t> forged = bytesOf(echoTo(inet("127.0.0.1"), 10));
              const std::uint8_t ipHeader[20] = {0x45, 0, 0, 28, 0, 0, 0x40, 0, 64, 1, 0, 0, 8, 8, 8, 8, 127, 0, 0, 1};
              forged.insert(forged.end(), std::begin(ipHeader), std::end(ipHeader));
              std::vector<std::uint8_t> headerOnly(std::begin(ipHeader), std::end(ipHeader));
              headerOnly.resize(kRequestSize, 0);
              std::vector<std::uint8_t> smuggledSource = bytesOf(echoTo(inet("127.0.0.1"), 12));
              smuggledSource[20] = 8;  // a second address behind the destination
              const std::vector<Case> cases = {
                  {"caller's header appended", forged, AnswerKind::Refused, platform::icmp::IP_BAD_REQ},
                  {"caller's header as the record", headerOnly, AnswerKind::Refused, platform::icmp::IP_BAD_REQ},
                  {"smuggled source", smuggledSource, AnswerKind::Refused, platform::icmp::IP_BAD_REQ},
                  {"limited broadcast", bytesOf(echoTo(inet("255.255.255.255"), 13)), AnswerKind::Refused,
                   platform::icmp::IP_BAD_DESTINATION},
                  {"multicast", bytesOf(echoTo(inet("224.0.0.1"), 14)), AnswerKind::Refused,
                   platform::icmp::IP_BAD_DESTINATION},
                  {"unspecified", bytesOf(echoTo(inet("0.0.0.0"), 15)), AnswerKind::Refused,
                   platform::icmp::IP_BAD_DESTINATION},
                  {"IPv6 all nodes", bytesOf(echoTo(inet6("ff02::1"), 16, Family::Inet6)), AnswerKind::Refused,
                   platform::icmp::IP_BAD_DESTINATION},
                  {"IPv6 unspecified", bytesOf(echoTo(inet6("::"), 17, Family::Inet6)), AnswerKind::Refused,
                   platform::icmp::IP_BAD_DESTINATION},
                  {"subnet broadcast", bytesOf(echoTo(inet(kSubnetBroadcast), 18)), AnswerKind::Local,
                   platform::icmp::IP_BAD_DESTINATION},
              };
              for (const Case& c : cases) {
                CHECK_OR(3, helper.send(c.bytes));
                const auto answer = helper.answer();
                if (!answer || answer->kind != c.kind || answer->status != c.status) {
                  std::fprintf(stderr, "%s: kind %d status %u\n", c.what, answer ? static_cast<int>(answer->kind) : -1,
                               answer ? answer->status : 0);
                  return 4;
                }
              }
              // Still serving, and still never a descriptor.
              CHECK_OR(5, helper.send(echoTo(inet("127.0.0.1"), 20)));
              const auto answer = helper.answer();
              CHECK_OR(6, answer && answer->kind == AnswerKind::Reply && answer->requestId == 20);
              CHECK_OR(7, helper.descriptorsSeen == 0);
              return 0;
            });
  EXPECT_EQ(failed, 0) << "the child printed the line that failed";
}

TEST_F(IcmpBrokerTest, AFloodIsCutToThePingRate) {
  const int failed = inPrivateNetwork([] {
              CHECK_OR(1, platform::icmp::dropAllCapabilities());
              HandStartedHelper helper;
              CHECK_OR(2, helper.receive());
              constexpr int kFlood = 400;
              const auto start = std::chrono::steady_clock::now();
              int replies = 0, limited = 0, answers = 0;
              const auto count = [&](const ProbeAnswer& answer) {
                ++answers;
                if (answer.kind == AnswerKind::Reply) ++replies;
                if (answer.kind == AnswerKind::Refused && answer.refusal == Refusal::RateLimited) ++limited;
              };
              // Answers are read as they come, as a caller must: the helper
              // drops what a caller leaves unread rather than wait for it.
              for (std::uint32_t id = 1; id <= kFlood; ++id) {
                CHECK_OR(3, helper.send(echoTo(inet("127.0.0.1"), id)));
                while (const auto answer = helper.answer(0)) count(*answer);
              }
              while (answers < kFlood) {
                const auto answer = helper.answer();
                CHECK_OR(4, answer);
                count(*answer);
              }
              const auto took = std::chrono::steady_clock::now() - start;
              // However slowly this machine ran, no more got through than
              // the burst and what the time taken earned.
              const long earned = static_cast<long>(took / BrokerRateLimit::kInterval);
              std::fprintf(stderr, "%d replies, %d refused in %lld ms\n", replies, limited,
                           static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
              CHECK_OR(5, replies >= BrokerRateLimit::kBurst);
              CHECK_OR(6, replies <= BrokerRateLimit::kBurst + earned + 1);
              CHECK_OR(7, replies + limited == kFlood);
              return 0;
            });
  EXPECT_EQ(failed, 0) << "the child printed the line that failed";
}

TEST_F(IcmpBrokerTest, WaitingRequestsAreCappedAndNumbersCannotBeReused) {
  const int failed = inPrivateNetwork([] {
              CHECK_OR(1, platform::icmp::dropAllCapabilities());
              HandStartedHelper helper;
              CHECK_OR(2, helper.receive());
              // Nobody answers these; pace them under the rate so only the cap refuses.
              std::uint32_t id = 1;
              int tooMany = 0;
              for (; id <= kMaxInFlight + 4; ++id) {
                ProbeRequest request = echoTo(inet(kSilentAddress), id);
                request.timeoutMs = kMaxTimeoutMs;
                CHECK_OR(3, helper.send(request));
                if (id > static_cast<std::uint32_t>(BrokerRateLimit::kBurst / 2))
                  ::usleep(static_cast<useconds_t>(std::chrono::microseconds(BrokerRateLimit::kInterval).count() + 5000));
                if (const auto early = helper.answer(0)) {
                  CHECK_OR(4, early->kind == AnswerKind::Refused && early->refusal == Refusal::TooManyInFlight);
                  ++tooMany;
                }
              }
              while (const auto late = helper.answer(200)) {
                CHECK_OR(5, late->kind == AnswerKind::Refused && late->refusal == Refusal::TooManyInFlight);
                ++tooMany;
              }
              CHECK_OR(6, tooMany == 4);
              // A waiting request's number or sequence a second time.
              ProbeRequest again = echoTo(inet("127.0.0.1"), 1);
              again.sequence = 999;
              CHECK_OR(7, helper.send(again));
              const auto duplicate = helper.answer();
              CHECK_OR(8, duplicate && duplicate->refusal == Refusal::DuplicateId);
              return 0;
            });
  EXPECT_EQ(failed, 0) << "the child printed the line that failed";
}

// The program's side: several requests out at once, each answer handed to
// the one that asked, a given-up one dropped when it comes.
TEST_F(IcmpBrokerTest, TheClientMatchesAnswersByNumber) {
  const int failed = inPrivateNetwork([] {
              CHECK_OR(1, platform::icmp::dropAllCapabilities());
              pid_t helperPid = -1;
              {
                IcmpBrokerClient client(kHelper);
                int error = 0;
                CHECK_OR(2, client.ready(Family::Inet, error) && client.ready(Family::Inet6, error));
                helperPid = client.helperProcess();
                CHECK_OR(3, helperPid > 0);
                std::vector<ProbeRequest> requests = {echoTo(inet("127.0.0.1"), 0), echoTo(inet6("::1"), 0, Family::Inet6),
                                                      echoTo(inet(kSilentAddress), 0), echoTo(inet("127.0.0.1"), 0)};
                requests[1].sequence = 2;
                requests[2].sequence = 3;
                requests[2].timeoutMs = 300;
                requests[3].sequence = 4;
                for (ProbeRequest& request : requests) CHECK_OR(4, client.submit(request, error));
                CHECK_OR(5, requests[0].requestId != requests[1].requestId);
                client.forget(requests[3].requestId);
                // Asked for in the reverse order of their coming.
                const auto waitFor = [&](std::uint32_t id) -> std::optional<ProbeAnswer> {
                  for (int i = 0; i < 100; ++i) {
                    if (auto answer = client.take(id)) return answer;
                    pollfd watched{client.descriptor(), POLLIN, 0};
                    ::poll(&watched, 1, 50);
                  }
                  return std::nullopt;
                };
                const auto silent = waitFor(requests[2].requestId);
                CHECK_OR(6, silent && silent->kind == AnswerKind::TimedOut);
                const auto six = waitFor(requests[1].requestId);
                CHECK_OR(7, six && six->kind == AnswerKind::Reply && six->from == inet6("::1"));
                const auto four = waitFor(requests[0].requestId);
                CHECK_OR(8, four && four->kind == AnswerKind::Reply && four->from == inet("127.0.0.1"));
                CHECK_OR(9, !client.take(requests[3].requestId));
                CHECK_OR(10, !holdsRawSocket());
              }
              // The client gone, so is its helper.
              CHECK_OR(11, ::kill(helperPid, 0) != 0 && errno == ESRCH);
              return 0;
            });
  EXPECT_EQ(failed, 0) << "the child printed the line that failed";
}

TEST_F(IcmpBrokerTest, WithoutTheHelperRawIcmpIsNotPermitted) {
  const int failed = inPrivateNetwork([] {
              CHECK_OR(1, platform::icmp::dropAllCapabilities());
              IcmpBrokerClient client("/nonexistent/velmora-icmp-helper");
              int error = 0;
              CHECK_OR(2, !client.ready(Family::Inet, error) && error == EPERM);
              error = 0;
              CHECK_OR(3, !client.ready(Family::Inet6, error) && error == EPERM);
              ProbeRequest request = echoTo(inet("127.0.0.1"), 0);
              CHECK_OR(4, !client.submit(request, error));
              return 0;
            });
  EXPECT_EQ(failed, 0) << "the child printed the line that failed";
}

TEST_F(IcmpBrokerTest, HelperRefusesACommandLineItDoesNotExpect) {
  auto run = [](std::vector<std::string> args) {
    std::vector<char*> argv;
    std::string name = "velmora-icmp-helper";
    argv.push_back(name.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* noEnvironment[] = {nullptr};
    ::posix_spawn(&child, kHelper.c_str(), &actions, nullptr, argv.data(), noEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(run({"--socket-fd", "3", "--family", "inet"}), 2);  // fd 3 is not open there
  EXPECT_EQ(run({"--socket-fd", "3", "--family", "bluetooth"}), 2);
}

// The program starts the helper again every half minute while raw sockets
// are refused and tells the refusal once itself; the helper adds nothing.
TEST_F(IcmpBrokerTest, AHelperWithoutTheCapabilityIsQuietAboutTheRefusal) {
  char log[] = "/tmp/velmora-helper-log-XXXXXX";
  const int logFd = ::mkstemp(log);
  ASSERT_GE(logFd, 0);
  const int status = inPrivateNetwork([logFd] {
    // Without it in the bounding set not even root gains it at exec.
    if (::prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0) != 0) return 90;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) != 0) return 91;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The log first: it may itself be descriptor 3.
    posix_spawn_file_actions_adddup2(&actions, logFd, 2);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    std::string name = "velmora-icmp-helper", fdOption = "--socket-fd", fd = "3", familyOption = "--family",
                inetName = "inet", inet6Name = "inet6";
    char* argv[] = {name.data(), fdOption.data(), fd.data(), familyOption.data(), inetName.data(),
                    familyOption.data(), inet6Name.data(), nullptr};
    char* noEnvironment[] = {nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, kHelper.c_str(), &actions, nullptr, argv, noEnvironment) != 0) return 92;
    int helperStatus = 0;
    ::waitpid(child, &helperStatus, 0);
    return WIFEXITED(helperStatus) ? WEXITSTATUS(helperStatus) : 93;
  });
  EXPECT_EQ(status, 1) << "the helper should end: it has no socket to serve";
  std::string said(4096, '\0');
  said.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::pread(logFd, said.data(), said.size(), 0))));
  ::close(logFd);
  ::unlink(log);
  EXPECT_EQ(said, "");
}

TEST(HelperPath, IsInLibexecBesideTheProgramsFolder) {
  EXPECT_EQ(IcmpBrokerClient::helperBeside("/usr/bin/velmora"), "/usr/bin/../libexec/velmora/velmora-icmp-helper");
  EXPECT_EQ(IcmpBrokerClient::helperBeside("velmora"), "");
}

}  // namespace
