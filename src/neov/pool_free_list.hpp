// Fixed pools of the newer game's scene records threaded into intrusive free lists.
#pragma once

#include <array>
#include <cstddef>

namespace tvl::neov {

// Clears every record and links them through `link` in array order; returns the list's head.
template <typename T, std::size_t N>
T* thread_free_list(std::array<T, N>& pool, T* T::*link) {
  for (std::size_t i = 0; i < N; ++i) {
    pool[i] = T{};
    pool[i].*link = i + 1 < N ? &pool[i + 1] : nullptr;
  }
  return N > 0 ? &pool[0] : nullptr;
}

// Takes the head of `free` (cleared) and puts it at the head of `used`; null when `free` is empty.
template <typename T>
T* take_into(T*& free, T*& used, T* T::*link) {
  T* record = free;
  if (!record) return nullptr;
  free = record->*link;
  *record = T{};
  record->*link = used;
  used = record;
  return record;
}

} // namespace tvl::neov
