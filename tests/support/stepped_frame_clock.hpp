// The undrawn frames' clock on time the test drives: it stands still but for the work the test
// adds and the waits, which end at their deadlines at once.
#pragma once

#include "app/undrawn_frame_pacer.hpp"

#include <vector>

namespace tvl::test {

class SteppedFrameClock final : public UndrawnFrameClock {
public:
  Clock::time_point now() override { return now_; }
  void wait_until(Clock::time_point deadline) override {
    if (deadline > now_) now_ = deadline;
    wait_ends.push_back(now_);
  }
  // A frame's own work.
  void advance(Clock::duration work) { now_ += work; }

  // When each wait returned: the times the undrawn frames ran their game step.
  std::vector<Clock::time_point> wait_ends;

private:
  Clock::time_point now_{std::chrono::seconds(100)};
};

} // namespace tvl::test
