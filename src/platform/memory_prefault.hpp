// Taking the page faults of fresh memory ahead of its first use, on whichever thread can afford
// them: a software GPU driver otherwise takes them inside its queue.
#pragma once

#include <cstddef>

namespace tvl::platform {

// Makes every page of [data, data + size) present and writable. Its contents become undefined:
// for memory about to be overwritten (a render target the next pass clears). Any thread.
void prefault_for_writing(void* data, std::size_t size);
// The same without touching the contents, for memory other threads may be writing meanwhile; does
// nothing (false) where the kernel cannot populate a range without writing it.
bool prefault_keeping_contents(void* data, std::size_t size);

} // namespace tvl::platform
