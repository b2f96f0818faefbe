// Uploads submitted without a host wait, freed once their fences have signalled.
#include "render/deferred_submissions.hpp"

#include <atomic>

#include "platform/frame_stalls.hpp"
#include "render/deletion_queue.hpp"
#include "render/gpu_queue.hpp"

namespace tvl {

namespace {

// Tracks uploads by fence so that the main thread can go on while the GPU works. Submitting first
// sweeps out finished entries, then appends the new one, which keeps the list in queue order; the
// sweep and the keep-alive logic both depend on that order. The counter is separate from the class
// and only records waits made elsewhere.
std::atomic<std::uint64_t> host_waits{0};

} // namespace

std::uint64_t upload_host_waits() { return host_waits.load(std::memory_order_relaxed); }

void count_upload_host_wait(std::string_view what) {
  // Relaxed order is enough, because the count publishes no other data.
  host_waits.fetch_add(1, std::memory_order_relaxed);
  platform::note_gpu_wait(what);
}

DeferredSubmissions::DeferredSubmissions(vk::Device device, vk::CommandPool pool)
    : device_(device), pool_(pool) {}

DeferredSubmissions::~DeferredSubmissions() { release_all(); }

// Also handles an entry without a fence, as submit() leaves when submission fails. Resetting the
// entry drops its handles, so a second release would free nothing twice.
void DeferredSubmissions::release(Entry& entry) {
  entry.keep.clear();
  if (entry.command_buffer) device_.freeCommandBuffers(pool_, entry.command_buffer);
  if (entry.fence) device_.destroyFence(entry.fence);
  entry = Entry{};
}

void DeferredSubmissions::submit(GpuQueue& queue, vk::CommandBuffer command_buffer,
                                 std::vector<std::shared_ptr<void>> keep) {
  collect();
  Entry entry{nullptr, command_buffer, std::move(keep)};
  try {
    entry.fence = submit_commands_fenced(device_, queue, command_buffer);
  } catch (...) {
    // Never submitted: nothing on the GPU uses it.
    release(entry);
    throw;
  }
  entries_.push_back(std::move(entry));
}

bool DeferredSubmissions::keep_until_pending_done(std::shared_ptr<void> keep) {
  if (entries_.empty()) return false;
  // The newest fence covers every earlier submission of the queue, frames included.
  entries_.back().keep.push_back(std::move(keep));
  return true;
}

void DeferredSubmissions::collect() {
  std::size_t done = 0;
  // Stops at the first unfinished fence: with done, done, pending, two entries are released and
  // erased and the third becomes the front.
  while (done < entries_.size() && device_.getFenceStatus(entries_[done].fence) == vk::Result::eSuccess)
    release(entries_[done++]);
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(done));
}

void DeferredSubmissions::release_all() {
  for (Entry& entry : entries_) release(entry);
  entries_.clear();
}

void release_after_gpu_use(DeferredSubmissions& uploads, DeletionQueue& queue,
                           std::shared_ptr<void> resource) {
  if (!resource) return;
  // The result can be ignored because the deletion queue gets the resource in either case. This
  // call copies the pointer and must come before the move below, which empties it.
  uploads.keep_until_pending_done(resource);
  // std::function needs a copyable callable, which a captured shared_ptr allows. The lambda is
  // mutable so that running it can drop the reference at once.
  queue.push_callback([held = std::move(resource)]() mutable { held.reset(); });
}

} // namespace tvl
