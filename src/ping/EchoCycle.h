// The echo cycle: once per tick of the ping timer, look the target up, send
// exactly one ICMP echo with the payload size, TTL and timeout typed in the
// settings window, and show the outcome as the overlay's caption and the tray
// icon's colour. The echo is handed to the network and the tick returns to
// the event loop; the echo's answer finishes it from there, so nothing waits
// inside a tick and no event is handled inside one. The members and
// procedures carry the overlay window's names because other parts of the
// program speak of them by those names.
#pragma once

#include "ping/EndProgram.h"
#include "ping/PingDisplay.h"
#include "ping/PingFields.h"
#include "ping/ProbeChoice.h"
#include "ping/ProbeEngineDriver.h"
#include "ping/ProbeObserver.h"
#include "ping/StatusTable.h"
#include "platform/icmp/NetworkApi.h"

#include <QTimer>

#include <array>
#include <optional>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ping {

// Which address family a tick may ping. Any is the program's own rule: a
// name with an IPv4 address is pinged over IPv4, as it always was, and only
// a name with IPv6 addresses alone (an IPv6 literal among them) over ICMPv6.
enum class AddressFamily { Any, Inet, Inet6 };

class EchoCycle {
 public:
  EchoCycle(platform::icmp::NetworkApi& network, PingFields& fields, PingDisplay& display,
            EndProgram endProgram = endProgramAtOnce());
  // An echo still out is given up: its answer has nowhere to go.
  ~EchoCycle();
  EchoCycle(const EchoCycle&) = delete;
  EchoCycle& operator=(const EchoCycle&) = delete;

  // The overlay's load: starts Winsock for the program's life (2.2), then
  // checks a 1.1 start-up and releases it.
  void load();

  // One tick of the ping timer: runs up to the echo, whose answer finishes
  // it later (at once when nothing is sent). Returns false when it did not
  // run: a tick that comes while the last one's echo is still out is
  // skipped, so two echoes never share the ICMP handle or the reply area.
  bool tick();
  // Told each time a tick has run its course (after what it shows).
  void onTickFinished(std::function<void()> listener) { tickFinished_ = std::move(listener); }

  // Where the colours change (the stored thresholds, read at start).
  void setThresholds(const LatencyThresholds& thresholds) { thresholds_ = thresholds; }
  const LatencyThresholds& thresholds() const { return thresholds_; }
  // ICMP, or TCP connects always or when no ICMP socket can be had (the
  // default). In auto the fallback times port 443 and, after a connect there
  // got no answer at all, port 80, changing back and forth until one
  // answers; the port that answered is kept.
  void setProbeChoice(const ProbeChoice& choice) { probeChoice_ = choice; }
  const ProbeChoice& probeChoice() const { return probeChoice_; }
  // Where the one-time note about the fallback goes; stderr by default.
  void setNoticeSink(std::function<void(const std::string&)> sink) { notice_ = std::move(sink); }
  // How the last echo was measured ("icmp", "tcp:443"); empty before the first.
  const std::string& method() const { return method_; }
  // Forces one family for every later tick; Any by default.
  void setAddressFamily(AddressFamily family) { family_ = family; }
  // Told the outcome of every echo sent; none by default.
  void setProbeObserver(ProbeObserver* observer) { probeObserver_ = observer; }
  // A waiting echo is given up when the texts it was sent with (target,
  // payload size, TTL, timeout) no longer hold what the tick read: otherwise
  // a huge or negative timeout, once typed, would hold every later tick off
  // long after it was corrected. The abandoned echo shows nothing, whatever
  // its answer, and its tick ends there, so the next tick starts afresh with
  // the new texts. Checked while the echo is out and by every tick skipped
  // meanwhile; true when it gave the echo up.
  bool abandonIfInputsChanged();
  // Gives up the waiting echo, if any, whatever the texts (the program is ending).
  void abandonWaitingEcho();
  // True from the moment a tick sends its echo until its answer finished the tick.
  bool echoWaiting() const { return echoWaiting_; }

  // True once a failed start-up has ended the program (the injected ending
  // returned, as it does in tests); nothing runs after that.
  bool ended() const { return ended_; }

  // Procedures, in the order a tick calls them.
  void vbWSAStartup();
  void vbWSACleanup();
  void vbGetHostName();
  void vbGetHostByName();
  void vbGetAddrInfo();       // the IPv6 tick's step 5
  void vbIcmpCreateFile();
  void vbIcmp6CreateFile();   // the IPv6 tick's step 6
  void vbIcmpSendEcho();
  void vbIcmpCloseHandle();
  void GetRCode();

  static std::uint8_t LoByte(std::uint16_t word);
  static std::uint8_t HiByte(std::uint16_t word);

  // The overlay's members the cycle works on; public as the window's were,
  // so the overlay and the tests can look at them.
  std::int32_t IcmpHandle = 0;
  std::uint32_t DestAddress = 0;  // address bytes in network order, as looked up
  std::string Payload;            // blanks, sent one byte each
  std::string StatusText;
  std::int16_t StopFlag = 0;
  std::string HostName;           // 64-character work buffer for host names
  // The IPv6 destination, as looked up; used while EchoInet6 is set, which
  // each tick sets for itself when its target resolves only to IPv6.
  platform::icmp::SockaddrIn6 Dest6Address;
  bool EchoInet6 = false;

  // The request's option record: only Ttl is set; 0 until a valid TTL text.
  platform::icmp::IpOptionInformation EchoOptions;
  // Reply area handed to the echo call; Status at 4, RoundTripTime at 8.
  static constexpr std::size_t kEchoReplySize = 163;
  std::array<std::uint8_t, kEchoReplySize> EchoReply{};

 private:
  void takePayloadSize();
  void takeTimeToLive();
  // The rest of step 8 once the echo is over, then steps 9 and 10.
  void echoFinished(std::uint32_t replies, std::optional<std::uint16_t> tcpPort);
  void finishTick();
  void endProgram();
  void reportProbe(std::uint32_t replies);
  // The TCP port this echo is timed on instead, or none for ICMP.
  std::optional<std::uint16_t> tcpPortForThisEcho();
  // Whether the text names an IPv6 host (the lookup the first step makes).
  bool resolvesInet6(const std::string& name);
  // Status and round-trip time of the reply area, for the family just sent.
  std::uint32_t replyStatus() const;
  std::int32_t replyRoundTrip() const;
  std::string destinationText() const;

  // The texts the running tick read, as it read them.
  struct EchoInputs {
    std::string target, payloadSize, timeToLive, timeout;
    bool operator==(const EchoInputs&) const = default;
  };
  EchoInputs currentInputs() const;

  platform::icmp::NetworkApi& network_;
  PingFields& fields_;
  PingDisplay& display_;
  EndProgram endProgram_;
  // Drives the network's engine from the event loop, where it has one.
  std::shared_ptr<ProbeEngineDriver> driver_;
  std::function<void()> tickFinished_;
  bool tickRunning_ = false;
  bool ended_ = false;
  LatencyThresholds thresholds_;
  AddressFamily family_ = AddressFamily::Any;
  ProbeObserver* probeObserver_ = nullptr;
  ProbeChoice probeChoice_;
  std::uint16_t fallbackPort_ = 443;
  bool fallbackAnnounced_ = false;
  std::function<void(const std::string&)> notice_;
  std::string method_;
  EchoInputs readFor_;
  bool echoWaiting_ = false;
  bool abandoned_ = false;
  // Looks at the texts while an echo is out.
  QTimer inputWatch_;
};

}  // namespace ping
