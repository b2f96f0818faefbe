// The largest-allocation watch over the AddressSanitizer allocator's hooks.
#include "support/allocation_watch.hpp"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace tvl::test {
namespace {

// Written by every thread's allocations while a watch lives.
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest_size{0};

[[maybe_unused]] void on_malloc(const volatile void*, std::size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  std::size_t seen = largest_size.load(std::memory_order_relaxed);
  while (size > seen && !largest_size.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

[[maybe_unused]] void on_free(const volatile void*) {}

bool install_hooks() {
#if defined(__SANITIZE_ADDRESS__)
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
  watching.store(true);
}

AllocationWatch::~AllocationWatch() { watching.store(false); }

bool AllocationWatch::available() { return install_hooks(); }

std::size_t AllocationWatch::largest() const { return largest_size.load(); }

} // namespace tvl::test
