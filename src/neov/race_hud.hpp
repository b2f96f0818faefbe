// The newer game's race HUD drawn over the race view: the race-time countdown, the tachometer and
// speedometer, the place display and the standings list, the split pop-up at each split point,
// and after the race the results screen with the finishers' places, names and times. Every
// function draws straight into the 2-D batcher on the 640 x 480 virtual screen (y up). Main
// thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/asset_handle.hpp"

namespace tvl {
class ScreenQuadSink;
struct ScreenQuad;
} // namespace tvl

namespace tvl::neov {

// Race slots: cars 0..7, ghosts from 8.
inline constexpr std::size_t results_slot_count = 17;
// At most this many ghosts fit beside the eight cars in the slot lists.
inline constexpr std::int32_t max_race_ghosts = 9;

// The split pop-up's texts and flags, prepared as the player passes a split point.
struct SplitDisplay {
  std::string time_text;
  std::string difference_text;
  std::uint8_t split_flag = 0;
  std::uint8_t best_flag = 0;
  std::uint8_t faster_flag = 0;
  // Clock ms; the pop-up lives 3000 ms after it.
  std::int32_t shown_at = -100000;
};
extern SplitDisplay split_display;

// The listed place (1-based) of each race slot on the results screen, 255 not listed.
extern std::array<std::uint8_t, results_slot_count> finish_order;
// Car 0's place as the results screen last listed it (0 none); kept for the player's statistics
// until the next front end starts.
extern std::uint8_t player_finishing_place;
// The first non-zero finish time seen per results candidate.
extern std::array<std::int32_t, results_slot_count> remembered_finish_times;
// The ghosts racing beside the cars (bounded by max_race_ghosts).
extern std::int32_t race_ghost_count;

void set_race_ghost_count(std::int32_t count);

void draw_countdown_timer(ScreenQuadSink& batcher, std::int64_t clock);
void draw_tachometer(ScreenQuadSink& batcher, std::int32_t engine_value);
// Whole mph, or km/h with metric units, as shown.
std::int32_t shown_speed(float speed_mph);
void draw_speedometer(ScreenQuadSink& batcher, float speed_mph);
// 0-based place of car 0 by track distance among the racers.
std::int32_t player_race_place();
// The racers the place display counts.
std::int32_t race_field_size();
void draw_race_position(ScreenQuadSink& batcher);
// The lead jingle as the player takes the lead (place 1) or loses it: at most once per lead, and
// stopped more than three seconds after it started.
void update_leader_sound(bool enabled, std::int32_t place);
void draw_standings_list(ScreenQuadSink& batcher, std::int64_t clock);
// The split (or running) time as the pop-up shows it: minutes dropped below one minute, and the
// leading zero of the seconds below ten seconds.
std::string split_time_text(std::int32_t ms);
void prepare_split_display(std::int32_t crossing_time);
void draw_split_time(ScreenQuadSink& batcher, std::int64_t clock);

// The name shown for a race slot: the player's or a linked player's name, "Drone" for a computer
// car, empty for an unused ghost slot.
std::string race_slot_name(std::size_t slot);
// One finisher's row of the results screen.
struct ResultsRow {
  std::size_t slot = 0;
  // Which candidate listed it: the car of cabinet `candidate` for the first eight, else the ghost.
  std::size_t candidate = 0;
  std::int32_t time = 0;
  // The place shown; a ghost ahead of the cars in a race of several cars takes none of its own.
  std::int32_t place = 0;
  bool numbered = false;
};
// The finishers in order of their times, filling finish_order.
std::vector<ResultsRow> list_results_rows();
// The finishers in order; returns the place of car 0 (0 = not listed).
std::int32_t list_finish_order();
// The index in hud_textures of the PLACE sprite of a place 1..8.
std::size_t place_sprite_index(std::int32_t place);
void draw_results_standings(ScreenQuadSink& batcher, std::int64_t clock);

// What the results screen's three message lines are chosen from.
struct ResultsHintInputs {
  bool signed_in = false;
  // The player's total mileage with this race.
  std::int32_t miles = 0;
  bool finished = false;
  bool qualifies = false;
  std::int32_t landings = 0;
  bool automatic = true;
  bool clutch_used = false;
  std::uint8_t level = 0;
};
// The first text id of the three lines (the others follow it), 0 for none: a mileage milestone,
// the options, or a driving hint. Sets clutch_hint_shown for the clutch hint.
std::int32_t results_message_first_line(const ResultsHintInputs& in);
extern std::uint8_t clutch_hint_shown;
void draw_results_message(ScreenQuadSink& batcher);

// The automatic's R N D or the shifter's gear of car 0.
void draw_gear_indicator(ScreenQuadSink& batcher);
// A centred quad of the whole 256 x 128 texture over the rectangle (x1, y1) .. (x2, y2).
void make_rect_quad(ScreenQuad& quad, AssetHandle texture, float x_offset, float x1, float y1, float x2,
                    float y2, std::uint32_t colour);
// While the player drives the wrong way: the sign in mid-screen, blinking, shrinking after a
// second to the lower left corner.
void draw_wrong_way(ScreenQuadSink& batcher, std::int64_t clock);
// Car 0's street or district and the height of its jump, during the race.
void draw_location_lines(ScreenQuadSink& batcher);

// The place the lamps and the lead jingle compare with is forgotten.
void clear_last_place_shown();
// At race reset: the split pop-up and the remembered finish times; the standings list is emptied
// until the race labels prepare it.
void reset_race_hud();
// The standings rows of a race with overlays: the taking-part cabinets' player-driven cars, then
// every ghost, each row's crash blink cleared.
void prepare_standings_list();
std::vector<std::uint8_t> standings_list();
// Per frame in the race modes: the gauges during the race, the results screen once it is held.
void run_hud_frame(ScreenQuadSink& batcher);

} // namespace tvl::neov
