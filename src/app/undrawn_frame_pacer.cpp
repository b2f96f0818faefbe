// Deadlines of undrawn frames, and the window system's wait for them.
#include "app/undrawn_frame_pacer.hpp"

#include <SDL2/SDL.h>

namespace tvl {

void WindowEventClock::wait_until(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return;
  // Rounded up: a wait that ends before the deadline would leave the next frame's wait to make it up.
  const auto ms = static_cast<Uint32>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  // An event already queued would end the event wait at once, over and over until the frame reads
  // it: sleep instead, the frame reads it at its deadline.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
    SDL_Delay(ms);
    return;
  }
  SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
}

void UndrawnFramePacer::wait(UndrawnFrameClock& clock, Clock::time_point frame_start) {
  Clock::time_point next = deadline_ ? *deadline_ + period : frame_start + period;
  Clock::time_point now = clock.now();
  if (now > next + period) next = now;
  // A window event ends the clock's wait early: the frame waits on for its deadline, so that a
  // window that hears events all the time (a pad's axes) keeps the pace instead of running ahead
  // of it and then stalling for as long as it ran ahead.
  while (now < next) {
    clock.wait_until(next);
    now = clock.now();
  }
  deadline_ = next;
}

} // namespace tvl
