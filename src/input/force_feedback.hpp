// The force level the games' steering code asks of the wheel, -1..1; written by the simulation
// thread, read by the main thread's force-feedback update.
#pragma once

#include <atomic>

namespace tvl {

extern std::atomic<float> force_feedback_level;

} // namespace tvl
