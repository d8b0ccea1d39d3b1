// Drives a ProbeEngine with poll(), for hosts without an event loop of
// their own (the blocking echo calls, the tools, tests).
#pragma once

#include "platform/icmp/ProbeEngine.h"

namespace platform::icmp {

// Waits on the engine's descriptors until until or the engine's next
// deadline, whichever is sooner, then hands it what became ready and what
// fell due. Returns at once when something is already due.
void pollEngine(ProbeEngine& engine, ProbeEngine::Clock::time_point until);

}  // namespace platform::icmp
