// Keeps a verdict until a new one has been drawn for several rounds in a
// row, so one lost probe or one slow reply does not flip what the user is
// told (a verdict drawn afresh each round changed 46 times in 30 minutes
// at 10 % loss).
#pragma once

#include <optional>

namespace insight::path {

template <typename Verdict>
class VerdictHold {
 public:
  explicit VerdictHold(int rounds) : rounds_(rounds < 1 ? 1 : rounds) {}

  // The verdict to show after this round's.
  const Verdict& update(const Verdict& drawn) {
    if (!shown_) {
      shown_ = drawn;
    } else if (drawn == *shown_) {
      candidate_.reset();
    } else if (candidate_ && *candidate_ == drawn) {
      if (++count_ >= rounds_) {
        shown_ = drawn;
        candidate_.reset();
      }
    } else {
      candidate_ = drawn;
      count_ = 1;
      if (rounds_ == 1) {
        shown_ = drawn;
        candidate_.reset();
      }
    }
    return *shown_;
  }

 private:
  int rounds_;
  std::optional<Verdict> shown_;
  std::optional<Verdict> candidate_;
  int count_ = 0;
};

}  // namespace insight::path
