// A settings window over an in-memory store that records every write in
// order, an echo service that answers at once, and scripted dialogs.
#pragma once

#include "app/settings/FrmMain.h"
#include "ScriptedDialogRunner.h"

#include <QCoreApplication>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace apptest {

class AnsweringNetwork final : public platform::icmp::NetworkApi {
 public:
  // The number of echoes sent, so tests can tell whether a tick probed.
  int echoes = 0;
  // The option record's TTL of the last echo (0: the system's default).
  std::optional<std::uint8_t> lastTtl;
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
  std::uint32_t IcmpSendEcho(platform::icmp::IcmpHandle, std::uint32_t, const void*, std::uint16_t,
                             const platform::icmp::IpOptionInformation* options, void* reply,
                             std::uint32_t replySize, std::uint32_t) override {
    ++echoes;
    // A null options record gives nullopt, so a test can tell "no record passed" from a record
    // whose TTL is 0.
    lastTtl = options ? std::optional<std::uint8_t>(options->Ttl) : std::nullopt;
    // The reply is zeroed first, then status 0 goes at byte 4 and a 23 ms round trip at byte 8.
    // The return value of 1 reports one reply.
    std::memset(reply, 0, replySize);
    const std::uint32_t status = 0, roundTrip = 23;
    std::memcpy(static_cast<char*>(reply) + 4, &status, 4);
    std::memcpy(static_cast<char*>(reply) + 8, &roundTrip, 4);
    return 1;
  }
  bool IcmpCloseHandle(platform::icmp::IcmpHandle) override { return true; }
  // The engine further targets are probed on; none by default.
  platform::icmp::ProbeEngine* engine = nullptr;
  platform::icmp::ProbeEngine* probeEngine() override { return engine; }
};

// The one store map serves both reading and writing. writes keeps every write in order, and the
// counters record start-up changes and exit questions.
struct Harness {
  std::map<QString, QString> store;
  std::vector<std::pair<QString, QString>> writes;
  int startupAdds = 0;
  int startupRemovals = 0;
  bool exitAnswer = false;
  int exitQuestions = 0;
  AnsweringNetwork network;
  std::shared_ptr<dialogs::testing::ScriptedDialogRunner> dialogs =
      std::make_shared<dialogs::testing::ScriptedDialogRunner>();
  std::unique_ptr<app::FrmMain> frm;

  Harness() : Harness(std::initializer_list<std::pair<const QString, QString>>{}) {}
  // The services capture this, so they read and change this Harness's own store, counters and
  // answer.
  explicit Harness(std::initializer_list<std::pair<const QString, QString>> stored) : store(stored) {
    app::FrmMainServices services;
    services.readSetting = [this](const QString&, const QString& name) {
      const auto it = store.find(name);
      return it == store.end() ? QString() : it->second;
    };
    // Each write updates the map and is also appended to writes, so repeated writes of a name stay
    // visible in order.
    services.writeSetting = [this](const QString&, const QString& name, const QString& text) {
      store[name] = text;
      writes.emplace_back(name, text);
    };
    services.addToStartup = [this] { ++startupAdds; };
    services.removeFromStartup = [this] { ++startupRemovals; };
    services.network = &network;
    services.dialogRunner = dialogs;
    // Each exit question is counted and answered with whatever exitAnswer holds at that moment.
    services.askExit = [this](QWidget*) {
      ++exitQuestions;
      return exitAnswer;
    };
    // The window is built last, after network and dialogs exist, since the services point at them.
    frm = std::make_unique<app::FrmMain>(std::move(services));
  }

  // The load handler and the start-up timer's tick, as the program runs them.
  void start() {
    // The load handler runs before the first tick, as in the program.
    frm->Form_Load();
    frm->Timer1_Timer();
  }
  overlay::FrmShowPing& overlay() { return *frm->overlayWindow(); }
};

}  // namespace apptest
