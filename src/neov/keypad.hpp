// The cabinet's twelve-key phone keypad: typed characters queued for the sign-in and text entry,
// multi-tap letters, key tones played one after another, the numeric code latched by '#', and the
// edits of the signed-in profile's name and phone fields. Main thread only (the frame step).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl::neov {

struct Keypad {
  // Ring of typed characters; empty when both indices are equal.
  std::array<char, 256> queue{};
  std::uint8_t queue_write = 0;
  std::uint8_t queue_read = 0;
  // 0 the player name, 2 the phone number, any other value none.
  std::int32_t edit_field = -1;
  std::uint8_t letter_mode = 0;
  // The key (0..11) whose letter is being chosen, the clock at its last tap (0 none) and which
  // letter of the key is chosen (0..3).
  std::int32_t pending_key = 0;
  std::int32_t pending_tap_time = 0;
  std::uint32_t tap_index = 0;
  std::int32_t running_number = 0;
  std::int32_t latched_number = 0;
  std::int32_t last_key_time = 0;
  std::uint8_t latch_flag = 0;
  std::uint8_t discard_flag = 0;
  // Key codes 0..11 waiting for their tone.
  std::array<std::uint8_t, 32> tones{};
  std::uint8_t tone_write = 0;
  std::uint8_t tone_read = 0;
  std::int32_t last_tone_time = 0;
  std::int32_t code_hold_time = 0;
};

inline constexpr std::int32_t edit_field_name = 0;
inline constexpr std::int32_t edit_field_phone = 2;
inline constexpr std::string_view keypad_characters = "0123456789*#";

struct KeypadLetters {
  std::array<char, 4> letters;
  std::uint8_t count;
};

extern Keypad keypad;
// Pressed-action bit of each key, in key order.
extern const std::array<std::uint32_t, 12> keypad_key_masks;
extern const std::array<KeypadLetters, 12> keypad_letters;
// Interface sound call of each tone code.
extern const std::array<std::int32_t, 12> keypad_tone_calls;
// Any keypad key in an action word.
inline constexpr std::uint32_t keypad_any_key_bits = 0x7FF80000u;

// Once per frame before the game-mode step, with the frame's pressed-action word.
void keypad_update(std::uint32_t pressed);
void keypad_poll(std::uint32_t pressed);
void keypad_play_tones();
void keypad_tap(std::int32_t key);
void keypad_commit_letter(bool forced);
void keypad_accumulate_number(char ch);

// 0 when the queue is empty.
char keypad_next_key();
void keypad_clear_keys();
void keypad_set_letter_mode(bool on);
// The letter a pending multi-tap would commit, for the cursor; 0 when none.
char keypad_pending_letter();
void keypad_push_key(char ch);
// Queues the tone of a digit, '*' or '#'; other characters are ignored.
void keypad_push_history(char ch);

void keypad_set_edit_field(std::int32_t field);
// The signed-in profile's name (13 bytes) or phone (11 bytes) field; null for no field.
char* keypad_edit_field_text();
void keypad_append_char(char ch);
void keypad_backspace();
void keypad_clear_field();
// The profile's phone, ten characters at most, into buffer (11 bytes); masked digits show as
// '-'. Returns the length.
std::int32_t format_phone_for_display(char* buffer, bool mask);

} // namespace tvl::neov
