// velmora-echo with several targets: every target probed once an interval
// on the one probe engine, the targets' probes spread over the interval so
// they never leave in one burst, a line per probe naming its target and one
// summary line per target at the end, as fping users read them.
#pragma once

#include "EchoToolArguments.h"

#include "platform/icmp/SystemNetworkApi.h"

namespace echo_tool {

// Runs until --count rounds are answered or a byte arrives on stopFd (a
// termination signal; -1: none). Returns the exit status: 0 when every
// target replied at least once, 1 when one never did, 2 when one could not
// be resolved or the echo texts cannot be sent.
int runSeveralTargets(platform::icmp::SystemNetworkApi& network, const EchoToolArguments& arguments, int stopFd);

}  // namespace echo_tool
