// A measured round trip written out in milliseconds with its microseconds,
// three decimals as ping prints them ("0.046", "23.000"): the export, the
// history tool and velmora-echo write the same figure for the same probe.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace insight {

// From the integer, not through a double, so 46 us is always "0.046".
std::string roundTripText(std::chrono::microseconds roundTrip);

// The round trip as the statistics take it: milliseconds, microseconds as
// the fraction.
inline double roundTripMilliseconds(std::chrono::microseconds roundTrip) {
  return static_cast<double>(roundTrip.count()) / 1000.0;
}

}  // namespace insight
