// Undrawn frames come one arcade frame apart whatever each frame's own work and however often window
// events end their waits, make up a late frame with the next, and after a long hold go on from it
// instead of catching up in a burst. The window system's clock sleeps through an event already
// queued.
#include "app/undrawn_frame_pacer.hpp"
#include "support/stepped_frame_clock.hpp"
#include "support/thread_wakeups.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include <fmt/format.h>

namespace tvl {
namespace {

using test::SteppedFrameClock;
using Clock = UndrawnFramePacer::Clock;
using std::chrono::milliseconds;
constexpr Clock::duration period = UndrawnFramePacer::period;

// Runs n undrawn frames: each does `before` of work up to its wait (input, a look for an image) and
// `after` past it (the game's frame); extra(i) adds to frame i's work before its wait. Returns when
// each frame's wait ended: when its game step ran.
std::vector<Clock::time_point> run_frames(UndrawnFramePacer& pacer, SteppedFrameClock& clock, std::size_t n,
                                          Clock::duration before, Clock::duration after,
                                          const std::function<Clock::duration(std::size_t)>& extra = {}) {
  std::vector<Clock::time_point> ends;
  for (std::size_t i = 0; i < n; ++i) {
    const Clock::time_point start = clock.now();
    clock.advance(before + (extra ? extra(i) : Clock::duration::zero()));
    pacer.wait(clock, start);
    ends.push_back(clock.now());
    clock.advance(after);
  }
  return ends;
}

TEST(UndrawnFramePacer, FramesWithWorkOfTheirOwnStillComeThirtyASecond) {
  EXPECT_EQ(period, std::chrono::nanoseconds(33'333'333));
  struct Case {
    Clock::duration work;
    // Window events that end the clock's wait this long into it (a pad's axes heard all the time).
    Clock::duration events;
  };
  // From no work to nearly a whole period of it, with and without events.
  for (const Case& c : {Case{Clock::duration::zero(), {}}, Case{milliseconds(8), {}},
                        Case{milliseconds(30), {}}, Case{Clock::duration::zero(), milliseconds(1)},
                        Case{milliseconds(8), milliseconds(1)}, Case{milliseconds(8), milliseconds(20)}}) {
    SCOPED_TRACE(fmt::format("work {} ms, an event every {} ms of a wait",
                             std::chrono::duration_cast<milliseconds>(c.work).count(),
                             std::chrono::duration_cast<milliseconds>(c.events).count()));
    UndrawnFramePacer pacer;
    SteppedFrameClock clock;
    clock.events = c.events;
    const Clock::time_point start = clock.now();
    const std::vector<Clock::time_point> ends = run_frames(pacer, clock, 91, c.work / 4, c.work - c.work / 4);
    ASSERT_EQ(ends.size(), 91u);
    // The first waits one period from its start; each later one a period after the one before.
    EXPECT_EQ(ends[0], start + period);
    for (std::size_t i = 1; i < ends.size(); ++i) ASSERT_EQ(ends[i] - ends[i - 1], period) << "frame " << i;
    // Three seconds, ninety frames.
    EXPECT_LT(ends[90] - ends[0], std::chrono::seconds(3));
    EXPECT_GT(ends[90] - ends[0] + period, std::chrono::seconds(3));
    // The events stop: the next frame still comes a period later, not after as long as the frames
    // before would have run ahead.
    clock.events = {};
    EXPECT_EQ(run_frames(pacer, clock, 1, c.work / 4, c.work - c.work / 4)[0] - ends[90], period);
  }
}

TEST(UndrawnFramePacer, ALateFrameIsMadeUpByTheNextAndALongHoldIsNotMadeUpInABurst) {
  UndrawnFramePacer pacer;
  SteppedFrameClock clock;
  // Frame 10 works a period and a half, frame 20 waits half a second for an image that does not
  // come.
  const std::vector<Clock::time_point> ends =
      run_frames(pacer, clock, 40, milliseconds(2), milliseconds(5), [](std::size_t i) {
        return i == 10   ? Clock::duration(period * 3 / 2)
               : i == 20 ? Clock::duration(milliseconds(500))
                         : Clock::duration::zero();
      });
  ASSERT_EQ(ends.size(), 40u);
  // Frame 10 runs late, frame 11 on time again.
  EXPECT_GT(ends[10] - ends[9], period);
  EXPECT_EQ(ends[11] - ends[0], 11 * period);
  for (std::size_t i = 12; i < 20; ++i) EXPECT_EQ(ends[i] - ends[i - 1], period) << "frame " << i;
  // Frame 20 runs as soon as its look for an image ends, and the frames after it keep the pace
  // from there, none of them without a wait.
  EXPECT_EQ(ends[20] - ends[19], milliseconds(5 + 2 + 500));
  for (std::size_t i = 21; i < 40; ++i) EXPECT_EQ(ends[i] - ends[i - 1], period) << "frame " << i;
}

TEST(UndrawnFramePacer, AFrameDrawnInBetweenStartsANewRun) {
  UndrawnFramePacer pacer;
  SteppedFrameClock clock;
  run_frames(pacer, clock, 3, milliseconds(2), milliseconds(5));
  pacer.frame_drawn();
  // Drawn frames for a second, then one undrawn again: it waits a period from its own start.
  clock.advance(std::chrono::seconds(1));
  const Clock::time_point start = clock.now();
  const std::vector<Clock::time_point> ends = run_frames(pacer, clock, 2, milliseconds(2), milliseconds(5));
  EXPECT_EQ(ends[0], start + period);
  EXPECT_EQ(ends[1], start + 2 * period);
}

// An event the frame has not read yet (a pad's axis, heard all the time by a minimised window) would
// end the event wait at once, over and over until the deadline: the window's main thread would spin
// a core.
TEST(WindowEventClock, AnEventAlreadyQueuedIsSleptThroughToTheDeadlineAndLeftForTheFrame) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event event{};
  event.type = SDL_RegisterEvents(1);
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  WindowEventClock clock;
  const Clock::time_point start = clock.now();
  const Clock::time_point deadline = start + milliseconds(200);
  const std::chrono::nanoseconds cpu_start = test::thread_cpu_time();
  clock.wait_until(deadline);
  const std::chrono::nanoseconds cpu = test::thread_cpu_time() - cpu_start;
  const Clock::duration waited = clock.now() - start;
  EXPECT_GE(waited, deadline - start);
  // The thread's own CPU time, which a busy machine does not stretch: most of the wait asleep.
  EXPECT_LT(cpu, waited / 2);
  EXPECT_TRUE(SDL_HasEvent(event.type));
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

} // namespace
} // namespace tvl
