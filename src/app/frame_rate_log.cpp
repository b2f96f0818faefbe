// Second-by-second frame counts for the log.
#include "app/frame_rate_log.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tvl {

// Gathers frame ends into stretches of at least one second and turns each finished stretch into a
// rate and a line of text; a zero span gives a rate of 0, not a division by zero.
double FrameRateSecond::frames_per_second() const {
  return span.count() > 0 ? double(frames) * 1e9 / double(span.count()) : 0.0;
}

std::optional<FrameRateSecond> FrameRateLog::frame_ended(Clock::time_point now) {
  if (!start_) {
    start_ = now;
    last_ = now;
    return std::nullopt;
  }
  ++current_.frames;
  current_.longest = std::max(current_.longest, std::chrono::nanoseconds(now - last_));
  last_ = now;
  current_.span = now - *start_;
  // The stretch closes on the first frame end at or past one second: frames of 20.5 ms close it at
  // the 49th, 1.0045 s, or 48.8 a second.
  if (current_.span < std::chrono::seconds(1)) return std::nullopt;
  const FrameRateSecond done = current_;
  current_ = {};
  start_ = now;
  return done;
}

std::string describe_frame_rate(const FrameRateSecond& second, std::uint8_t game, std::uint16_t mode,
                                bool demo_race) {
  return fmt::format(
      "Frame rate: {:.1f} frames a second, {} in {:.3f} s, longest {:.1f} ms; game {} mode {} "
      "demo race {}",
      second.frames_per_second(), second.frames, std::chrono::duration<double>(second.span).count(),
      std::chrono::duration<double, std::milli>(second.longest).count(), game, mode, demo_race ? 1 : 0);
}

} // namespace tvl
