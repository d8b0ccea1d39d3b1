// The program's start from a fresh configuration: the first run shows the
// settings window and puts the overlay next to it; later runs show only the
// overlay (at its stored place) and the tray icon; stored values shape the
// overlay; the echo cycle colours the tray icon; a session end leaves
// cleanly.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include "history/HistoryStore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;
using e2e::ConfigHome;
using e2e::ProgramRun;
using e2e::XWindow;

#define REQUIRE_DISPLAY() \
  if (!e2e::session()) GTEST_SKIP() << e2e::whyNoSession()

enum class Shade { Red, Yellow, Green, Other };

Shade shadeOf(unsigned rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  if (r > 150 && g > 150 && b < 110) return Shade::Yellow;
  if (r > 150 && g < 110 && b < 110) return Shade::Red;
  if (g > 110 && r < 110 && b < 110) return Shade::Green;
  return Shade::Other;
}

TEST(ProgramStart, FirstRunShowsTheWindowAndLaterRunsOnlyTheOverlay) {
  REQUIRE_DISPLAY();
  ConfigHome config;
  double top = 0, left = 0;
  {
    ProgramRun run(config);
    ASSERT_TRUE(run.start());
    std::optional<XWindow> settings, overlay;
    ASSERT_TRUE(ProgramRun::waitFor([&] { return (settings = run.settingsWindow()).has_value(); })) << run.log();
    EXPECT_EQ(settings->name, "Settings - Velmora - By velmora.example.org");
    ASSERT_TRUE(ProgramRun::waitFor([&] { return !config.read("Left").empty(); }));
    EXPECT_EQ(config.read("Not First Run"), "True");
    top = std::stod(config.read("Top"));
    left = std::stod(config.read("Left"));
    // Stored: right of the window with a 100-twip gap, at its vertical middle.
    EXPECT_NEAR(left, (settings->rect.right() + 1) * 15 + 100, 1);
    EXPECT_NEAR(top, settings->rect.top() * 15 + settings->rect.height() * 15 / 2.0, 1);
    // The overlay may be mapped for a moment where it was loaded before the
    // start-up timer places it: wait for its place, then check it.
    auto placed = [&] {
      overlay = run.overlayWindow();
      return overlay && std::abs(overlay->rect.left() - left / 15) <= 1 && std::abs(overlay->rect.top() - top / 15) <= 1;
    };
    ASSERT_TRUE(ProgramRun::waitFor([&] { return run.overlayWindow().has_value(); })) << run.log();
    ProgramRun::waitFor(placed);
    ASSERT_TRUE(overlay.has_value()) << run.log();
    EXPECT_NEAR(overlay->rect.left(), left / 15, 1);
    EXPECT_NEAR(overlay->rect.top(), top / 15, 1);
    EXPECT_EQ(overlay->rect.size(), QSize(122, 48));
    EXPECT_TRUE(ProgramRun::waitFor([&] { return run.trayIcon().has_value(); })) << "no tray icon docked";
    EXPECT_EQ(run.terminate(), 0) << run.log();
  }
  {
    ProgramRun run(config);
    ASSERT_TRUE(run.start());
    std::optional<XWindow> overlay;
    auto placed = [&] {
      overlay = run.overlayWindow();
      return overlay && std::abs(overlay->rect.left() - left / 15) <= 1 && std::abs(overlay->rect.top() - top / 15) <= 1;
    };
    ASSERT_TRUE(ProgramRun::waitFor([&] { return run.overlayWindow().has_value(); })) << run.log();
    EXPECT_TRUE(ProgramRun::waitFor([&] { return run.trayIcon().has_value(); }));
    EXPECT_FALSE(run.settingsWindow().has_value());
    ProgramRun::waitFor(placed);
    ASSERT_TRUE(overlay.has_value()) << run.log();
    EXPECT_NEAR(overlay->rect.left(), left / 15, 1);
    EXPECT_NEAR(overlay->rect.top(), top / 15, 1);
    // A session end: no question, a clean exit, the tray host unharmed.
    EXPECT_EQ(run.terminate(), 0) << run.log();
    EXPECT_TRUE(e2e::session()->trayOwned());
  }
}

TEST(ProgramStart, StoredValuesShapeAndPlaceTheOverlay) {
  REQUIRE_DISPLAY();
  ConfigHome config;
  for (const auto& [name, value] : std::map<std::string, std::string>{
           {"Not First Run", "True"}, {"Top", "3015.5"}, {"Left", "1500"}, {"Width", "2400"}, {"Height", "900"},
           {"On Top", "1"}, {"Trans Mode", "True"}, {"Trans Mode Value", "128"}})
    config.write(name, value);
  ProgramRun run(config);
  ASSERT_TRUE(run.start());
  std::optional<XWindow> overlay;
  ASSERT_TRUE(ProgramRun::waitFor([&] { return (overlay = run.overlayWindow()).has_value(); })) << run.log();
  EXPECT_EQ(overlay->rect, QRect(100, 3016 / 15, 160, 60));
  EXPECT_NE(e2e::xprop(overlay->id, "_NET_WM_WINDOW_OPACITY"), "");
  EXPECT_FALSE(run.settingsWindow().has_value());
  EXPECT_EQ(run.terminate(), 0);
}

// Against the loopback address the replies turn the tray icon green and the
// overlay shows the time; a host that does not resolve leaves the tray
// picture as it was and puts the (much longer) status text in the overlay.
TEST(ProgramStart, TheEchoCycleDrivesTheOverlayAndTheTrayIcon) {
  REQUIRE_DISPLAY();
  auto startPinging = [](ConfigHome& config, const char* target) {
    config.write("Not First Run", "True");
    config.write("IP", target);
    config.write("Sec", "1");
    return std::make_unique<ProgramRun>(config);
  };
  int loopbackText = 0;
  {
    ConfigHome config;
    auto run = startPinging(config, "127.0.0.1");
    ASSERT_TRUE(run->start());
    std::optional<XWindow> icon, overlay;
    ASSERT_TRUE(ProgramRun::waitFor([&] { return (icon = run->trayIcon()).has_value(); })) << run->log();
    ASSERT_TRUE(ProgramRun::waitFor([&] { return (overlay = run->overlayWindow()).has_value(); })) << run->log();
    Shade seen = Shade::Other;
    EXPECT_TRUE(ProgramRun::waitFor(
        [&] {
          const auto pixel = e2e::screenPixel(icon->rect.center());
          seen = pixel ? shadeOf(*pixel) : Shade::Other;
          return seen == Shade::Green;
        },
        15s))
        << "tray shade " << static_cast<int>(seen) << "\n"
        << run->log();
    // The caption is set before the icon, but its repaint reaches the
    // screen in its own time: wait for it rather than sample once.
    EXPECT_TRUE(ProgramRun::waitFor([&] { return (loopbackText = e2e::brightPixels(overlay->rect).value_or(0)) > 0; }, 5s))
        << "no text on the overlay";
    EXPECT_EQ(run->terminate(), 0);
  }
  {
    ConfigHome config;
    auto run = startPinging(config, "nonexistent.invalid");
    ASSERT_TRUE(run->start());
    std::optional<XWindow> icon, overlay;
    ASSERT_TRUE(ProgramRun::waitFor([&] { return (icon = run->trayIcon()).has_value(); })) << run->log();
    ASSERT_TRUE(ProgramRun::waitFor([&] { return (overlay = run->overlayWindow()).has_value(); })) << run->log();
    // "Unable To Resolve Host" has far more lit pixels than "Ping: 0ms".
    EXPECT_TRUE(ProgramRun::waitFor([&] { return e2e::brightPixels(overlay->rect).value_or(0) > loopbackText * 3 / 2; }, 15s))
        << "the overlay never showed the status text";
    const auto pixel = e2e::screenPixel(icon->rect.center());
    ASSERT_TRUE(pixel.has_value());
    EXPECT_EQ(shadeOf(*pixel), Shade::Other) << "the tray picture changed for a lookup failure";
    EXPECT_EQ(run->terminate(), 0);
  }
}

// Whether the kernel has a route from here to address. Connecting a UDP
// socket sends nothing; it only fails when no route leads there.
bool routeLeadsTo(const char* address) {
  sockaddr_storage to{};
  socklen_t size = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&to);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&to);
  if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(53);
    size = sizeof *v4;
  } else if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(53);
    size = sizeof *v6;
  } else {
    return false;
  }
  const int fd = socket(to.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool routed = connect(fd, reinterpret_cast<sockaddr*>(&to), size) == 0;
  close(fd);
  return routed;
}

// The guard of the suite's confinement: a new user's program, with nothing
// stored (the public design target, the gateway probe on), started inside
// the loopback-only namespace the suite runs in as root. Its echoes must
// find no way out: every probe of the target is "unreachable", none is a
// reply, and there is no gateway to probe. Unconfined as root this fails
// before starting anything; without root the suite cannot be confined and
// the test does not start the program at all.
TEST(ProgramStart, TheDesignDefaultsFindNoRouteOffTheMachine) {
  REQUIRE_DISPLAY();
  // Documentation addresses: any route off the machine (a default route)
  // leads to them as to the design target.
  if (routeLeadsTo("192.0.2.1") || routeLeadsTo("2001:db8::1")) {
    if (geteuid() != 0)
      GTEST_SKIP() << "not root: the suite is not confined, and the design defaults are not started unconfined";
    FAIL() << "root, but the suite is not confined to loopback (scripts/test confines it): "
              "the design defaults would echo a public host and this machine's gateway";
  }
  ConfigHome config(ConfigHome::Seed::UntouchedDefaults);
  const std::string history = config.path() + "/data/velmora/history.sqlite3";
  {
    ProgramRun run(config);
    ASSERT_TRUE(run.start());
    std::optional<XWindow> icon;
    ASSERT_TRUE(ProgramRun::waitFor([&] { return (icon = run.trayIcon()).has_value(); })) << run.log();
    // The design period is five seconds: the first echo has failed once the
    // icon turns red.
    Shade seen = Shade::Other;
    EXPECT_TRUE(ProgramRun::waitFor(
        [&] {
          const auto pixel = e2e::screenPixel(icon->rect.center());
          seen = pixel ? shadeOf(*pixel) : Shade::Other;
          return seen == Shade::Red;
        },
        20s))
        << "tray shade " << static_cast<int>(seen) << "\n"
        << run.log();
    EXPECT_EQ(run.terminate(), 0) << run.log();  // writes the last batch
  }
  history::StoreResult result;
  const auto store = history::HistoryStore::open(history, history::HistoryStore::Mode::ReadOnly, result);
  ASSERT_TRUE(store) << "no history at " << history;
  std::vector<history::ProbeRecord> targets, gateways;
  history::HistoryStore::Query query;
  store->read(query, [&](const history::HistoryStore::Row& row) {
    targets.push_back(row.record);
    return true;
  });
  query.role = history::SourceRole::Gateway;
  store->read(query, [&](const history::HistoryStore::Row& row) {
    gateways.push_back(row.record);
    return true;
  });
  ASSERT_FALSE(targets.empty()) << "no probe of the design target was recorded";
  for (const history::ProbeRecord& probe : targets) {
    EXPECT_EQ(probe.target, "8.8.8.8");
    EXPECT_EQ(probe.status, 11002u) << "not \"Destination Unreahable\"";
    EXPECT_FALSE(probe.roundTrip.has_value()) << "a reply came back";
  }
  EXPECT_TRUE(gateways.empty()) << gateways.size() << " gateway probes, the first to " << gateways.front().address;
}

// A loopback port nobody listens on right now.
int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

std::string httpGet(int port, const std::string& path) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
    [[maybe_unused]] ssize_t sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return answer;
}

std::size_t recordedProbes(const std::string& path, const std::string& target) {
  history::StoreResult result;
  const auto store = history::HistoryStore::open(path, history::HistoryStore::Mode::ReadOnly, result);
  if (!store) return 0;
  std::size_t count = 0;
  history::HistoryStore::Query query;
  query.target = target;
  store->read(query, [&](const history::HistoryStore::Row& row) {
    if (row.record.status == 0 && row.record.roundTrip && row.record.address == "127.0.0.1") ++count;
    return true;
  });
  return count;
}

TEST(ProgramStart, EveryProbeIsRecordedAndTheMetricsAnswerWhileItPings) {
  REQUIRE_DISPLAY();
  ConfigHome config;
  const int port = freeLoopbackPort();
  config.write("Not First Run", "True");
  config.write("IP", "127.0.0.1");
  config.write("Sec", "1");
  config.write("Metrics Listen", "127.0.0.1:" + std::to_string(port));
  const std::string history = config.path() + "/data/velmora/history.sqlite3";
  ProgramRun run(config);
  ASSERT_TRUE(run.start());
  // At one probe a second a batch goes in every eight seconds.
  EXPECT_TRUE(ProgramRun::waitFor([&] { return recordedProbes(history, "127.0.0.1") >= 2; }, 20s)) << run.log();
  std::string metrics;
  EXPECT_TRUE(ProgramRun::waitFor(
      [&] {
        metrics = httpGet(port, "/metrics");
        return metrics.find("velmora_probes_total{target=\"127.0.0.1\",result=\"success\"}") != std::string::npos;
      },
      10s))
      << metrics << run.log();
  EXPECT_EQ(httpGet(port, "/").rfind("HTTP/1.1 404", 0), 0U);
  EXPECT_EQ(run.terminate(), 0) << run.log();
  // Nothing about the history or the endpoint is said when all is well.
  EXPECT_EQ(run.log().find("history"), std::string::npos) << run.log();
  EXPECT_EQ(run.log().find("metrics"), std::string::npos) << run.log();
}

}  // namespace
