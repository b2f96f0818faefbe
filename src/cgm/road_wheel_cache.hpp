// The per-wheel road-grid cache of the older game's road queries.
#pragma once

namespace tvl::game {
struct CarSimRecord;
}

namespace tvl::cgm {

// Sets the car's four cached road grid nodes to the current road block's first grid node.
void reset_wheel_road_cache(game::CarSimRecord& car);

} // namespace tvl::cgm
