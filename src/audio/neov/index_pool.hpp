// A fixed pool of record indices kept as a used list (in the order taken) and a free list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace tvl::neov {

template <unsigned N>
class IndexPool {
public:
  IndexPool() { reset(); }

  // Every index free again, in ascending order.
  void reset() {
    used_.clear();
    free_.clear();
    for (unsigned i = 0; i < N; ++i) free_.push_back(std::uint8_t(i));
  }
  // The first free index, now the last used one.
  std::optional<std::uint8_t> take() {
    if (free_.empty()) return std::nullopt;
    const std::uint8_t index = free_.front();
    free_.erase(free_.begin());
    used_.push_back(index);
    return index;
  }
  // False when the index was not in use.
  bool release(std::uint8_t index) {
    auto it = std::find(used_.begin(), used_.end(), index);
    if (it == used_.end()) return false;
    used_.erase(it);
    free_.push_back(index);
    return true;
  }
  const std::vector<std::uint8_t>& used() const { return used_; }

private:
  std::vector<std::uint8_t> used_;
  std::vector<std::uint8_t> free_;
};

} // namespace tvl::neov
