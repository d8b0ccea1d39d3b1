// Raw sockets without a capability in the program: the helper hands them over
// and the pool lends each to one echo at a time. The helper runs here as root,
// who gains every capability at exec, while the test process itself gives
// cap_net_raw up first, as a user's program would lack it.
#include "platform/icmp/CapabilityDrop.h"
#include "platform/icmp/RawSocketPool.h"

#include <linux/capability.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <vector>
#include <string>

namespace {

using platform::icmp::RawSocketPool;

const std::string kHelper = std::string(VELMORA_BINARY_DIR) + "/libexec/velmora/velmora-icmp-helper";

// Runs body in a child process and returns its exit status (0 = passed), so
// capabilities dropped there stay dropped only there.
int inChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

bool isRawIcmp(int fd) {
  int type = 0, protocol = 0;
  socklen_t length = sizeof type;
  ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length);
  length = sizeof protocol;
  ::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length);
  return type == SOCK_RAW && protocol == IPPROTO_ICMP;
}

bool isRawIcmp6(int fd) {
  int domain = 0, type = 0, protocol = 0;
  socklen_t length = sizeof domain;
  ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length);
  length = sizeof type;
  ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length);
  length = sizeof protocol;
  ::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length);
  return domain == AF_INET6 && type == SOCK_RAW && protocol == IPPROTO_ICMPV6;
}

class RawSocketPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper gets its capability only as root here";
  }
};

TEST_F(RawSocketPoolTest, WithoutTheCapabilityTheHelperHandsTheSocketsOver) {
  EXPECT_EQ(inChild([] {
              if (!platform::icmp::dropAllCapabilities()) return 1;
              if (::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP) >= 0) return 2;  // really without
              RawSocketPool pool(kHelper);
              int error = 0;
              auto first = pool.borrowInet(error);
              if (!first.valid() || !isRawIcmp(first.get())) return 3;
              // IPv4 and IPv6 came in one handover.
              if (pool.socketsHeld() != 2) return 4;
              return 0;
            }),
            0);
}

TEST_F(RawSocketPoolTest, EachSocketIsLentToOneEchoAtATimeAndKept) {
  EXPECT_EQ(inChild([] {
              if (!platform::icmp::dropAllCapabilities()) return 1;
              RawSocketPool pool(kHelper);
              int error = 0;
              int firstFd = -1;
              {
                auto first = pool.borrowInet(error);
                auto second = pool.borrowInet(error);  // the first still waits
                if (!first.valid() || !second.valid()) return 2;
                if (first.get() == second.get()) return 3;
                firstFd = first.get();
              }
              auto again = pool.borrowInet(error);  // given back: reused, not asked for anew
              if (again.get() != firstFd) return 4;
              if (pool.socketsHeld() != 4) return 5;
              return 0;
            }),
            0);
}

// The target's echoes and the gateway's run on two threads over the one
// pool: a socket is never lent to both at once, and no more are made than
// were ever out together.
TEST_F(RawSocketPoolTest, TwoThreadsNeverShareASocket) {
  EXPECT_EQ(inChild([] {
              RawSocketPool pool(kHelper);
              std::array<std::atomic<int>, 4096> holders{};
              std::atomic<bool> shared{false}, refused{false}, go{false};
              const auto echoes = [&] {
                while (!go) std::this_thread::yield();  // both start together
                for (int i = 0; i < 5000000; ++i) {
                  int error = 0;
                  auto lease = pool.borrowInet(error);
                  if (!lease.valid() || lease.get() >= static_cast<int>(holders.size())) {
                    refused = true;
                    return;
                  }
                  if (holders[static_cast<std::size_t>(lease.get())].fetch_add(1) != 0) shared = true;
                  holders[static_cast<std::size_t>(lease.get())].fetch_sub(1);
                }
              };
              std::thread target(echoes), gateway(echoes);
              go = true;
              target.join();
              gateway.join();
              if (refused) return 1;
              if (shared) return 2;
              if (pool.socketsHeld() > 2) return 3;
              return 0;
            }),
            0);
}

TEST_F(RawSocketPoolTest, Ipv6SocketsComeFromTheSameHandoverAndAreLentApart) {
  EXPECT_EQ(inChild([] {
              if (!platform::icmp::dropAllCapabilities()) return 1;
              if (::socket(AF_INET6, SOCK_RAW, IPPROTO_ICMPV6) >= 0) return 2;  // really without
              RawSocketPool pool(kHelper);
              int error = 0;
              auto inet6 = pool.borrowInet6(error);
              if (!inet6.valid() || !isRawIcmp6(inet6.get())) return 3;
              // The IPv4 socket of that handover is lent without asking again.
              auto inet = pool.borrowInet(error);
              if (!inet.valid() || !isRawIcmp(inet.get())) return 4;
              if (pool.socketsHeld() != 2) return 5;
              // A second IPv6 echo while the first waits gets its own socket.
              auto second6 = pool.borrowInet6(error);
              if (!second6.valid() || second6.get() == inet6.get() || !isRawIcmp6(second6.get())) return 6;
              return 0;
            }),
            0);
}

TEST_F(RawSocketPoolTest, WithoutHelperOrCapabilityTheRefusalIsReported) {
  EXPECT_EQ(inChild([] {
              if (!platform::icmp::dropAllCapabilities()) return 1;
              RawSocketPool pool("/nonexistent/velmora-icmp-helper");
              int error = 0;
              if (pool.borrowInet(error).valid()) return 2;
              if (error != EPERM) return 3;
              error = 0;
              if (pool.borrowInet6(error).valid()) return 4;
              return error == EPERM ? 0 : 5;
            }),
            0);
}

TEST_F(RawSocketPoolTest, HelperRefusesWhatItDoesNotExpect) {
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

// The program retries the helper every half minute while raw sockets are
// refused and tells the refusal once itself; the helper adds nothing to it.
TEST_F(RawSocketPoolTest, AHelperWithoutTheCapabilityIsQuietAboutTheRefusal) {
  char log[] = "/tmp/velmora-helper-log-XXXXXX";
  const int logFd = ::mkstemp(log);
  ASSERT_GE(logFd, 0);
  const int status = inChild([logFd] {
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
                inet = "inet", inet6 = "inet6";
    char* argv[] = {name.data(), fdOption.data(), fd.data(), familyOption.data(), inet.data(),
                    familyOption.data(), inet6.data(), nullptr};
    char* noEnvironment[] = {nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, kHelper.c_str(), &actions, nullptr, argv, noEnvironment) != 0) return 92;
    int helperStatus = 0;
    ::waitpid(child, &helperStatus, 0);
    return WIFEXITED(helperStatus) ? WEXITSTATUS(helperStatus) : 93;
  });
  EXPECT_EQ(status, 1) << "the helper should fail: no socket to hand over";
  std::string said(4096, '\0');
  said.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::pread(logFd, said.data(), said.size(), 0))));
  ::close(logFd);
  ::unlink(log);
  EXPECT_EQ(said, "");
}

TEST(HelperPath, IsInLibexecBesideTheProgramsFolder) {
  EXPECT_EQ(RawSocketPool::helperBeside("/usr/bin/velmora"),
            "/usr/bin/../libexec/velmora/velmora-icmp-helper");
  EXPECT_EQ(RawSocketPool::helperBeside("velmora"), "");
}

}  // namespace
