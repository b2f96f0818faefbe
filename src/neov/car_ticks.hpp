// The newer game's cars through a race: the simulation tick with its rotating schedule of computer
// cars, remote-car snapshots and odometers, the player's controls latch, the race grid and the
// car records reset, car restarts and the per-frame publishing of the cars to the frame code.
#pragma once

#include "game/car_records.hpp"

#include <array>
#include <atomic>
#include <cstdint>

#include <mutex>

namespace tvl::game {
class Runtime;
}

namespace tvl {
class InputManager;
} // namespace tvl

namespace tvl::neov {

// Driver codes of the race slot table.
inline constexpr std::uint8_t driver_local_drone = 0;
inline constexpr std::uint8_t driver_human = 8;
inline constexpr std::uint8_t driver_empty = 0xF0;

struct RaceSlotRow {
  std::uint8_t grid_position = 0;
  // 0 a computer car stepped here, 1..7 one stepped by another cabinet, 8 + n the human of link
  // slot n, 0xF0 empty.
  std::uint8_t driver = driver_empty;
};
// Written by the slot assignment before a race; main thread.
extern std::array<RaceSlotRow, game::race_car_count> race_slot_table;

// The last state a linked cabinet sent of a car it steps; filled by the link layer on the main
// thread, taken by the tick through the pending byte.
struct RemoteCarSnapshot {
  game::LinkSnapshot state{};
  float track_distance = 0.0f;
  std::uint8_t pending = 0;
};
extern std::array<RemoteCarSnapshot, game::race_car_count> remote_snapshots;

// The computer cars this cabinet steps (the race's human and computer car lists are the shared
// game::human_car_list and game::drone_car_list); main thread, written by the grid build at race
// set-up, read by the tick's schedule.
struct LocalDroneList {
  std::array<std::uint8_t, game::race_car_count> cars{};
  std::uint8_t count = 0;
};
extern LocalDroneList local_drone_list;

// The rotating schedule of the local computer cars; simulation thread (reset with the records).
struct DroneSchedule {
  std::int16_t row = 0;
  std::int16_t step = 0;
  std::int16_t cursor = 0;
};
extern DroneSchedule drone_schedule;

// The current track's difficulty and laps in force (game::track_difficulty, game::track_laps),
// which the grid lowers to the linked cabinets' choices.
std::uint8_t& race_difficulty();
std::uint8_t& race_laps();
// 1 while a human drives a car of the race.
extern std::uint8_t human_cars_present;
// The select state's practice flag: a practice race has no laps.
extern std::uint8_t practice_race;
// The player's transmission option (1 automatic): set by the transmission choice and the demo
// race on the main thread, cleared by the car controls on the simulation thread when a shifter
// moved at the start takes the player to manual, so the frame's latch of car 0 and the HUD
// follow that for the rest of the race.
extern std::atomic<std::uint8_t> automatic_transmission_option;
// The crash force limit of the player's car (6000, 0x7FFF after a restart of car 0).
extern std::int16_t player_crash_limit;
// The steering position of this tick (the steering model's, -2048..2048).
extern std::int32_t steering_position;
// The seconds the odometers integrate over (one tick).
extern float odometer_step_time;
// The HUD's copies of the viewed car's gauges.
extern std::int32_t hud_tachometer;
extern std::int32_t hud_speed_squared;

void simulation_tick(game::Runtime& app);
// The tick after the controls are latched, at the clock's ticks (10 µs units).
void run_simulation_tick(std::int64_t ticks);
void apply_link_car_snapshots();
void tick_player_car(std::int64_t ticks);
void tick_local_drones(std::int64_t ticks);
void tick_car(std::size_t car, std::int64_t ticks);
// The schedule back at the start of a cycle for the race's local computer cars.
void reset_drone_schedule();

// Kind 0 places the car on its grid position, kind 2 resets it with its model re-applied. The
// pose set-up takes the simulation mutex (the overloads with a mutex serve tests).
void restart_car(game::Runtime& app, std::int32_t kind, std::size_t car);
void restart_car(std::mutex& simulation_mutex, std::int32_t kind, std::size_t car);
void start_car(game::Runtime& app, std::int32_t kind, std::size_t car);
void start_car(std::mutex& simulation_mutex, std::int32_t kind, std::size_t car);
void stop_car_controls(std::size_t car);
void latch_car_controls(game::CarSimRecord& car);
void enable_car_controls(std::size_t car);
void build_race_grid();
void reset_car_records();

// Main thread, once per frame of a race, under the simulation mutex it takes: resets released,
// the player's controls latched, the cars published, the view buttons read and the camera and
// the cars' flashes stepped.
void sync_cars_frame(game::Runtime& app);
void sync_cars_frame(std::mutex& simulation_mutex, const InputManager* input);
// Simulation mutex held.
void publish_car_states();

// Whether a car is in the race and simulated on this cabinet.
bool car_is_local(std::size_t car);

} // namespace tvl::neov
