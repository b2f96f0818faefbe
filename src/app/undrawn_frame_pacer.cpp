// Deadlines of undrawn frames, and the window system's wait for them.
#include "app/undrawn_frame_pacer.hpp"

#include <SDL2/SDL.h>

namespace tvl {

void WindowEventClock::wait_until(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return;
  // Rounded up: a wait that ends before the deadline would leave the next frame's wait to make it up.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
}

void UndrawnFramePacer::wait(UndrawnFrameClock& clock, Clock::time_point frame_start) {
  Clock::time_point next = deadline_ ? *deadline_ + period : frame_start + period;
  const Clock::time_point now = clock.now();
  if (now > next + period) next = now;
  deadline_ = next;
  clock.wait_until(next);
}

} // namespace tvl
