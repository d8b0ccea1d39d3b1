// How the round trips of a minute (or of a graph column) were spread, in
// coarse steps: exact up to 31 ms, then sixteen steps per doubling (about
// 4 % apart), so a minute at one probe a second keeps a handful of numbers
// and a column's percentiles come out within a few per cent. Kept sparse:
// the values that occurred with their counts, smallest first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace history {

class RoundTripHistogram {
 public:
  // The step a round trip falls in (negative times count as 0), and the
  // time a step stands for (the middle of its span, rounded down).
  static std::uint32_t stepOf(std::int64_t ms);
  static std::int32_t valueOfStep(std::uint32_t step);

  // Counts value as it is (a column's exact times).
  void add(std::int32_t value, std::uint64_t count = 1);
  // Counts the step's value (a minute's coarse times).
  void addStep(std::uint32_t step, std::uint64_t count = 1) { add(valueOfStep(step), count); }
  void merge(const RoundTripHistogram& other);

  std::uint64_t total() const { return total_; }
  bool empty() const { return total_ == 0; }
  // Nearest rank: the smallest value with at least p per cent at or below
  // it; empty when nothing was counted.
  std::optional<std::int32_t> percentile(double p) const;
  const std::vector<std::pair<std::int32_t, std::uint64_t>>& counts() const { return counts_; }

  // A minute's steps as the file keeps them: per step used, the distance
  // from the previous step and the count, each as a LEB128 number.
  static std::string encodeSteps(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& steps);
  // Back into steps; false (and nothing decoded) for bytes that are not
  // such a list.
  static bool decodeSteps(const void* bytes, std::size_t size, std::vector<std::pair<std::uint32_t, std::uint64_t>>& steps);

 private:
  std::vector<std::pair<std::int32_t, std::uint64_t>> counts_;
  std::uint64_t total_ = 0;
};

}  // namespace history
