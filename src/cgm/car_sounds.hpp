// The older game's car sounds: engine, surface loops, impacts and car-state sounds of the viewed
// car, stepped by the positional sound update, and their resets for the car set-up.
#pragma once

#include "game/vec3.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl::game {
struct CarSimRecord;

// Feeds the car's wheel and body forces into the impact peaks; every positional update.
void capture_player_impacts(const CarSimRecord& car);
} // namespace tvl::game

namespace tvl::cgm {

// Resets one car's tyre and surface sound state (for the player's car also stops its loops).
void stop_car_surface_sounds(std::int32_t car);
// Clears the impact sound state.
void reset_impact_sounds();

void update_player_engine_sound();
void update_player_surface_sounds(bool full, bool quiet);
void update_impact_sounds(bool full);
void update_car_state_sounds();
// The wheel squeal of one car (computer cars simulated here and the viewed car).
void update_drone_surface_sounds(std::int32_t car);
void stop_wheel_squeal(std::int32_t car);
// Impact slots 0..3 the wheels, 4 the body.
void capture_impact(std::size_t slot, const game::Vec3& force);
void clear_impact_slot(std::size_t slot);
void stop_impact_sound();
void reset_tunnel_echo();
void update_tunnel_echo();
void play_race_music(std::uint16_t song);
void play_song(std::uint16_t song);

// Skid layer 0 or 1 of a car's wheel, 0..255; the skid marks and smoke read it.
std::uint16_t skid_level(std::int32_t car, int layer, std::int32_t wheel);
float sign_of(float x);
// The direction word (512 to a turn) of side bits 1 (right) and 2 (left), forward 4 and back 8.
std::uint16_t direction_word_from_bits(unsigned bits);
// tan(pi/16) from its continued fraction.
double tan_pi_over_16();

struct ImpactSlot {
  float peak = 0.0f;
  game::Vec3 direction{};
  std::uint32_t time = 0;
  std::uint8_t fired = 0;
};
struct WheelSqueal {
  std::int16_t pitch = 0;
  std::int16_t volume = 0;
  std::uint8_t active = 0;
};
// Simulation thread: stepped by the positional update and the computer-car schedule.
struct CarSoundState {
  std::uint16_t surface_loop_state = 0;
  // Last pitch and level sent to the surface loop and to loop 0x806E, so unchanged ones are not
  // sent again.
  std::int16_t surface_pitch = 0;
  std::int16_t surface_level = 0;
  std::int16_t hum_pitch = 0;
  std::int16_t hum_level = 0;
  std::array<std::array<WheelSqueal, 4>, 8> squeal{};
  std::array<std::array<std::array<std::uint16_t, 4>, 2>, 8> skid{};
  std::array<ImpactSlot, 5> impacts{};
  std::uint16_t bump_state = 0;
  std::uint32_t bump_time = 0;
  std::uint32_t follow_up_time = 0;
  std::uint8_t last_crash_level = 0;
  std::uint16_t last_road_word = 0;
};
extern CarSoundState car_sound_state;
void clear_car_state_sounds();
// Set while the car-state sounds play, so they are cleared while the car is being reset.
bool car_state_sounds_active();

} // namespace tvl::cgm
