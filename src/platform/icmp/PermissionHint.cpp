/*
 * Prints, at most once per process, why ICMP echoes cannot be sent, with the error text of both
 * failed socket attempts and two ways to grant permission; a shared atomic flag records whether it
 * has printed.
 */
#include "platform/icmp/PermissionHint.h"

#include <atomic>
#include <cstring>

namespace platform::icmp {
namespace {
// The target's echoes and the gateway's run on two threads.
std::atomic<bool> printed{false};
}

void printSocketPermissionHintOnce(int datagramError, int rawError, std::FILE* to) {
  // exchange sets the flag and returns its old value in one step, so when two threads fail
  // together only the first one prints.
  if (printed.exchange(true)) return;
  std::fprintf(to,
               "velmora: cannot send ICMP echo requests (ping socket: %s; raw socket: %s).\n"
               "velmora: allow unprivileged ping sockets for your group (most distributions\n"
               "velmora: open them for every user), for example\n"
               "velmora:   sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"
               "velmora: or give the raw-socket helper (never velmora itself) the capability:\n"
               "velmora:   setcap cap_net_raw+ep /usr/libexec/velmora/velmora-icmp-helper\n",
               std::strerror(datagramError), std::strerror(rawError));
  std::fflush(to);
}

bool socketPermissionHintPrinted() { return printed; }

}  // namespace platform::icmp
