// The older game's way from a start press to a race: the selection assets behind the loading
// screen, the track choice and join, the car, colour, options and transmission choice, the race
// assets behind the loading screen and the wait for every linked cabinet.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "game/race_state.hpp"

namespace tvl::game {
class Runtime;
}

namespace tvl::cgm {

// The select state; main thread, in the frame step.
extern std::uint32_t select_entered_at;
// The track choice of game mode 4 and the transmission choice of game mode 6 are the shared
// choice flags the select hints read.
inline std::uint8_t& track_chosen = game::car_choice_confirmed;
inline std::uint8_t& transmission_chosen = game::linked_choice_confirmed;
extern std::uint8_t car_chosen;
// -1: the join step has not run its first frame yet.
extern std::int16_t last_sent_track;
extern std::uint8_t last_sent_solo;
// First car of the shown page (0, 4 or 8) and the pad 0..3 selected on it; the chosen car is
// game::chosen_car = car_page + car_slot.
extern std::int16_t car_page;
extern std::int16_t car_slot;
// Colour 0..8 shown on every car of the select room.
extern std::uint8_t select_colour;
// 1 computer cars take part, 0 none.
extern std::uint8_t drones_enabled;
extern std::int16_t same_track_count;
// 0 or 1 undecided, 2 alone on this track, 3 joined by others, 4 all seven others joined.
extern std::uint32_t join_result;
// 0 or 1 just confirmed, 2 race-data synchronisation running, 3 waiting for the race start.
extern std::uint8_t car_sync_state;
// When the track was confirmed; its name is spoken 1000 ms later, then 0.
extern std::uint32_t track_prompt_at;
// 1 while the attract music is stopped for a track prompt (set in attract mode only).
extern std::uint8_t music_stopped_for_prompt;
// Per car 0..11, the texture banks of its colour sets in colour order.
extern std::map<std::int32_t, std::vector<std::int32_t>> car_colour_banks;
// The two selection requests and the race request of the asset loader, -1 none.
extern std::int32_t select_request_first;
extern std::int32_t select_request_all;

// Bits of own_cabinet_flags() (the link layer's).
inline constexpr std::uint8_t cabinet_car_chosen = 0x01;
inline constexpr std::uint8_t cabinet_drones_on = 0x02;
inline constexpr std::uint8_t cabinet_drones_two = 0x04;
inline constexpr std::uint8_t cabinet_solo = 0x08;
inline constexpr std::uint8_t cabinet_track_chosen = 0x20;
inline constexpr std::uint8_t cabinet_choosing = 0x40;
inline constexpr std::uint8_t cabinet_joined = 0x80;

inline constexpr std::uint32_t loading_screen_minimum_ms = 2700;

// Sound calls of the chimes the same-track count steps through, and of the spoken tracks.
extern const std::array<std::uint16_t, 7> join_chime_rising;
extern const std::array<std::uint16_t, 7> join_chime_falling;
extern const std::array<std::uint16_t, 8> track_prompt_calls;
extern const std::array<std::uint16_t, 8> track_name_calls;
extern const std::array<std::uint16_t, 7> general_prompt_calls;

void load_car_select_assets(game::Runtime& app);
// race 0: the selection assets (game mode 4); 1: the race assets (game mode 12). True while the
// cabinet must keep waiting.
bool run_car_select(game::Runtime& app, std::int32_t race);
void run_join_select(game::Runtime& app);
void show_preparing_car(game::Runtime& app);
void run_linked_car_select(game::Runtime& app);
void finish_linked_car_select(game::Runtime& app);
// Once every cabinet of the race has agreed its start: game mode 12, the selection panel gone and
// the loading screen up, which queues the race assets; game mode 12 starts the race when they are
// in.
void start_race_load(game::Runtime& app);
void start_linked_race(game::Runtime& app);
// Track, car and transmission not chosen, drones on, force level 1, not solo, not mirrored, no
// request pending and no selection screen up (at the boot, after the overlay list and the
// object tree were emptied).
void reset_select_options();
std::uint32_t evaluate_join(std::uint32_t previous);
void sync_join_countdown();
void play_track_select_prompt();
// Ends the silence of a track prompt, when there is one: every sound stops (the prompt's too).
void end_prompt_silence();
// Busy-waits until the millisecond clock has moved on by 10 (bounded by 20 ms of real time, so
// a clock that stands still cannot hang the frame).
void wait_10_ms();
// game::wheel_select_with_detents' phase: continue when the previous call was under 1000 ms
// ago, else start.
std::int32_t wheel_detent_phase(std::uint32_t& last_call);

} // namespace tvl::cgm
