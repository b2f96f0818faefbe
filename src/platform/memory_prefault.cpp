// Page prefaulting through madvise, one touch per page where the kernel cannot.
#include "platform/memory_prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace tvl::platform {

bool prefault_keeping_contents(void* data, std::size_t size) {
  if (data == nullptr || size == 0) return true;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = begin & ~(page - 1);
  const std::uintptr_t end = begin + size;
  // One call for the whole range instead of a fault per page; populating leaves every page's
  // contents as they are, also of the pages the range only partly covers.
  return madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0;
}

void prefault_for_writing(void* data, std::size_t size) {
  if (data == nullptr || size == 0) return;
  if (prefault_keeping_contents(data, size)) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t end = begin + size;
  // An older kernel: a write per page, only inside the range.
  auto* bytes = static_cast<volatile unsigned char*>(data);
  for (std::uintptr_t at = begin; at < end; at = (at & ~(page - 1)) + page) bytes[at - begin] = 0;
}

} // namespace tvl::platform
