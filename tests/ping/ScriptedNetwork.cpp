/*
 * A scripted NetworkApi. Each call appends a line to log, and the echo, connect and ICMPv6 calls
 * also record what was asked in sent. They then share answerEcho, which plays the scripted answer
 * into the caller's reply buffer at the offsets of the IPv4 or IPv6 reply layout. Handles are
 * handed out from 100 upward and counted in openHandles, so a test can check that every handle a
 * tick opened was closed. Calls that a test's whileSending makes from inside an echo call can give
 * that echo up through IcmpAbandonEcho, which only works while sendingOn_ names the running
 * handle.
 */
#include "ScriptedNetwork.h"

#include <arpa/inet.h>

#include <cstring>

namespace ping_test {

using namespace platform::icmp;

// Returns s_addr as inet_pton stores it, in network byte order, which is the same form the cycle
// passes to IcmpSendEcho, so tests can compare it with SentEcho::destination.
std::uint32_t ScriptedNetwork::address(const std::string& dotted) {
  in_addr parsed{};
  ::inet_pton(AF_INET, dotted.c_str(), &parsed);
  return parsed.s_addr;
}

int ScriptedNetwork::WSAStartup(std::uint16_t versionRequested, WsaData& data) {
  log.push_back("WSAStartup " + std::to_string(versionRequested));
  // The caller's WsaData is cleared first, so a failing startup leaves no version or socket count
  // in it.
  data = WsaData{};
  if (startupResult != 0) return startupResult;
  data.wVersion = startupVersion;
  data.iMaxSockets = startupMaxSockets;
  return 0;
}

int ScriptedNetwork::WSACleanup() {
  log.push_back("WSACleanup");
  return 0;
}

// Resolves only names listed in hosts and gives a single address, copied byte for byte from
// address() so the byte order matches.
std::optional<HostEntry> ScriptedNetwork::gethostbyname(const char* name) {
  const std::string wanted = name;
  log.push_back("gethostbyname " + wanted);
  const auto found = hosts.find(wanted);
  if (found == hosts.end()) return std::nullopt;
  HostEntry entry;
  entry.h_name = wanted;
  std::array<std::uint8_t, 4> bytes{};
  const std::uint32_t value = address(found->second);
  std::memcpy(bytes.data(), &value, 4);
  entry.h_addr_list.push_back(bytes);
  return entry;
}

int ScriptedNetwork::gethostname(char* buffer, int size) {
  log.push_back("gethostname " + std::to_string(size));
  // The buffer must hold the name and its terminator: "workstation" needs 12 bytes, so a size of
  // 11 returns -1 and leaves the buffer untouched.
  if (static_cast<int>(localName.size()) + 1 > size) return -1;
  std::memcpy(buffer, localName.c_str(), localName.size() + 1);
  return 0;
}

// Handles are never reused, so each tick's handle is distinct in the log and in SentEcho::handle.
IcmpHandle ScriptedNetwork::IcmpCreateFile() {
  log.push_back("IcmpCreateFile");
  ++openHandles;
  return nextHandle_++;
}

std::uint32_t ScriptedNetwork::IcmpSendEcho(IcmpHandle handle, std::uint32_t destination,
                                            const void* requestData, std::uint16_t requestSize,
                                            const IpOptionInformation* options, void* replyBuffer,
                                            std::uint32_t replySize, std::uint32_t timeoutMs) {
  log.push_back("IcmpSendEcho");
  SentEcho echo;
  echo.handle = handle;
  echo.destination = destination;
  echo.data.assign(static_cast<const char*>(requestData), requestSize);
  // A call without options records a TTL of 0.
  echo.ttl = options ? options->Ttl : 0;
  echo.timeoutMs = timeoutMs;
  echo.replySize = replySize;
  return answerEcho(echo, static_cast<std::uint8_t*>(replyBuffer), echo_reply::Status,
                    echo_reply::RoundTripTime);
}

std::uint32_t ScriptedNetwork::answerEcho(SentEcho echo, std::uint8_t* reply, std::size_t statusAt,
                                          std::size_t roundTripAt) {
  // sendingOn_ is set before whileSending runs, so an IcmpAbandonEcho made from inside it matches
  // this handle. It is cleared afterwards, so a later abandon returns false.
  sent.push_back(echo);
  sendingOn_ = echo.handle;
  abandoned_ = false;
  if (whileSending) whileSending();
  sendingOn_ = 0;
  // An abandoned echo reports no reply and leaves the reply buffer unwritten, unless
  // abandonedEchoAnswers is set.
  if (abandoned_ && !abandonedEchoAnswers) return 0;
  // Only a timed connect can pick an entry from tcpAnswers; an ICMP echo, or a connect to an
  // unlisted port, answers with nextEcho.
  const auto listed = echo.tcpPort ? tcpAnswers.find(*echo.tcpPort) : tcpAnswers.end();
  const ScriptedEcho& answer = listed != tcpAnswers.end() ? listed->second : nextEcho;
  // Status and round trip are written even when replies is 0, so a test can script a status for a
  // call that reports no reply.
  writeLe32(reply + statusAt, answer.status);
  writeLe32(reply + roundTripAt, answer.roundTripMs);
  return answer.replies;
}

bool ScriptedNetwork::IcmpCanSend(IcmpHandle) { return icmpAllowed; }

// A connect carries no payload, so SentEcho::data stays empty.
std::uint32_t ScriptedNetwork::TcpConnectEcho(IcmpHandle handle, std::uint32_t destination, std::uint16_t port,
                                              const IpOptionInformation* options, void* replyBuffer,
                                              std::uint32_t replySize, std::uint32_t timeoutMs) {
  log.push_back("TcpConnectEcho " + std::to_string(port));
  SentEcho echo;
  echo.handle = handle;
  echo.destination = destination;
  echo.ttl = options ? options->Ttl : 0;
  echo.timeoutMs = timeoutMs;
  echo.replySize = replySize;
  echo.tcpPort = port;
  return answerEcho(echo, static_cast<std::uint8_t*>(replyBuffer), echo_reply::Status,
                    echo_reply::RoundTripTime);
}

int ScriptedNetwork::getaddrinfo(const char* nodeName, std::vector<SockaddrIn6>& addresses) {
  const std::string wanted = nodeName;
  log.push_back("getaddrinfo " + wanted);
  addresses.clear();
  const auto found = hosts6.find(wanted);
  // An unlisted name returns kNoSuchName with addresses left empty.
  if (found == hosts6.end()) return kNoSuchName;
  SockaddrIn6 address;
  ::inet_pton(AF_INET6, found->second.c_str(), address.sin6_addr.data());
  addresses.push_back(address);
  return 0;
}

IcmpHandle ScriptedNetwork::Icmp6CreateFile() {
  log.push_back("Icmp6CreateFile");
  ++openHandles;
  return nextHandle_++;
}

std::uint32_t ScriptedNetwork::Icmp6SendEcho2(IcmpHandle handle, const SockaddrIn6& source,
                                              const SockaddrIn6& destination,
                                              const void* requestData, std::uint16_t requestSize,
                                              const IpOptionInformation* options,
                                              void* replyBuffer, std::uint32_t replySize,
                                              std::uint32_t timeoutMs) {
  // Both addresses are turned into text: destination6 keeps the printed form for comparisons, the
  // source only goes into the log, and destination stays 0.
  std::array<char, INET6_ADDRSTRLEN> from{};
  std::array<char, INET6_ADDRSTRLEN> to{};
  ::inet_ntop(AF_INET6, source.sin6_addr.data(), from.data(), from.size());
  ::inet_ntop(AF_INET6, destination.sin6_addr.data(), to.data(), to.size());
  log.push_back(std::string("Icmp6SendEcho2 from ") + from.data());
  SentEcho echo;
  echo.handle = handle;
  echo.destination6 = to.data();
  echo.data.assign(static_cast<const char*>(requestData), requestSize);
  echo.ttl = options ? options->Ttl : 0;
  echo.timeoutMs = timeoutMs;
  echo.replySize = replySize;
  return answerEcho(echo, static_cast<std::uint8_t*>(replyBuffer), echo6_reply::Status,
                    echo6_reply::RoundTripTime);
}

bool ScriptedNetwork::IcmpAbandonEcho(IcmpHandle handle) {
  log.push_back("IcmpAbandonEcho " + std::to_string(handle));
  // Returns false unless an echo call is running on exactly this handle.
  if (handle != sendingOn_ || sendingOn_ == 0) return false;
  abandoned_ = true;
  return true;
}

// openHandles is decremented whatever the handle is, so closing a handle twice would drive the
// count below zero.
bool ScriptedNetwork::IcmpCloseHandle(IcmpHandle handle) {
  log.push_back("IcmpCloseHandle " + std::to_string(handle));
  --openHandles;
  return true;
}

}  // namespace ping_test
