// The newer game's tyre smoke, crash smoke and sparks: per car five smoke emitters (four wheels
// and the body) and three spray emitters at the rear, fed every frame from the car's state flags
// and run by the particle system. Main thread only.
#pragma once

#include "neov/particles.hpp"

#include <array>
#include <cstddef>

namespace tvl::neov {

// Per car: wheels 0..3 and the body.
extern std::array<std::array<ParticleTrail, 5>, 8> smoke_trails;
// Per car: the rear centre and the two rear wheels.
extern std::array<std::array<ParticleTrail, 3>, 8> spray_trails;

// Smoke of one wheel (0..3) or the body (4), its kind by the wheel's surface.
void emit_tyre_smoke(std::size_t car, std::size_t wheel);
// Smoke of one wheel in the given kind (particle type).
void emit_wheel_smoke(std::size_t car, std::size_t wheel, std::size_t kind);
// Sparks at the rear centre (0) or a rear wheel (1 right, 2 left).
void emit_rear_spray(std::size_t car, std::size_t point);
// The frame's smoke and sparks of a car from its race-record flags: a crashed car smokes from
// every wheel and its body, a hard landing and a scraping side throw sparks, and a wheel that
// slides (its smoke bit) or runs in the dirt smokes while the car moves.
void update_car_particles(std::size_t car);
void reset_tyre_smoke();

} // namespace tvl::neov
