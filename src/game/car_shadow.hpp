// The shadow quad both games lay on the road under a car: the four wheels' contact points lowered
// to the road and drawn in to the car's outline by the car model's shape fractions.
#pragma once

#include "game/world_quad_table.hpp"

#include <array>

namespace tvl::game {

struct CarSimRecord;
struct CarRaceRecord;

// Per car model: how far the corners reach out across the car, forwards, and backwards.
using CarShadowShape = std::array<float, 3>;

// The car stands level enough for a shadow: wheels 0 and 3, and 1 and 2, within 8 units of
// ground distance of each other.
bool car_shadow_level(const CarSimRecord& sim);
// The corners around the outline (front right, front left, rear left, rear right); the viewed
// car's shadow lies a little lower and reaches a little further back.
QuadCorners car_shadow_corners(const CarSimRecord& sim, const CarRaceRecord& race, bool viewed,
                               const CarShadowShape& shape);
// The higher the car, the fainter its shadow.
float car_shadow_transparency(const CarSimRecord& sim);

} // namespace tvl::game
