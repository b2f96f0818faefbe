// Records the largest single heap allocation made, on any thread, while a watch lives: tests use
// it to show that what a reader allocates follows what a file holds, not what it claims. It also
// records the most the heap held beyond what it held when the watch began (copies of a file held at
// once add up), and counts the watching thread's own allocations, for code that must not allocate
// per frame.
#pragma once

#include <cstddef>

namespace tvl::test {

class AllocationWatch {
public:
  AllocationWatch();
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;

  // Whether allocations can be watched: the sanitizer allocator of the test builds reports them.
  static bool available();
  std::size_t largest() const;
  // The highest the heap's allocated bytes stood, on all threads, above where they stood when the
  // watch began. Blocks allocated earlier and freed meanwhile count against it, so it can be lower
  // than the heap's true rise; a test compares it across runs of like work.
  std::size_t peak() const;
  // Allocations the thread that made the watch did while it lives.
  std::size_t own_count() const;
};

} // namespace tvl::test
