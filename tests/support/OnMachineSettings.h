// The stored values every harness that starts the program or a tool seeds
// unless its test is about them. Left alone, the program echoes its design
// target (a public address) and the machine's default gateway; seeded, it
// echoes the loopback address and probes no gateway, so a test run sends
// nothing off this machine even where it is not confined to a namespace.
#pragma once

#include <utility>

namespace testsupport {

inline constexpr std::pair<const char*, const char*> kOnMachineSettings[] = {
    {"IP", "127.0.0.1"},
    {"Probe Gateway", "False"},
};

// Writes each value through write(name, value).
template <typename WriteFn>
void seedOnMachineSettings(WriteFn&& write) {
  for (const auto& [name, value] : kOnMachineSettings) write(name, value);
}

}  // namespace testsupport
