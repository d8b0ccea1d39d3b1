// The hop rounds stored over a range, folded into each hop's figures as
// the path tools show them: mtr's columns over every round of the range
// rather than over the last few.
#pragma once

#include "history/HopRecord.h"
#include "insight/path/HopWindow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace history_tool {

struct RangePath {
  std::string target;
  std::int64_t firstUtcMs = 0;  // the range's first round
  std::vector<insight::path::HopWindow> hops;  // hop 1 first
};

// One path per target, in the order the targets first appear; only target's
// when one is given. A hop with no record in the range (a path that grew)
// counts as never asked.
std::vector<RangePath> foldHopRounds(const std::vector<history::HopRecord>& records,
                                     const std::optional<std::string>& target);

}  // namespace history_tool
