#include "ping/EchoCycle.h"

#include "core/Numbers.h"
#include "core/Text.h"
#include "ping/StatusTable.h"
#include "platform/icmp/IpStatus.h"
#include "platform/icmp/WinsockTypes.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace ping {
namespace {

constexpr std::uint16_t kWinsock22 = 0x0202;
constexpr std::uint16_t kWinsock11 = 0x0101;
constexpr std::size_t kHostNameChars = 64;
// The request size travels as a signed 16-bit count; a longer payload is
// never sent.
constexpr std::size_t kLargestRequest = 32767;

// How often a waiting echo looks whether its texts were changed.
constexpr int kInputWatchMs = 50;

// The ports the fallback times: HTTPS first, then HTTP, which hosts that
// answer anything over TCP usually listen on (or reset at once).
constexpr std::uint16_t kFallbackPort = 443;
constexpr std::uint16_t kSecondFallbackPort = 80;

void printNotice(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// Characters, not bytes: the host name buffer holds 64 characters of text.
std::size_t characterCount(const std::string& utf8) {
  std::size_t count = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

EchoCycle::EchoCycle(platform::icmp::NetworkApi& network, PingFields& fields, PingDisplay& display,
                     EndProgram endProgram)
    : network_(network),
      fields_(fields),
      display_(display),
      endProgram_(std::move(endProgram)),
      notice_(printNotice) {
  if (platform::icmp::ProbeEngine* engine = network_.probeEngine()) driver_ = ProbeEngineDriver::of(*engine);
  inputWatch_.setInterval(kInputWatchMs);
  QObject::connect(&inputWatch_, &QTimer::timeout, [this] { abandonIfInputsChanged(); });
}

EchoCycle::~EchoCycle() {
  tickFinished_ = nullptr;
  abandonWaitingEcho();
}

void EchoCycle::load() {
  // This start-up is never released: it keeps Winsock up for the program's
  // life, and each tick adds and releases one of its own around its work.
  platform::icmp::WsaData data;
  network_.WSAStartup(kWinsock22, data);
  vbWSAStartup();
  if (ended_) return;
  vbWSACleanup();
}

bool EchoCycle::tick() {
  if (ended_) return false;
  if (tickRunning_) {
    abandonIfInputsChanged();
    return false;
  }
  tickRunning_ = true;

  // 1. The target exactly as typed must resolve, or nothing is sent and the
  //    tray keeps its colour. IPv4 comes first; only a target without an
  //    IPv4 address is looked up for IPv6 (unless a family is forced).
  const std::string& typed = fields_.target();
  bool resolved = false;
  EchoInet6 = false;
  if (family_ != AddressFamily::Inet6) resolved = network_.gethostbyname(typed.c_str()).has_value();
  if (!resolved && family_ != AddressFamily::Inet) resolved = EchoInet6 = resolvesInet6(typed);
  if (!resolved) {
    display_.setCaption("Unable To Resolve Host");
    tickRunning_ = false;
    if (tickFinished_) tickFinished_();
    return true;
  }
  // 2.
  takePayloadSize();
  // 3.
  vbWSAStartup();
  if (ended_) {
    tickRunning_ = false;
    return true;
  }
  // 4.
  if (fields_.target().empty()) vbGetHostName();
  // 5.
  if (EchoInet6) vbGetAddrInfo(); else vbGetHostByName();
  // 6.
  if (EchoInet6) vbIcmp6CreateFile(); else vbIcmpCreateFile();
  // 7.
  takeTimeToLive();
  // 8. Steps 9 and 10 follow once the echo is over (finishTick).
  vbIcmpSendEcho();
  return true;
}

void EchoCycle::finishTick() {
  // 9.
  vbIcmpCloseHandle();
  // 10.
  vbWSACleanup();
  tickRunning_ = false;
  if (tickFinished_) tickFinished_();
}

void EchoCycle::takePayloadSize() {
  // As many blanks as the text's leading number, rounded; a negative or
  // unrepresentable count leaves the payload as it was.
  readFor_.payloadSize = fields_.payloadSize();
  const std::optional<std::int32_t> size = core::toLong(core::leadingNumber(readFor_.payloadSize));
  if (!size || *size < 0) return;
  // Every length past the largest request is refused alike at send time, so
  // one blank past it stands for them all instead of gigabytes of blanks.
  const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(*size), kLargestRequest + 1);
  Payload.assign(length, ' ');
}

void EchoCycle::takeTimeToLive() {
  // A text that is not a number from 0 to 255 keeps the previous TTL. A TTL
  // of 0 (typed, or the start value kept while the box has held nothing
  // usable, such as a stored 999) cannot go on the wire: the echo then leaves
  // with the system's default TTL (see the ICMP socket).
  readFor_.timeToLive = fields_.timeToLive();
  core::assignIfConverted(EchoOptions.Ttl, core::toByte(core::trimBlanks(readFor_.timeToLive)));
}

void EchoCycle::vbWSAStartup() {
  platform::icmp::WsaData data;
  if (network_.WSAStartup(kWinsock11, data) != 0) data = platform::icmp::WsaData{};
  const std::uint8_t major = LoByte(data.wVersion);
  const std::uint8_t minor = HiByte(data.wVersion);
  // A start-up that failed reports version 0.0 and ends the program here.
  if (major < 1 || (major == 1 && minor < 1)) {
    endProgram();
    return;
  }
  if (static_cast<std::int16_t>(data.iMaxSockets) < 0) endProgram();
}

void EchoCycle::vbWSACleanup() { network_.WSACleanup(); }

void EchoCycle::vbGetHostName() {
  std::array<char, kHostNameChars> buffer{};
  if (network_.gethostname(buffer.data(), static_cast<int>(buffer.size())) != 0) return;
  fields_.setTarget(std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size())));
}

void EchoCycle::vbGetHostByName() {
  readFor_.target = fields_.target();
  const std::string name = core::trimBlanks(readFor_.target);
  // The work buffer holds 64 characters; a longer name does not fit, and the
  // echo goes to the previous destination.
  if (characterCount(name) > kHostNameChars) return;
  HostName = name;
  HostName.resize(name.size() + (kHostNameChars - characterCount(name)), '\0');
  const auto entry = network_.gethostbyname(HostName.c_str());
  if (!entry || entry->h_addr_list.empty()) return;
  std::memcpy(&DestAddress, entry->h_addr_list.front().data(), sizeof DestAddress);
}

bool EchoCycle::resolvesInet6(const std::string& name) {
  std::vector<platform::icmp::SockaddrIn6> addresses;
  return network_.getaddrinfo(name.c_str(), addresses) == 0 && !addresses.empty();
}

void EchoCycle::vbGetAddrInfo() {
  // As vbGetHostByName: the trimmed name in the 64-character buffer; a name
  // that does not fit, or no longer resolves, leaves the previous destination.
  readFor_.target = fields_.target();
  const std::string name = core::trimBlanks(readFor_.target);
  if (characterCount(name) > kHostNameChars) return;
  HostName = name;
  HostName.resize(name.size() + (kHostNameChars - characterCount(name)), '\0');
  std::vector<platform::icmp::SockaddrIn6> addresses;
  if (network_.getaddrinfo(HostName.c_str(), addresses) != 0 || addresses.empty()) return;
  Dest6Address = addresses.front();
}

void EchoCycle::vbIcmpCreateFile() { IcmpHandle = network_.IcmpCreateFile(); }

void EchoCycle::vbIcmp6CreateFile() { IcmpHandle = network_.Icmp6CreateFile(); }

void EchoCycle::vbIcmpSendEcho() {
  // The pending messages the original processed here are served anyway:
  // the tick returns to the event loop while its echo is out.
  readFor_.timeout = fields_.timeout();
  const std::optional<std::int32_t> timeout = core::toLong(readFor_.timeout);
  // Letters in the timeout box, or a payload too long for a request:
  // nothing is sent, nothing changes.
  if (!timeout || Payload.size() > kLargestRequest) {
    finishTick();
    return;
  }
  const std::optional<std::uint16_t> tcpPort = tcpPortForThisEcho();
  method_ = methodName(tcpPort.has_value(), tcpPort.value_or(0));

  echoWaiting_ = true;
  abandoned_ = false;
  // A timed connect carries no data: the payload size only counts for ICMP.
  // The unspecified source lets the system choose, as it does for IPv4.
  platform::icmp::EchoCall call;
  call.handle = IcmpHandle;
  call.inet6 = EchoInet6;
  call.destination = DestAddress;
  call.destination6 = Dest6Address;
  call.tcpPort = tcpPort;
  call.requestData = Payload.data();
  call.requestSize = static_cast<std::uint16_t>(Payload.size());
  call.options = &EchoOptions;
  call.replyBuffer = EchoReply.data();
  call.replySize = kEchoReplySize;
  call.timeoutMs = static_cast<std::uint32_t>(*timeout);
  network_.startEcho(call, [this, tcpPort](std::uint32_t replies) { echoFinished(replies, tcpPort); });
  if (!echoWaiting_) return;  // answered at once; the tick is over
  inputWatch_.start();
  // The engine has a new probe to watch.
  if (driver_) driver_->refresh();
}

void EchoCycle::echoFinished(std::uint32_t replies, std::optional<std::uint16_t> tcpPort) {
  inputWatch_.stop();
  echoWaiting_ = false;
  // A fallback port that stays silent may be filtered: the next echo tries
  // the other one. A port that answered (even with a reset) is kept.
  if (tcpPort && probeChoice_.kind == ProbeChoice::Kind::Auto && replies == 0 && !abandoned_)
    fallbackPort_ = fallbackPort_ == kFallbackPort ? kSecondFallbackPort : kFallbackPort;
  if (abandoned_) {
    // Given up: its answer, if one came after all, belongs to texts that no
    // longer stand, and the next tick asks again. An abandoned echo is no
    // measurement: only echoes that ran their course are reported.
    abandoned_ = false;
  } else {
    reportProbe(replies);
    if (replies != 0) {
      // The reply after a failure only clears the flag; the one after that
      // shows the time again.
      if (StopFlag == 1)
        StopFlag = 0;
      else
        GetRCode();
    } else {
      display_.setCaption("Request Timeout");
      display_.setTrayPicture(TrayPicture::Red);
    }
  }
  finishTick();
}

std::optional<std::uint16_t> EchoCycle::tcpPortForThisEcho() {
  // Either family: the handle asked about is the one this tick opened for
  // its own family, so auto falls back where that family's ICMP is out.
  switch (probeChoice_.kind) {
    case ProbeChoice::Kind::Icmp: return std::nullopt;
    case ProbeChoice::Kind::Tcp: return probeChoice_.port;
    case ProbeChoice::Kind::Auto: break;
  }
  if (network_.IcmpCanSend(IcmpHandle)) return std::nullopt;
  if (!fallbackAnnounced_) {
    fallbackAnnounced_ = true;
    if (notice_)
      notice_("velmora: no ICMP socket may be opened; round trips are timed as TCP connects to port 443\n"
              "velmora: (port 80 while 443 does not answer); a refused connection counts as a reply\n");
  }
  return fallbackPort_;
}

EchoCycle::EchoInputs EchoCycle::currentInputs() const {
  return {fields_.target(), fields_.payloadSize(), fields_.timeToLive(), fields_.timeout()};
}

bool EchoCycle::abandonIfInputsChanged() {
  if (!echoWaiting_ || abandoned_ || currentInputs() == readFor_) return false;
  abandonWaitingEcho();
  return true;
}

void EchoCycle::abandonWaitingEcho() {
  if (!echoWaiting_ || abandoned_) return;
  abandoned_ = true;
  network_.IcmpAbandonEcho(IcmpHandle);
}

void EchoCycle::vbIcmpCloseHandle() { network_.IcmpCloseHandle(IcmpHandle); }

void EchoCycle::GetRCode() {
  StatusText = "";
  StatusText = statusText(replyStatus());
  if (StatusText.empty() || StatusText != "Success") {
    StopFlag = 1;
    display_.setCaption(StatusText);
    display_.setTrayPicture(TrayPicture::Red);
    return;
  }
  const std::int32_t roundTrip = replyRoundTrip();
  display_.setCaption("Ping: " + std::to_string(roundTrip) + "ms");
  display_.setTrayPicture(latencyPicture(roundTrip, thresholds_));
}

void EchoCycle::reportProbe(std::uint32_t replies) {
  if (!probeObserver_) return;
  ProbeOutcome outcome;
  outcome.target = core::trimBlanks(HostName.c_str());
  outcome.addressText = destinationText();
  outcome.method = method_;
  // No reply at all is a timeout; otherwise the reply's own status, whatever
  // the overlay then makes of it.
  outcome.status = replies == 0 ? platform::icmp::IP_REQ_TIMED_OUT : replyStatus();
  if (outcome.status == platform::icmp::IP_SUCCESS) {
    outcome.roundTripMs = replyRoundTrip();
    // The service's own measure where it has one; the reply's whole
    // milliseconds otherwise.
    outcome.roundTrip = network_.IcmpMeasuredRoundTrip(IcmpHandle)
                            .value_or(std::chrono::milliseconds(*outcome.roundTripMs));
  }
  probeObserver_->probeFinished(outcome);
}

std::uint32_t EchoCycle::replyStatus() const {
  return platform::icmp::readLe32(&EchoReply[platform::icmp::EchoReplyRecord::of(EchoInet6).status]);
}

std::int32_t EchoCycle::replyRoundTrip() const {
  return static_cast<std::int32_t>(
      platform::icmp::readLe32(&EchoReply[platform::icmp::EchoReplyRecord::of(EchoInet6).roundTripTime]));
}

std::string EchoCycle::destinationText() const {
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (EchoInet6) {
    in6_addr address{};
    std::memcpy(&address, Dest6Address.sin6_addr.data(), sizeof address);
    ::inet_ntop(AF_INET6, &address, text.data(), text.size());
  } else {
    in_addr address{};
    address.s_addr = DestAddress;
    ::inet_ntop(AF_INET, &address, text.data(), text.size());
  }
  return text.data();
}

void EchoCycle::endProgram() {
  ended_ = true;
  if (endProgram_) endProgram_();
}

std::uint8_t EchoCycle::LoByte(std::uint16_t word) { return static_cast<std::uint8_t>(word & 255); }

std::uint8_t EchoCycle::HiByte(std::uint16_t word) {
  // The word is taken as signed 16-bit and divided with the fraction
  // dropped, so words with the top bit set give unexpected high bytes
  // (&HFF01 gives 0); callers rely on the formula, not on the bit layout.
  const auto signedWord = static_cast<std::int16_t>(word);
  return static_cast<std::uint8_t>((signedWord / 256) & 255);
}

}  // namespace ping
