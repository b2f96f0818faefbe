// The wheel objects of the older game's cars: each follows its wheel in the car's frame.
#pragma once

#include <cstdint>

namespace tvl::cgm {

// The wheel effects of a car: each wheel object follows its wheel.
void attach_wheel_effects(std::int32_t car);

} // namespace tvl::cgm
