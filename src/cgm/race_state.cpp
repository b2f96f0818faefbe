// Race-state values of the older game.
#include "cgm/race_state.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
namespace tvl::cgm {

// Defines the race values that the mode machine, race set-up, simulation tick, cars, camera and
// sound layer share, each with its starting value. No logic runs here: other files write and read
// these variables directly, under the thread rules given with their declarations. At the end,
// every variable defined here is handed to boot_resets() through one BootValues object.
std::uint8_t mirror_track = 0;
std::uint8_t last_lap = 0;
std::uint16_t player_car_kind = 0;
game::Vec3 sound_listener_position{};
std::uint16_t automatic_transmission = 1;

std::uint8_t car_colour = 0;
std::uint8_t show_damage = 1;
std::uint8_t player_markers_shown = 1;
std::uint8_t own_markers_option = 1;
std::uint8_t attract_song = 0;
std::uint8_t attract_music_on = 1;
std::uint8_t attract_music_setting = 1;
std::uint8_t attract_demo_sounds = 1;
std::int64_t race_end_sound_word = 0;
std::uint32_t link_status_sent_at = 0;
std::uint8_t race_song = 0;
// 255 lies outside the song numbers 0 to 7, so it cannot be mistaken for a song already picked.
std::uint8_t next_race_song = 255;
std::int64_t radio_prompt_since = 0;
std::uint8_t link_race_phase = 0;
std::uint8_t race_mirrored = 0;
std::int32_t demo_track_counter = -2;

std::array<std::uint16_t, 8> local_drone_list{};
// Bounds the list above: update_local_drones stops at this count, so entries past it are never
// simulated.
std::int32_t local_drone_count = 0;
std::int16_t drone_schedule_row = 4;
std::int16_t drone_schedule_step = 0;
// Runs on from step to step within a schedule row and goes back to 0 together with the step when
// the row ends.
std::int16_t drone_schedule_cursor = 0;

PlayerControls player_controls{};
// The same limit latch_player_controls sets on each frame unless active_game is 2; start_car
// replaces it for a while.
std::int16_t player_rev_limit = 3900;
std::int16_t viewed_engine_rpm = 0;
std::int32_t viewed_squared_speed = 0;

std::array<AssetHandle, race_texture_count> race_textures{};
std::array<std::int32_t, 12> car_banks{};

std::int16_t crash_recovery_ms = 3500;
// Variables in one file are initialised in the order of their definition, so this stands after
// everything it names and finds the starting values in place. A new race value has to be listed
// here as well as defined above, or it keeps its last value across a boot.
const game::BootValues race_state_boot_values{boot_resets(),
                                              attract_demo_sounds,
                                              attract_music_on,
                                              attract_music_setting,
                                              attract_song,
                                              automatic_transmission,
                                              car_banks,
                                              car_colour,
                                              crash_recovery_ms,
                                              demo_track_counter,
                                              drone_schedule_cursor,
                                              drone_schedule_row,
                                              drone_schedule_step,
                                              last_lap,
                                              link_race_phase,
                                              link_status_sent_at,
                                              local_drone_count,
                                              local_drone_list,
                                              mirror_track,
                                              next_race_song,
                                              own_markers_option,
                                              player_car_kind,
                                              player_controls,
                                              player_markers_shown,
                                              player_rev_limit,
                                              race_end_sound_word,
                                              race_mirrored,
                                              race_song,
                                              race_textures,
                                              radio_prompt_since,
                                              show_damage,
                                              sound_listener_position,
                                              viewed_engine_rpm,
                                              viewed_squared_speed};

} // namespace tvl::cgm
