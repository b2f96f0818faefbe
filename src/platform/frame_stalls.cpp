// Counts of file reads, GPU waits and first draws made inside frames.
#include "platform/frame_stalls.hpp"

#include <atomic>
#include <mutex>
#include <utility>

namespace tvl::platform {

namespace {

// One depth per thread, so a loader thread's reads stay uncounted while another thread is inside a
// frame.
thread_local int frame_depth = 0;
std::atomic<std::uint64_t> file_reads{0};
std::atomic<std::uint64_t> gpu_waits{0};
std::atomic<std::uint64_t> first_draws{0};
// Guards last_stall.
std::mutex last_mutex;
std::string last_stall;

void remember(std::string_view kind, std::string_view what) {
  const std::lock_guard lock(last_mutex);
  last_stall.assign(kind);
  last_stall.append(what);
}

} // namespace

FrameScope::FrameScope() { ++frame_depth; }

FrameScope::~FrameScope() { --frame_depth; }

// Zeroes the whole depth instead of taking one off: two nested frames leave 2 in depth_ and 0 in
// frame_depth, so the note functions return early.
OutsideFrameScope::OutsideFrameScope() : depth_(std::exchange(frame_depth, 0)) {}

// Overwrites the depth, so a FrameScope opened inside this scope must end before it.
OutsideFrameScope::~OutsideFrameScope() { frame_depth = depth_; }

bool in_frame() { return frame_depth > 0; }

void note_file_read(std::string_view name) {
  if (frame_depth == 0) return;
  ++file_reads;
  remember("file read: ", name);
}

void note_gpu_wait(std::string_view what) {
  if (frame_depth == 0) return;
  ++gpu_waits;
  remember("GPU wait: ", what);
}

void note_first_draw(std::string_view what) {
  if (frame_depth == 0) return;
  ++first_draws;
  remember("first draw: ", what);
}

// The lock covers only the text: counters rise before remember() takes it, so a count may be ahead
// of last.
FrameStalls frame_stalls() {
  const std::lock_guard lock(last_mutex);
  return {file_reads.load(), gpu_waits.load(), first_draws.load(), last_stall};
}

} // namespace tvl::platform
