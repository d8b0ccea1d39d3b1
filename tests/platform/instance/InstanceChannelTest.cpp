// The one-instance channel on real files and sockets: the private folder
// and its modes, the display as a name, the first and a later start, a
// socket left by a killed instance, and a peer of another user.
#include "platform/instance/InstanceChannel.h"
#include "platform/instance/PrivateRuntimeDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using platform::InstanceChannel;

struct Application : ::testing::Environment {
  void SetUp() override { app = std::make_unique<QCoreApplication>(argc, argv); }
  void TearDown() override { app.reset(); }
  int argc = 1;
  char name[16] = "instance_tests";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
};
::testing::Environment* const application = ::testing::AddGlobalTestEnvironment(new Application);

// A fresh folder standing for XDG_RUNTIME_DIR (or TMPDIR), restored after.
class Folder {
 public:
  Folder() {
    char pattern[] = "/tmp/velmora-instance-XXXXXX";
    path_ = mkdtemp(pattern);
    chmod(path_.c_str(), 0700);
    saveEnv("XDG_RUNTIME_DIR");
    saveEnv("TMPDIR");
    saveEnv("XDG_CACHE_HOME");
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~Folder() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  void saveEnv(const char* name) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::string path_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

mode_t modeOf(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode;
}

TEST(PrivateRuntimeDir, MadePrivateInTheRuntimeFolderOrInTheCacheFolder) {
  Folder folder;
  QString why;
  const auto inRuntime = platform::privateRuntimeDirectory(QStringLiteral("velmora"), &why);
  ASSERT_TRUE(inRuntime) << why.toStdString();
  EXPECT_EQ(inRuntime->toStdString(), folder.path() + "/velmora");
  EXPECT_EQ(modeOf(folder.path() + "/velmora") & 07777, 0700u);

  // Without XDG_RUNTIME_DIR (or with one that is not an absolute folder of
  // this user), a folder in the user's cache folder, made when missing.
  const std::string cache = folder.path() + "/cache";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  for (const char* runtime : {static_cast<const char*>(nullptr), "relative/dir", "/nonexistent/velmora-runtime"}) {
    if (runtime) {
      setenv("XDG_RUNTIME_DIR", runtime, 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    setenv("TMPDIR", folder.path().c_str(), 1);
    const auto fallback = platform::privateRuntimeDirectory(QStringLiteral("velmora"), &why);
    ASSERT_TRUE(fallback) << why.toStdString();
    const std::string expected = cache + "/velmora-runtime";
    EXPECT_EQ(fallback->toStdString(), expected) << (runtime ? runtime : "unset");
    EXPECT_EQ(modeOf(expected) & 07777, 0700u);
  }
}

// Another user cannot take the place first: without XDG_RUNTIME_DIR the
// folder is not in a shared one such as /tmp, where a folder made by them
// would be refused and leave this user without a guard against a second
// instance.
TEST(PrivateRuntimeDir, AFolderAnotherUserMadeInTheTemporaryFolderDoesNotMatter) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  Folder folder;
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", folder.path().c_str(), 1);
  setenv("XDG_CACHE_HOME", (folder.path() + "/cache").c_str(), 1);
  // Where the temporary folder would put it, made first by someone else.
  const std::string squatted = folder.path() + "/velmora-" + std::to_string(getuid());
  ASSERT_EQ(mkdir(squatted.c_str(), 0777), 0);
  ASSERT_EQ(chown(squatted.c_str(), 65534, 65534), 0);
  QString why;
  const auto place = platform::privateRuntimeDirectory(QStringLiteral("velmora"), &why);
  EXPECT_TRUE(place) << why.toStdString();
}

TEST(PrivateRuntimeDir, AnOpenFolderIsClosedAndALinkIsRefused) {
  Folder folder;
  const std::string place = folder.path() + "/velmora";
  ASSERT_EQ(mkdir(place.c_str(), 0777), 0);
  chmod(place.c_str(), 0777);
  ASSERT_TRUE(platform::privateRuntimeDirectory(QStringLiteral("velmora")));
  EXPECT_EQ(modeOf(place) & 07777, 0700u);

  // A link could point anywhere another user chose.
  const std::string elsewhere = folder.path() + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), (folder.path() + "/linked").c_str()), 0);
  QString why;
  EXPECT_FALSE(platform::privateRuntimeDirectory(QStringLiteral("linked"), &why));
  EXPECT_FALSE(why.isEmpty());
}

TEST(InstanceChannel, DisplayNamesAFile) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* key;
  };
  const char* savedDisplay = std::getenv("DISPLAY");
  const std::string keepDisplay = savedDisplay ? savedDisplay : "";
  const char* savedWayland = std::getenv("WAYLAND_DISPLAY");
  const std::string keepWayland = savedWayland ? savedWayland : "";
  for (const Case c : {Case{":0", nullptr, "_0"}, Case{":0.0", nullptr, "_0"}, Case{":12.1", "wayland-1", "_12"},
                       Case{"localhost:10.0", nullptr, "localhost_10"}, Case{"host.example:3", nullptr, "host.example_3"},
                       Case{nullptr, "wayland-1", "wayland-1"}, Case{nullptr, "/run/user/0/w 1", "_run_user_0_w_1"},
                       Case{nullptr, nullptr, "none"}, Case{"../../x", nullptr, ".._.._x"}}) {
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(platform::displayKey().toStdString(), c.key) << (c.display ? c.display : "-") << " "
                                                           << (c.wayland ? c.wayland : "-");
  }
  savedDisplay ? setenv("DISPLAY", keepDisplay.c_str(), 1) : unsetenv("DISPLAY");
  savedWayland ? setenv("WAYLAND_DISPLAY", keepWayland.c_str(), 1) : unsetenv("WAYLAND_DISPLAY");
}

// A first instance serving in a thread of its own, so that a later start in
// the test's thread can wait for its answer.
class FirstInThread {
 public:
  explicit FirstInThread(const QString& key) {
    context_.moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(&context_, [this, key] {
      channel_ = std::make_unique<InstanceChannel>(QStringLiteral("velmora"), key);
      channel_->setRequestHandler([this](const QByteArray& line) {
        lastRequest_ = line.toStdString();
        ++requests_;
      });
    }, Qt::BlockingQueuedConnection);
  }
  ~FirstInThread() {
    QMetaObject::invokeMethod(&context_, [this] { channel_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  InstanceChannel& channel() { return *channel_; }
  int requests() const { return requests_; }
  std::string lastRequest() const { return lastRequest_; }

 private:
  QThread thread_;
  QObject context_;
  std::unique_ptr<InstanceChannel> channel_;
  std::atomic<int> requests_{0};
  std::string lastRequest_;
};

TEST(InstanceChannel, TheFirstListensPrivatelyAndALaterStartReachesIt) {
  Folder folder;
  FirstInThread first(QStringLiteral("_5"));
  ASSERT_EQ(first.channel().role(), InstanceChannel::Role::First) << first.channel().why().toStdString();
  const std::string socket = folder.path() + "/velmora/instance-_5.socket";
  EXPECT_EQ(first.channel().socketPath().toStdString(), socket);
  EXPECT_TRUE(S_ISSOCK(modeOf(socket)));
  EXPECT_EQ(modeOf(socket) & 07777, 0600u);
  EXPECT_EQ(modeOf(folder.path() + "/velmora") & 07777, 0700u);

  InstanceChannel later(QStringLiteral("velmora"), QStringLiteral("_5"));
  ASSERT_EQ(later.role(), InstanceChannel::Role::Later);
  EXPECT_TRUE(later.send("show-settings", 5s));
  EXPECT_EQ(first.requests(), 1);
  EXPECT_EQ(first.lastRequest(), "show-settings");

  // Another display is another instance.
  InstanceChannel otherDisplay(QStringLiteral("velmora"), QStringLiteral("_6"));
  EXPECT_EQ(otherDisplay.role(), InstanceChannel::Role::First);
}

TEST(InstanceChannel, ASocketLeftByAKilledInstanceDoesNotBlockTheNextStart) {
  Folder folder;
  const std::string dir = folder.path() + "/velmora";
  ASSERT_TRUE(platform::privateRuntimeDirectory(QStringLiteral("velmora")));
  // A socket file nobody listens on, as a killed instance leaves it.
  const std::string socket = dir + "/instance-_7.socket";
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    close(fd);
  }
  ASSERT_TRUE(S_ISSOCK(modeOf(socket)));

  FirstInThread first(QStringLiteral("_7"));
  ASSERT_EQ(first.channel().role(), InstanceChannel::Role::First) << first.channel().why().toStdString();
  InstanceChannel later(QStringLiteral("velmora"), QStringLiteral("_7"));
  ASSERT_EQ(later.role(), InstanceChannel::Role::Later);
  EXPECT_TRUE(later.send("show-settings", 5s));
  EXPECT_EQ(first.requests(), 1);
}

TEST(InstanceChannel, ALaterStartThatFindsNobodyListeningGivesUp) {
  Folder folder;
  ASSERT_TRUE(platform::privateRuntimeDirectory(QStringLiteral("velmora")));
  // The lock is held (a first instance still starting, or hung) but nothing
  // listens: the request fails after its time instead of hanging.
  const std::string lock = folder.path() + "/velmora/instance-_8.lock";
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  InstanceChannel later(QStringLiteral("velmora"), QStringLiteral("_8"));
  EXPECT_EQ(later.role(), InstanceChannel::Role::Later);
  EXPECT_FALSE(later.send("show-settings", 500ms));
  close(fd);
}

// Connects to path as another user (uid 65534) that keeps the right to pass
// folder permissions, sends a request and reports: 0 answered, 1 dropped,
// 2 could not try. Only raw system calls after fork.
int requestAsAnotherUser(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0)
      _exit(2);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    data[0].effective = data[0].permitted = 1u << CAP_DAC_OVERRIDE;
    if (syscall(SYS_capset, &header, data) != 0) _exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
    const char line[] = "show-settings\n";
    if (write(fd, line, sizeof line - 1) < 0) _exit(1);
    char answer[8] = {};
    const ssize_t got = read(fd, answer, sizeof answer);
    _exit(got > 0 && answer[0] == 'o' ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

TEST(InstanceChannel, APeerOfAnotherUserIsDropped) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Folder folder;
  FirstInThread first(QStringLiteral("_9"));
  ASSERT_EQ(first.channel().role(), InstanceChannel::Role::First);
  const int outcome = requestAsAnotherUser(first.channel().socketPath().toStdString());
  ASSERT_NE(outcome, 2) << "could not connect as another user";
  EXPECT_EQ(outcome, 1);
  EXPECT_EQ(first.requests(), 0);
  // The same user still gets through afterwards.
  InstanceChannel later(QStringLiteral("velmora"), QStringLiteral("_9"));
  EXPECT_TRUE(later.send("show-settings", 5s));
  EXPECT_EQ(first.requests(), 1);
}

TEST(InstanceChannel, PeerUserIdOfALocalConnection) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(platform::peerUserId(pair[0]), static_cast<long>(getuid()));
  EXPECT_EQ(platform::peerUserId(-1), -1);
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
