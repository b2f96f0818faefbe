// The undrawn frames' clock on time the test drives: it stands still but for the work the test
// adds and the waits, which end at their deadlines at once, or, with events set, after that much
// of a wait, as window events that come all the time end the event wait early.
#pragma once

#include "app/undrawn_frame_pacer.hpp"

#include <algorithm>
#include <vector>

namespace tvl::test {

class SteppedFrameClock final : public UndrawnFrameClock {
public:
  Clock::time_point now() override { return now_; }
  void wait_until(Clock::time_point deadline) override {
    if (deadline > now_)
      now_ = events > Clock::duration::zero() ? std::min(deadline, now_ + events) : deadline;
    wait_ends.push_back(now_);
  }
  // A frame's own work.
  void advance(Clock::duration work) { now_ += work; }

  // When each wait returned: without events, the times the undrawn frames ran their game step.
  std::vector<Clock::time_point> wait_ends;
  // How long a wait lasts before an event ends it; zero: no events.
  Clock::duration events{};

private:
  Clock::time_point now_{std::chrono::seconds(100)};
};

} // namespace tvl::test
