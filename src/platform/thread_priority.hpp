// Raising the priority of threads that keep a pace: the audio feeders and the simulation ticks.
#pragma once

namespace tvl::platform {

// Asks the system to schedule the calling thread ahead of ordinary ones. Best effort: false when
// the system does not allow it, which changes nothing else. Never real-time scheduling: these
// threads spin briefly to their deadlines, and a real-time spinner could starve a core.
bool raise_thread_priority();

} // namespace tvl::platform
