// Car-to-car contacts both games share: corner-in-box tests against the other cars' collision
// boxes, the contact forces, the push apart of overlapping cars and the damage counters.
#pragma once

#include "game/car_records.hpp"
#include "game/drivetrain.hpp"

namespace tvl::game {

// A from-car-A-to-car-B record of one pair: A's render position minus B's (after a separation,
// the push direction).
struct CarPair {
  Vec3 offset{};
};

// p in the box car's body axes, relative to its centre.
bool corner_in_box(const CarSimRecord& box_car, Vec3 p);
// All contacts of car `updated` against the other active, solid race cars.
void collide_with_other_cars(CarSimRecord& updated, CarRules rules);
// The force of one contact on `updated`, corner car `corner` found at p inside `box`.
void resolve_car_contact(CarSimRecord& updated, const CarSimRecord& corner, const CarSimRecord& box,
                         CarPair& pair, Vec3 p, CarRules rules);
void separate_overlapping_cars(CarSimRecord& updated, const CarSimRecord& other, CarPair& pair);
void apply_collision_damage(CarSimRecord& car);

} // namespace tvl::game
