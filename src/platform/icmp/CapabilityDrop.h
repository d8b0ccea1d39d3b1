// Giving up every capability the process holds. The helper does it once its
// raw sockets are open; the programs do it before their toolkit starts, so a
// capability left on them by hand (as older packages did) never reaches Qt's
// plugins or anything else the user's environment can steer.
#pragma once

namespace platform::icmp {

// Empties the effective, permitted, inheritable and ambient sets. True when
// the process holds no capability afterwards.
bool dropAllCapabilities();

// CapEff of this process as /proc/self/status shows it (for tests and checks).
unsigned long long effectiveCapabilities();

}  // namespace platform::icmp
