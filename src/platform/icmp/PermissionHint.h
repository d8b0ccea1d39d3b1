// Tells the user, once per process, how to let the program send echoes when
// the system allows neither an ICMP datagram socket nor a raw socket.
#pragma once

#include <cstdio>

namespace platform::icmp {

void printSocketPermissionHintOnce(int datagramError, int rawError, std::FILE* to = stderr);

// Whether the hint has been printed in this process (for tests).
bool socketPermissionHintPrinted();

}  // namespace platform::icmp
