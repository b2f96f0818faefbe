// Names for the program's threads, so a profiler or /proc says which thread is which.
#pragma once

namespace tvl::platform {

// Names the calling thread. Linux keeps the first 15 characters; a failure changes nothing.
void set_current_thread_name(const char* name);

} // namespace tvl::platform
