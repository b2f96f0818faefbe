// The largest-allocation watch over the AddressSanitizer allocator's hooks.
#include "support/allocation_watch.hpp"

#include <atomic>
#include <cstdint>

#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__)
// Measures heap use through two callbacks that the sanitizer allocator runs on allocation and
// release. The callbacks update file-wide atomics while the watching flag is set, and an
// AllocationWatch resets those counters, raises the flag and reads the results. Since the counters
// are shared, watches must not overlap. Without the sanitizer no hook is installed and the
// readings stay at zero, so callers check available() first.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace tvl::test {
namespace {

// Written by every thread's allocations while a watch lives.
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest_size{0};
std::atomic<std::size_t> own_allocations{0};
// Bytes allocated less bytes freed since the watch began, and the most that has been.
std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};
std::atomic<pthread_t> watcher{};

[[maybe_unused]] void on_malloc(const volatile void*, std::size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  if (pthread_equal(pthread_self(), watcher.load(std::memory_order_relaxed)) != 0)
    own_allocations.fetch_add(1, std::memory_order_relaxed);
  std::size_t seen = largest_size.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once a value at least as large is recorded.
  // If 300 competes with another thread's 500, the 500 stays.
  while (size > seen && !largest_size.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
  const std::int64_t live = live_bytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed) +
                            static_cast<std::int64_t>(size);
  std::int64_t high = peak_bytes.load(std::memory_order_relaxed);
  while (live > high && !peak_bytes.compare_exchange_weak(high, live, std::memory_order_relaxed)) {
  }
}

[[maybe_unused]] void on_free(const volatile void* p) {
  if (!watching.load(std::memory_order_relaxed) || p == nullptr) return;
#if defined(__SANITIZE_ADDRESS__)
  // The hook runs before the block is released, while the allocator still knows its size.
  live_bytes.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)),
                       std::memory_order_relaxed);
#endif
}

bool install_hooks() {
#if defined(__SANITIZE_ADDRESS__)
  // The static makes registration happen once per process; later watches reuse the same hooks.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
  return installed;
#else
  return false;
#endif
}

} // namespace

AllocationWatch::AllocationWatch() {
  install_hooks();
  largest_size.store(0);
  own_allocations.store(0);
  live_bytes.store(0);
  peak_bytes.store(0);
  watcher.store(pthread_self());
  // The flag goes up last, so the hooks do not count into values that are still being reset.
  watching.store(true);
}

AllocationWatch::~AllocationWatch() { watching.store(false); }

bool AllocationWatch::available() { return install_hooks(); }

std::size_t AllocationWatch::largest() const { return largest_size.load(); }

// live_bytes can fall below zero when older blocks are freed, but the peak starts at 0 and only
// rises, so the cast never meets a negative.
std::size_t AllocationWatch::peak() const { return static_cast<std::size_t>(peak_bytes.load()); }

std::size_t AllocationWatch::own_count() const { return own_allocations.load(); }

} // namespace tvl::test
