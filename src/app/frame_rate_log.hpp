// The frame rate a player sees, counted second by second for the log (the --frame-log option), so
// the program's own frames can be measured beside a benchmark's on the same machine.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tvl {

struct FrameRateSecond {
  int frames = 0;
  // The stretch the frames filled: from the end of the frame before the first to the last's end.
  std::chrono::nanoseconds span{0};
  std::chrono::nanoseconds longest{0};

  double frames_per_second() const;
};

class FrameRateLog {
public:
  using Clock = std::chrono::steady_clock;

  // A frame ended at `now`; returns the second it completes, if it does. The first call only
  // starts the count: what came before it (the launch) is no frame of play.
  std::optional<FrameRateSecond> frame_ended(Clock::time_point now);

private:
  std::optional<Clock::time_point> start_;
  Clock::time_point last_{};
  FrameRateSecond current_;
};

// The log line of a second, with the game's scene it was drawn in (the game, its mode and whether
// a demo race ran) so a reader can take the seconds of one scene.
std::string describe_frame_rate(const FrameRateSecond& second, std::uint8_t game, std::uint16_t mode,
                                bool demo_race);

} // namespace tvl
