// Taking the page faults of fresh memory ahead of its first use, on whichever thread can afford
// them: a software GPU driver otherwise takes them inside its queue.
#pragma once

#include <cstddef>

namespace tvl::platform {

// Makes every page of [data, data + size) present and writable. Its contents become undefined:
// for memory about to be overwritten (a render target the next pass clears). Any thread.
void prefault_for_writing(void* data, std::size_t size);

} // namespace tvl::platform
