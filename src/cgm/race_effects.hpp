// The race effects of the older game's cars that have no pool of their own yet: tyre smoke
// requests are counted, and each wheel object follows its wheel.
#pragma once

#include <cstdint>

namespace tvl::cgm {

// How often tyre smoke was asked for since the program started; main thread.
extern std::uint32_t tyre_smoke_requests;

// part 0..3 a wheel, 4 the engine.
void start_tyre_smoke(std::int32_t car, std::int32_t part, bool emit);
// The wheel effects of a car: each wheel object follows its wheel.
void attach_wheel_effects(std::int32_t car);

} // namespace tvl::cgm
