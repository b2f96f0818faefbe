// Race-state values of the older game that its mode machine, race set-up, simulation tick, cars
// and camera share, and that its sound layer reads.
#pragma once

#include "assets/asset_handle.hpp"
#include "game/vec3.hpp"

#include <array>
#include <cstdint>

namespace tvl::cgm {

// Bit 0 set while a mirrored track is raced; written by race set-up under the simulation mutex.
extern std::uint8_t mirror_track;
// 1 while the player drives the last lap (fixed sound zones and proximity sources stay silent);
// written by the lap counter on the simulation thread.
extern std::uint8_t last_lap;
// The player's engine sound kind 0..3; written by race set-up under the simulation mutex.
extern std::uint16_t player_car_kind;
// Where a demo race is heard from; written by the camera code under the simulation mutex.
extern game::Vec3 sound_listener_position;
// 1 automatic, 0 manual: the player's transmission choice, also copied into car 0. Shared with
// the newer game, whose car controls switch it to manual when the player moves the shifter at
// the start; written under the simulation mutex.
extern std::uint16_t automatic_transmission;

// Main thread: set at game start from the configuration, read by the race set-up.
// 0..8; colour 8 only with the optional car set installed.
extern std::uint8_t car_colour;
extern std::uint8_t show_damage;
// Whether the minimap shows the other players' markers, and this cabinet's own choice.
extern std::uint8_t player_markers_shown;
extern std::uint8_t own_markers_option;
extern std::uint8_t attract_song;
extern std::uint8_t attract_music_on;
extern std::uint8_t attract_music_setting;
extern std::uint8_t attract_demo_sounds;
// The word cleared with the race-end sound's start time (race_end_sound_at of the best times).
extern std::int64_t race_end_sound_word;
extern std::uint32_t link_status_sent_at;
// The race's song 0..6 (7 radio off) and the one the radio button selects next.
extern std::uint8_t race_song;
extern std::uint8_t next_race_song;
// Start of the radio-lamp prompt (ms, 0 off).
extern std::int64_t radio_prompt_since;
extern std::uint8_t link_race_phase;
// The race's mirror flag (bit 0) as the track folder was chosen.
extern std::uint8_t race_mirrored;
// The next demo track, counted 0..6 (-2 before the first pick).
extern std::int32_t demo_track_counter;

// The computer cars this cabinet simulates, in race-list order, and their step schedule: the
// schedule row, the step in the row and the cursor into the list. Simulation thread (the race
// set-up writes them while no race runs).
extern std::array<std::uint16_t, 8> local_drone_list;
extern std::int32_t local_drone_count;
extern std::int16_t drone_schedule_row;
extern std::int16_t drone_schedule_step;
extern std::int16_t drone_schedule_cursor;

// The player's control words that the frame code copies into car 0.
struct PlayerControls {
  std::int16_t clutch = 0;
  std::int16_t brake = 0;
  std::int16_t gear = 1;
  std::uint8_t engine_on = 1;
  std::uint8_t idle_hold = 1;
};
extern PlayerControls player_controls;
extern std::int16_t player_rev_limit;
// The viewed car's engine rpm and squared speed for the engine and surface sounds (frame side).
extern std::int16_t viewed_engine_rpm;
extern std::int32_t viewed_squared_speed;

inline constexpr std::size_t race_texture_count = 39;
extern std::array<AssetHandle, race_texture_count> race_textures;
// Per car, the asset group of its car folder: the race's cars, or the select room's twelve.
extern std::array<std::int32_t, 12> car_banks;

// 3500 at race set-up, shortened by each crash of the viewed car down to 1000.
extern std::int16_t crash_recovery_ms;

} // namespace tvl::cgm
