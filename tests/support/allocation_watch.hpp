// Records the largest single heap allocation made, on any thread, while a watch lives: tests use
// it to show that what a reader allocates follows what a file holds, not what it claims. It also
// counts the watching thread's own allocations, for code that must not allocate per frame.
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
  // Allocations the thread that made the watch did while it lives.
  std::size_t own_count() const;
};

} // namespace tvl::test
