// What the main thread does inside a frame that a frame must never do: open a file, wait for the
// GPU, or draw in a pipeline state never drawn before (the software driver builds its code then).
// The frame loop marks its frames; the places that open the games' files, wait on upload fences
// and draw report here, so a test can drive a game and expect none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvl::platform {

// Marks the calling thread as running a frame for the scope's life. Nests.
class FrameScope {
public:
  FrameScope();
  ~FrameScope();
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
};

// Lifts the calling thread out of its frames for the scope's life: what a frame records on
// purpose ahead of its first use, as the warm-up's draws of states no frame has drawn yet, is
// not a stall.
class OutsideFrameScope {
public:
  OutsideFrameScope();
  ~OutsideFrameScope();
  OutsideFrameScope(const OutsideFrameScope&) = delete;
  OutsideFrameScope& operator=(const OutsideFrameScope&) = delete;

private:
  int depth_;
};

// Whether the calling thread is inside a frame.
bool in_frame();

// Counted only on a thread inside a frame: elsewhere (loader threads, loading screens outside
// frames) both are what is meant to happen.
void note_file_read(std::string_view name);
void note_gpu_wait(std::string_view what);
void note_first_draw(std::string_view what);

struct FrameStalls {
  std::uint64_t file_reads = 0;
  std::uint64_t gpu_waits = 0;
  std::uint64_t first_draws = 0;
  // The last file, wait or draw counted, for a test's message.
  std::string last;
};

// Counted since the process started.
FrameStalls frame_stalls();

} // namespace tvl::platform
