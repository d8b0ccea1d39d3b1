// The overlay as the program starts it: settings from the store, the
// start-up steps, and live pings from the hosted echo cycle reaching the
// caption and the tray picture. The network is a small fake that answers
// every echo in 23 ms.
#include "overlay/OverlayProgram.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstring>
#include <map>

namespace {

// Fake network in which start-up, name lookup and handle creation all succeed and every echo
// succeeds at once; echoes counts the sends, so the test can tell that the hosted cycle reached
// the network.
class AnsweringNetwork final : public platform::icmp::NetworkApi {
 public:
  int echoes = 0;
  // Reports success by returning 0, with a version and a socket limit filled in.
  int WSAStartup(std::uint16_t, platform::icmp::WsaData& data) override {
    data.wVersion = 0x0101;
    data.iMaxSockets = 100;
    return 0;
  }
  int WSACleanup() override { return 0; }
  std::optional<platform::icmp::HostEntry> gethostbyname(const char* name) override {
    return platform::icmp::HostEntry{name, {{127, 0, 0, 1}}};
  }
  int gethostname(char* buffer, int size) override {
    std::strncpy(buffer, "here", static_cast<std::size_t>(size));
    return 0;
  }
  platform::icmp::IcmpHandle IcmpCreateFile() override { return 7; }
  // Zeroes the whole reply, writes status 0 at byte offset 4 and round trip 23 at offset 8, and
  // returns 1 as the number of replies; the caption's "23ms" comes from the value at offset 8.
  std::uint32_t IcmpSendEcho(platform::icmp::IcmpHandle, std::uint32_t, const void*, std::uint16_t,
                             const platform::icmp::IpOptionInformation*, void* reply, std::uint32_t replySize,
                             std::uint32_t) override {
    ++echoes;
    std::memset(reply, 0, replySize);
    const std::uint32_t status = 0, roundTrip = 23;
    std::memcpy(static_cast<char*>(reply) + 4, &status, 4);
    std::memcpy(static_cast<char*>(reply) + 8, &roundTrip, 4);
    return 1;
  }
  bool IcmpCloseHandle(platform::icmp::IcmpHandle) override { return true; }
};

TEST(OverlayProgram, StartsFromTheStoreAndShowsLivePings) {
  // Worked values, at 15 twips per pixel: Top 1500 gives y 100, Left 3000 gives x 200, Width 2700
  // gives 180 pixels, Sec 1 gives the 1000 ms ping period, and Trans Mode Value 99 becomes the
  // layered alpha.
  const std::map<QString, QString> store = {{"Sec", "1"},        {"Width", "2700"}, {"Top", "1500"},
                                            {"Left", "3000"},    {"On Top", "1"},   {"Trans Mode", "True"},
                                            {"Trans Mode Value", "99"}};
  AnsweringNetwork network;
  std::vector<ping::TrayPicture> pictures;
  // The reader looks only at the key name and returns an empty string for a missing key; the
  // writer discards everything.
  overlay::OverlayProgram program(
      [&](const QString&, const QString& name) {
        const auto it = store.find(name);
        return it == store.end() ? QString() : it->second;
      },
      [](const QString&, const QString&, const QString&) {}, &network);
  // start builds the overlay hidden with its ping timer set; only applyStartup shows it and places
  // it.
  program.start([&](ping::TrayPicture p) { pictures.push_back(p); });
  overlay::FrmShowPing& frm = program.overlay();
  EXPECT_FALSE(frm.isVisible());
  EXPECT_EQ(frm.Timer2().interval(), 1000);

  program.applyStartup();
  EXPECT_TRUE(frm.isVisible());
  EXPECT_EQ(frm.pos(), QPoint(200, 100));
  EXPECT_EQ(frm.width(), 180);
  EXPECT_EQ(frm.windowStyle().exStyle, 0x80000u);
  EXPECT_EQ(frm.windowStyle().layered->alpha, 99);
  EXPECT_TRUE(frm.windowStyle().topmost);

  QElapsedTimer clock;
  clock.start();
  while (pictures.empty() && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(pictures.empty()) << "no echo reached the overlay";
  // A 23 ms reply gives the Green picture.
  EXPECT_EQ(pictures.front(), ping::TrayPicture::Green);
  EXPECT_EQ(frm.Label1().caption(), "Ping: 23ms");
  EXPECT_GE(network.echoes, 1);
}

}  // namespace
