/*
 * Maps milliseconds onto log-scale steps: exact below 32, then 16 steps per doubling. It turns a
 * step back into the middle of its range. It keeps a value-to-count list sorted, which add and
 * merge maintain and percentile walks, and it codes step lists as varint deltas.
 */
#include "history/RoundTripHistogram.h"

#include "history/VarintCoding.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace history {
namespace {

constexpr std::uint32_t kExactBelow = 32;  // steps 0..31 are the times 0..31 ms
constexpr std::uint32_t kStepsPerDoubling = 16;

}  // namespace

// Example: 100 ms has bit width 7, so shift 2 and mantissa 25, giving step 57. 32 ms gives step
// 32, which continues straight on from the exact steps.
std::uint32_t RoundTripHistogram::stepOf(std::int64_t ms) {
  if (ms <= 0) return 0;
  const auto v = static_cast<std::uint64_t>(ms);
  if (v < kExactBelow) return static_cast<std::uint32_t>(v);
  // Like a float with four bits of mantissa: the top five bits of the time
  // (16..31) and how far they were shifted.
  const int shift = std::bit_width(v) - 5;
  const auto mantissa = static_cast<std::uint32_t>(v >> shift);
  return static_cast<std::uint32_t>(shift) * kStepsPerDoubling + mantissa;
}

// Inverse of stepOf. Step 57 gives shift 2 and mantissa 25, so the range 100..103, and 101 is
// returned.
std::int32_t RoundTripHistogram::valueOfStep(std::uint32_t step) {
  if (step < kExactBelow) return static_cast<std::int32_t>(step);
  const std::uint32_t shift = step / kStepsPerDoubling - 1;
  const std::uint64_t mantissa = step % kStepsPerDoubling + kStepsPerDoubling;
  // Steps this high clamp to INT32_MAX.
  if (shift > 26) return INT32_MAX;
  const std::uint64_t low = mantissa << shift;
  const std::uint64_t width = std::uint64_t{1} << shift;
  return static_cast<std::int32_t>(std::min<std::uint64_t>(low + (width - 1) / 2, INT32_MAX));
}

void RoundTripHistogram::add(std::int32_t value, std::uint64_t count) {
  // A zero count is dropped, so no entry ever holds zero.
  if (count == 0) return;
  total_ += count;
  const auto at = std::lower_bound(counts_.begin(), counts_.end(), value,
                                   [](const auto& entry, std::int32_t v) { return entry.first < v; });
  if (at != counts_.end() && at->first == value)
    at->second += count;
  else
    counts_.insert(at, {value, count});
}

void RoundTripHistogram::merge(const RoundTripHistogram& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  std::vector<std::pair<std::int32_t, std::uint64_t>> merged;
  merged.reserve(counts_.size() + other.counts_.size());
  auto a = counts_.begin();
  auto b = other.counts_.begin();
  // Both lists are sorted by value, so one pass merges them; equal values have their counts
  // summed.
  while (a != counts_.end() || b != other.counts_.end()) {
    if (b == other.counts_.end() || (a != counts_.end() && a->first < b->first)) {
      merged.push_back(*a++);
    } else if (a == counts_.end() || b->first < a->first) {
      merged.push_back(*b++);
    } else {
      merged.emplace_back(a->first, a->second + b->second);
      ++a;
      ++b;
    }
  }
  counts_ = std::move(merged);
  total_ += other.total_;
}

std::optional<std::int32_t> RoundTripHistogram::percentile(double p) const {
  if (total_ == 0) return std::nullopt;
  const double n = static_cast<double>(total_);
  // Nearest rank, clamped to 1..n; the tiny epsilon keeps an exact product from rounding up.
  // Example: n = 10 and p = 50 give rank 5, and p = 0 gives rank 1.
  const auto rank = static_cast<std::uint64_t>(std::clamp(std::ceil(p / 100.0 * n - 1e-9), 1.0, n));
  std::uint64_t seen = 0;
  for (const auto& [value, count] : counts_) {
    seen += count;
    if (seen >= rank) return value;
  }
  return counts_.back().first;
}

std::string RoundTripHistogram::encodeSteps(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& steps) {
  std::string out;
  std::uint32_t previous = 0;
  for (const auto& [step, count] : steps) {
    // steps are ascending, so each delta is non-negative; the first delta is the step itself.
    putVarint(out, step - previous);
    putVarint(out, count);
    previous = step;
  }
  return out;
}

bool RoundTripHistogram::decodeSteps(const void* bytes, std::size_t size,
                                     std::vector<std::pair<std::uint32_t, std::uint64_t>>& steps) {
  steps.clear();
  const auto* p = static_cast<const unsigned char*>(bytes);
  const unsigned char* end = p + size;
  std::uint64_t step = 0;
  while (p < end) {
    std::uint64_t delta = 0, count = 0;
    // A zero delta after the first entry would repeat a step, so it is rejected.
    if (!getVarint(p, end, delta) || !getVarint(p, end, count) || (delta == 0 && !steps.empty())) {
      steps.clear();
      return false;
    }
    step += delta;
    // A step above 0xFFFF is damage; the whole list is cleared.
    if (step > 0xFFFF) {
      steps.clear();
      return false;
    }
    steps.emplace_back(static_cast<std::uint32_t>(step), count);
  }
  return true;
}

}  // namespace history
