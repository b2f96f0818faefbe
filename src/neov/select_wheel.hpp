// The steering wheel as the select screens' selector: its choices and detents, the car and
// transmission choices, the driving level and option buttons, the paint counters, the button
// lamps, the two front-end movie clips and the options word shown to linked cabinets.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace tvl {
class MovieClip;
class TextureManager;
} // namespace tvl

namespace tvl::neov {

struct FrontEndInput;

struct SelectWheel {
  std::uint8_t choice_count = 0;
  float position = 0.0f;
  std::int8_t index = 0;
  // The track the linked cabinets agree on in the track select; -1 none.
  std::int8_t linked_track_choice = -1;
};

struct SelectChoices {
  std::int8_t choice_word_track = 0;
  // 0 normal, 1 advanced, 2 extreme.
  std::uint8_t driving_level = 0;
  std::uint8_t car = 0;
  std::uint8_t paint = 0;
  // 1 automatic, 0 manual.
  std::uint16_t transmission = 1;
  std::uint8_t force_level = 1;
  std::uint8_t qualifying = 0;
  std::uint8_t linked_race = 0;
  std::uint8_t no_drones = 0;
  std::uint8_t no_catch_up = 0;
  std::uint8_t mirror_request = 0;
};

// Options word bits of this cabinet's link slot.
inline constexpr std::uint16_t option_catch_up = 0x1;
inline constexpr std::uint16_t option_drones = 0x2;
inline constexpr std::uint16_t option_drones_2 = 0x4;
inline constexpr std::uint16_t option_solo = 0x8;
inline constexpr std::uint16_t option_transmission_confirmed = 0x10;
inline constexpr std::uint16_t option_track_chosen = 0x20;
inline constexpr std::uint16_t option_choosing_track = 0x40;
inline constexpr std::uint16_t option_manual = 0x400;

extern SelectWheel select_wheel;
extern SelectChoices select_choices;
extern std::array<std::uint8_t, 12> paint_counters;
extern std::uint8_t car_chosen;
extern std::uint8_t transmission_confirmed;
extern std::int32_t last_confirm_time;
extern std::uint8_t level_shown;
extern std::int16_t shown_car;
extern std::int16_t shown_transmission;
// The track whose choice word of the signed-in player was applied last; -1 none. A new front end
// forgets it, or a guest's first track would apply an empty word over the start's paints.
extern std::int32_t remembered_choice_track;
// 0 none, 1 on, 2 the second drone mode.
extern std::uint8_t drones_enabled;
// Added to the wheel car by the track select.
extern std::int32_t car_offset;
// When the track select asked for the track's announcement; 0 none.
extern std::int32_t track_announcement_time;
// Movie 6 (track and transmission pictures) and 7 (the car turntable).
extern std::unique_ptr<MovieClip> track_clip;
extern std::unique_ptr<MovieClip> car_clip;
extern std::unique_ptr<MovieClip> link_join_clip;
extern TextureManager* front_end_texture_manager;

// The options every track select starts from, whatever the last game left: catch-up on, computer
// cars on, the normal wheel force; the options word and the select state follow. A signed-in
// player's stored choices are applied over them.
void set_default_race_options();
std::uint16_t options_word();
void set_options_word(std::uint16_t word);
void change_options_word(std::uint16_t set, std::uint16_t clear);

void set_choice_count_for_phase(std::uint32_t held);
// The choice of n the player points at: the wheel's position; with the steer keys as the only
// steering (they turn the wheel only fully either way), each push of a key steps one choice,
// starting at the choice the wheel would be pushed to.
std::int32_t select_choice(std::int32_t n);
std::int32_t selectable_car_count();
void update_wheel_detents(std::uint32_t held);
void hold_wheel_in_slot(std::int32_t n);
bool steer_wheel_to_slot(std::int32_t a, std::int32_t n);
void run_car_choice(const FrontEndInput& input);
std::int32_t run_transmission_choice(const FrontEndInput& input);
std::int32_t compute_transmission_choice();
void update_select_buttons(const FrontEndInput& input);
void lamp_follows_button(std::int32_t lamp, std::uint32_t held, std::uint32_t button);
void apply_select_flags(std::uint32_t word);
void advance_paints(std::int32_t n);
void cycle_paint_on_view1(std::uint32_t held, std::uint32_t pressed);
void enter_car_select_mode();
void set_select_timer(bool on);
void restart_select_timer(bool on);
void begin_link_join();
void animate_front_end_clips();
void reset_front_end_clip_timers();
// The per-track choice word of the signed-in profile; 0 for the guest or a track outside 0..7.
std::uint32_t profile_choice_word(std::int32_t track);

} // namespace tvl::neov
