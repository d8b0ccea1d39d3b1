#include "insight/RoundTripText.h"

#include <cinttypes>
#include <cstdio>

namespace insight {

std::string roundTripText(std::chrono::microseconds roundTrip) {
  const std::int64_t us = roundTrip.count();
  // The magnitude in unsigned arithmetic, so even the most negative value
  // (a damaged row) prints rather than overflows.
  const std::uint64_t magnitude = us < 0 ? 0 - static_cast<std::uint64_t>(us) : static_cast<std::uint64_t>(us);
  char text[32];
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%03" PRIu64, us < 0 ? "-" : "", magnitude / 1000, magnitude % 1000);
  return text;
}

}  // namespace insight
