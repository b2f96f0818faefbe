// The pace of frames that draw nothing (a minimised window, a window system that keeps its images):
// one arcade frame apart, so that a game's frames run on at the rate its frame steps are made for.
#pragma once

#include <chrono>
#include <optional>

namespace tvl {

// The time and the wait of undrawn frames: the steady clock and the window system's event wait in
// the program; a test drives a clock of its own.
class UndrawnFrameClock {
public:
  using Clock = std::chrono::steady_clock;

  virtual ~UndrawnFrameClock() = default;
  virtual Clock::time_point now() = 0;
  // Returns at deadline, or sooner when the window system has an event.
  virtual void wait_until(Clock::time_point deadline) = 0;
};

// The steady clock, waiting in SDL's event wait.
class WindowEventClock final : public UndrawnFrameClock {
public:
  Clock::time_point now() override { return Clock::now(); }
  void wait_until(Clock::time_point deadline) override;
};

class UndrawnFramePacer {
public:
  using Clock = UndrawnFrameClock::Clock;

  // 30 frames a second.
  static constexpr Clock::duration period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::ratio<1, 30>>(1.0));

  // Waits for the deadline of an undrawn frame that started at frame_start: one period after the
  // deadline of the undrawn frame before, so that a frame's own work is part of its period rather
  // than added to it, and a frame that came late is made up by a shorter wait of the next. The
  // first of a run waits one period from its start. A frame more than a period behind its
  // deadline (held up by a load, or by a wait for an image) does not wait, and the count goes on
  // from it: the frames missed are not made up in a burst. A wait the clock ends early (a window
  // event) is waited again: no frame comes before its deadline.
  void wait(UndrawnFrameClock& clock, Clock::time_point frame_start);
  // A frame was drawn: its pace is the display's, and the next undrawn frame starts a new run.
  void frame_drawn() { deadline_.reset(); }

private:
  std::optional<Clock::time_point> deadline_;
};

} // namespace tvl
