// A minimised window's frames in wall time: nothing is drawn, the game's frame runs at the pace of
// the frame loop's deadlines, one arcade frame apart, whatever the frame's own work. Measured:
// undrawn frames per second (30 is the aim), and the longest frame.
//
// Run it as game_frame.cpp says, with --benchmark_filter=BM_MinimisedFrames.
#include <benchmark/benchmark.h>

#include "app/frame_loop.hpp"
#include "support/game_runner.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace undrawn_frames_bench {
namespace {

using Clock = std::chrono::steady_clock;

void BM_MinimisedFrames(benchmark::State& state) {
  const auto game_id = std::uint8_t(state.range(0));
  tvl::test::GameRunner runner({.game = game_id});
  // Past the boot's loads, into the attract's frames.
  runner.run_ticks(2000);
  runner.release_to_wall_time();
  runner.minimise_window(true);
  // The frame that reads the window's event, and one to start the pace.
  runner.wall_frame();
  runner.wall_frame();
  const std::uint64_t shown = runner.loop().frames_drawn() + runner.loop().frames_copied();
  std::int64_t frames = 0;
  double longest_ms = 0.0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    const Clock::time_point t = Clock::now();
    if (!runner.wall_frame()) {
      state.SkipWithError("The program ended");
      return;
    }
    longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (runner.loop().frames_drawn() + runner.loop().frames_copied() != shown)
    state.SkipWithError("A minimised window's frame was drawn");
  state.counters["frames_per_second"] = double(frames) / seconds;
  state.counters["longest_frame_ms"] = longest_ms;
  state.SetLabel(game_id == 1 ? "older attract, minimised" : "newer attract, minimised");
}

} // namespace
} // namespace undrawn_frames_bench

BENCHMARK(undrawn_frames_bench::BM_MinimisedFrames)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("game")
    ->Iterations(150)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
