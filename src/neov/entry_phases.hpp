// The entry overlay of the select screens: the phases (track, car and transmission choice, the
// linked wait, phone and name entry, the sign-in choice), their timers, the keypad sign-in of
// player accounts and the text entry of phone numbers and names. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl::game {
class Runtime;
}

namespace tvl::neov {

inline constexpr std::int32_t phase_track = 0;
inline constexpr std::int32_t phase_car = 2;
inline constexpr std::int32_t phase_transmission = 3;
inline constexpr std::int32_t phase_link_wait = 4;
inline constexpr std::int32_t phase_none = 5;
inline constexpr std::int32_t phase_name = 6;
inline constexpr std::int32_t phase_phone = 7;
inline constexpr std::int32_t phase_sign_in = 9;

struct EntryState {
  // The phase in which phone or name entry began; -1 none.
  std::int32_t saved_phase = -1;
  // 0 letters, 1 punctuation, 2 digits.
  std::int8_t letter_page = 0;
  std::int32_t front_end_start_time = 0;
  std::int32_t new_account_count = 0;
  std::int32_t name_restarts_left = 3;
  std::uint8_t name_change_request = 0;
  std::int32_t name_change_player = -1;
  // The wheel index last shown in the sign-in choice; 255 none.
  std::uint8_t sign_in_choice_shown = 255;
  // The sign-in loop's handle and start live in the sound layer (sign_in_sound), which fades it.
};

// One frame's controls as the front end reads them.
struct FrontEndInput {
  // GameAction bits: pressed this frame, and held.
  std::uint32_t pressed = 0;
  std::uint32_t held = 0;
  // The accelerator passed two thirds of its travel this frame.
  bool accelerator = false;
  // The clutch pedal 0..1.
  float clutch = 0.0f;
};

extern std::int32_t entry_phase;
extern EntryState entry_state;
// Set by the front-end start; the overlay is drawn only while it is set.
extern std::uint8_t front_end_active;
extern const std::array<std::string_view, 3> letter_pages;

// The frame's controls from the attached input manager (the accelerator edge consumed).
FrontEndInput read_front_end_input();

void run_entry_overlay(game::Runtime& app);
void run_entry_overlay(const FrontEndInput& input);
std::int32_t entry_phase_for_mode();
bool is_keypad_entry_phase();
bool entry_recently_active();
void extend_entry_countdown(std::int32_t ms);
void begin_phone_entry();
void begin_name_entry();
// True when the frame must end.
bool handle_text_entry(const FrontEndInput& input);
void handle_sign_in_choice(const FrontEndInput& input);
void handle_sign_out_key(std::uint32_t pressed);
void handle_keypad_login(const FrontEndInput& input);
// True when '#' was pressed and no player matched.
bool poll_keypad_login(std::uint32_t pressed);
void set_sign_in_sound(bool on);
// The preset nickname of a phone number; empty when none.
std::string_view preset_name_for_phone(const char* text, std::size_t length);
void remember_track_choice();
void update_letter_mode();
void destroy_front_end_clips();
std::string_view letter_page_text();

// How far the remembered player may still be offered: 0 none, 1 fully.
float remembered_profile_fade(std::uint32_t held);

} // namespace tvl::neov
