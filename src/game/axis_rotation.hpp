// Rotations of a 3 x 3 row matrix about one of its own axes, as the dynamic objects and car
// effects turn their boxes.
#pragma once

#include "game/vec3.hpp"

#include <array>

namespace tvl::game {

using AxisRows = std::array<Vec3, 3>;

// row a := c a - s b, row b := c b + s a, both from the rows as they were; any angle.
void turn_rows(float angle, Vec3& a, Vec3& b);

// Angles whose magnitude is below 1e-4 change nothing.
void rotate_about_axis0(float angle, AxisRows& rows); // mixes rows 1 and 2
void rotate_about_axis1(float angle, AxisRows& rows); // mixes rows 0 and 2
void rotate_about_axis2(float angle, AxisRows& rows); // mixes rows 0 and 1
// a1 about axis 1, then a0 about axis 0, then a2 about axis 2, each only when not 0.
void rotate_by_angles(float a0, float a1, float a2, AxisRows& rows);

} // namespace tvl::game
