// The newer game's car-part display: parts scaled with the car's speed.
#pragma once

#include <cstdint>

namespace tvl::neov {

// Gives node `first_node` and every following sibling a scale from car slot `car`'s speedometer:
// 0.25 at a standstill growing to at most 3.5. Nothing for a node below 1. Main thread.
void set_chain_scale(std::int32_t first_node, std::int16_t car);

} // namespace tvl::neov
