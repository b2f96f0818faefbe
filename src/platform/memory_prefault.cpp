// Page prefaulting through madvise, one touch per page where the kernel cannot.
#include "platform/memory_prefault.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace tvl::platform {

namespace {

// A multiple of every page size.
constexpr std::uintptr_t populate_chunk = std::uintptr_t{1} << 20;

} // namespace

bool prefault_keeping_contents(void* data, std::size_t size) {
  if (data == nullptr || size == 0) return true;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = begin & ~(page - 1);
  const std::uintptr_t end = begin + size;
  // A call per megabyte instead of a fault per page; populating leaves every page's contents as
  // they are, also of the pages the range only partly covers. Not one call for the whole range:
  // the kernel holds the process's memory map for each call, and every other thread's mapping
  // of memory (the driver's code, an allocator's block) would wait for all of it, tens of
  // milliseconds of the launch for a frame's render targets.
  for (std::uintptr_t at = first; at < end; at += populate_chunk) {
    const std::uintptr_t length = std::min<std::uintptr_t>(populate_chunk, end - at);
    if (madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE) != 0) return false;
  }
  return true;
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
