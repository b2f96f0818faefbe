// A fixed ring between one producer thread and one consumer thread, without locks: slots are
// made once, and values move in and out of them, so neither side allocates or waits.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>

namespace tvl::neov {

template <class T, std::size_t N>
class SpscRing {
public:
  // Producer: false, and value left as it was, when the ring is full.
  bool try_push(T& value) {
    const std::size_t w = write_.load(std::memory_order_relaxed);
    if (w - read_.load(std::memory_order_acquire) == N) return false;
    slots_[w % N] = std::move(value);
    write_.store(w + 1, std::memory_order_release);
    return true;
  }
  bool try_push(T&& value) { return try_push(value); }
  // Consumer: the oldest value, or none.
  std::optional<T> try_pop() {
    const std::size_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return std::nullopt;
    std::optional<T> out(std::move(slots_[r % N]));
    slots_[r % N] = T{};
    read_.store(r + 1, std::memory_order_release);
    return out;
  }

private:
  std::array<T, N> slots_{};
  // Written by the producer.
  std::atomic<std::size_t> write_{0};
  // Written by the consumer.
  std::atomic<std::size_t> read_{0};
};

} // namespace tvl::neov
