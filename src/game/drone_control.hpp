// Computer-driven cars: the paths handed out at race set-up, each car's path follower, and the
// per-tick update that turns the path ahead into the same steering, throttle and brake values a
// human driver's input gives, so the car dynamics move a computer car as they move a human one.
#pragma once

#include "game/car_records.hpp"
#include "game/drone_path_follower.hpp"
#include "game/drone_paths.hpp"
#include "game/vec3.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>

namespace tvl::game {

// The controls a computer car produced last tick and what its steering remembers of it.
struct DroneControl {
  // -4096..4096.
  std::int32_t steering = 0;
  // 0..4096.
  std::int32_t brake = 0;
  // 0..4096; the throttle is this / 4096.
  std::int32_t throttle_accumulator = 0;
  // Forward, sideways output and up of the previous tick, then the held forward, sideways and up.
  std::array<float, 6> steering_memory{};
};

// The present paths of the track, in increasing order.
struct DronePathList {
  std::int16_t count = 0;
  std::array<std::int16_t, drone_path_count> paths{};
};

// Car indexes with their count (the race's computer cars, or a list made by position).
struct RaceCarList {
  std::int16_t count = 0;
  std::array<std::int16_t, race_car_count> cars{};
  std::span<const std::int16_t> view() const { return {cars.data(), std::size_t(count)}; }
};

// Hands the right to take a branch to one computer car at a time, at most once per 501 ms.
struct DroneChooser {
  std::int32_t last_choice_ms = 0;
  // Index into the race's computer-car list, -1 before the first choice.
  std::int16_t position = -1;
};

// Weights of a branch choice: proximity to the segment line, heading agreement, speed agreement,
// preferred path, path rating, current-path mode bonus.
using DroneBranchWeights = std::array<float, 6>;
// One block of rows per track. The newer game's eighth track (7) races too, so it has its rows.
inline constexpr std::size_t drone_weight_track_count = 8;
inline constexpr std::size_t drone_weight_row_count = 8;
using DroneBranchWeightTable =
    std::array<std::array<DroneBranchWeights, drone_weight_row_count>, drone_weight_track_count>;

// Race state of the computer cars: written by race set-up on the main thread while the race is
// not yet running, then by the simulation thread inside its ticks (simulation mutex held).
extern std::array<DronePathFollower, race_car_count> drone_followers;
extern std::array<DroneControl, race_car_count> drone_controls;
extern DronePathList drone_path_list;
extern DroneBranchWeightTable drone_branch_weights;
extern DroneChooser drone_chooser;
// The race's car lists, filled by each game's race set-up from its race list: the human cars,
// and the computer cars (the branch choice takes turns over these).
extern RaceCarList human_car_list;
extern RaceCarList drone_car_list;
// Set while the older game's player drives its last lap past the notice checkpoint: written by
// the checkpoint code in the race frame on the main thread, read by the computer cars' tick on
// the simulation thread, hence atomic.
extern std::atomic<std::uint8_t> final_lap_notice;

// Sets car slot `car`'s computer-car follower to re-enter its path at path-0 node `node`. The
// race frame asks for it on the main thread while the tick may be driving the car, so the node
// waits in an atomic slot that the car's next update takes as its pending node.
void request_drone_reentry(std::uint16_t car, std::int16_t node);
// Takes the node asked for, -1 when none waits.
std::int16_t take_drone_reentry(std::uint16_t car);

// A solo race with the computer cars switched off.
bool solo_race_without_drones();

// The race set-up of paths, followers and controls; mirrored flips every present path's nodes
// (the older game's mirrored track).
void setup_drone_paths(bool mirrored);
// For race positions 0 to car_count - 1 the car in that position; humans (slot kind 2) and
// computer cars split into their own lists.
void list_cars_by_position(RaceCarList& all, RaceCarList& humans, RaceCarList& drones);
// The preferred path of each listed car, handed out in turn over the well-rated paths.
void assign_drone_paths(std::span<const std::int16_t> cars);
void init_drone_branch_weights();

// One tick of one computer car: follow the path, aim, and set its controls.
void update_drone(CarSimRecord& car);
void advance_drone_node(CarSimRecord& car, DronePathFollower& f);
void choose_drone_branch(CarSimRecord& car, DronePathFollower& f, bool may_choose);
void update_drone_target_speed(DronePathFollower& f);
void update_drone_look_ahead(DronePathFollower& f);
void steer_drone_around_cars(CarSimRecord& car, DronePathFollower& f);
// The speed the throttle aims at, from the target speed and the car's speed factor.
float drone_drive_speed(const CarSimRecord& car, const DronePathFollower& f);
void drive_drone_throttle(CarSimRecord& car, float drive_speed);
void steer_drone(CarSimRecord& car, Vec3 steer_target);

// Locates an x-y point on the follower's current segment: along, lateral, turn, segment length.
void locate_on_drone_path(Vec3 point, DronePathFollower& f);
// Places car slot `car`'s follower and lap-progress follower at path-0 node `node`.
void place_car_on_drone_path(std::uint16_t car, std::int32_t node);

} // namespace tvl::game
