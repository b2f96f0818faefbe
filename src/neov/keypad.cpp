// The phone keypad: key queue, multi-tap letters, tones, latched codes and field edits.
#include "neov/keypad.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/sound_calls.hpp"
#include "game/game_clock.hpp"
#include "neov/entry_phases.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/record_globals.hpp"

#include <algorithm>
#include <cstring>

namespace tvl::neov {

// Turns each frame's pressed-action bits into queued characters, queued key tones and a number
// that '#' latches. keypad_update drives the frame: it polls the keys, starts at most one tone,
// applies the delayed discard and the idle reset, then publishes the latched number. In letter
// mode a key waits in the pending fields until another key or its time window commits it;
// otherwise its character is queued at once. The edit functions write straight into the current
// profile and do not read the queue. Everything shares the one keypad object, where a stored time
// of 0 means that timer is not running.
Keypad keypad{};
const game::BootValues keypad_boot_values{boot_resets(), keypad};

// The index is the position in keypad_characters, so entry 0 is the digit 0, whose bit 28 follows
// the 9's bit 27; entries 10 and 11 are '*' and '#'.
const std::array<std::uint32_t, 12> keypad_key_masks = {1u << 28, 1u << 19, 1u << 20, 1u << 21,
                                                        1u << 22, 1u << 23, 1u << 24, 1u << 25,
                                                        1u << 26, 1u << 27, 1u << 29, 1u << 30};

// A count of 0 marks '*' and '#', which commit as themselves without waiting. The count is tested
// only against 0; the tap index stops at 3 by itself.
const std::array<KeypadLetters, 12> keypad_letters = {{{{'_', '0', 0, 0}, 4},
                                                       {{'.', '1', 0, 0}, 4},
                                                       {{'A', 'B', 'C', '2'}, 4},
                                                       {{'D', 'E', 'F', '3'}, 4},
                                                       {{'G', 'H', 'I', '4'}, 4},
                                                       {{'J', 'K', 'L', '5'}, 4},
                                                       {{'M', 'N', 'O', '6'}, 4},
                                                       {{'P', 'R', 'S', '7'}, 4},
                                                       {{'T', 'U', 'V', '8'}, 4},
                                                       {{'W', 'X', 'Y', '9'}, 4},
                                                       {{0, 0, 0, 0}, 0},
                                                       {{0, 0, 0, 0}, 0}}};

const std::array<std::int32_t, 12> keypad_tone_calls = {41, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43};

namespace {

constexpr std::int32_t letter_window_ms = 750;
constexpr std::int32_t idle_reset_ms = 5000;
constexpr std::int32_t code_hold_ms = 3000;
constexpr std::int32_t tone_gap_ms = 100;
constexpr std::size_t link_keypad_code = 56;
constexpr std::size_t name_size = 13;
constexpr std::size_t phone_size = 11;

// Milliseconds since a stored low-32-bit clock value, wrapping as the stored values do.
std::int32_t since(std::int32_t then) {
  // Subtracting as unsigned keeps the difference right across the wrap: then = -16 and a clock of
  // 16 give 32 ms.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(game::now_ms()) -
                                   static_cast<std::uint32_t>(then));
}

void set_link_keypad_code(std::int32_t value) {
  std::memcpy(link_slots[0].state.data() + link_keypad_code, &value, sizeof value);
}

void drop_full_queue_entry() {
  // Equal indices mean empty, so the ring counts as full one step earlier and gives up its oldest
  // character.
  if (static_cast<std::uint8_t>(keypad.queue_write + 1) == keypad.queue_read) ++keypad.queue_read;
}

std::size_t field_length(const char* text, std::size_t size) {
  return static_cast<std::size_t>(std::find(text, text + size, '\0') - text);
}

} // namespace

void keypad_update(std::uint32_t pressed) {
  keypad_poll(pressed);
  keypad_play_tones();
  // The discard comes one update after '#' raised latch_flag, so readers have the rest of that
  // frame to take the characters. It follows the poll, so keys typed in the discarding update go
  // too.
  if (keypad.discard_flag != 0) keypad.queue_read = keypad.queue_write;
  keypad.discard_flag = keypad.latch_flag;
  keypad.latch_flag = 0;
  // After more than five seconds without a key, a half-typed number and any unread characters are
  // dropped, so the next user starts clean.
  if (keypad.last_key_time != 0 && since(keypad.last_key_time) > idle_reset_ms) {
    keypad.running_number = 0;
    keypad.last_key_time = 0;
    keypad.discard_flag = 0;
    keypad_clear_keys();
  }
  // The number stands in keypad_code for one update, as latched_number is zeroed below. Only a
  // positive one is copied to the link slot, where it stays for more than 3000 ms unless a newer
  // one replaces it.
  keypad_code = keypad.latched_number;
  if (keypad.latched_number > 0) {
    set_link_keypad_code(keypad.latched_number);
    keypad.code_hold_time = game::now_ms();
  } else if (keypad.code_hold_time != 0 && since(keypad.code_hold_time) > code_hold_ms) {
    set_link_keypad_code(0);
    keypad.code_hold_time = 0;
  }
  keypad.latched_number = 0;
}

void keypad_poll(std::uint32_t pressed) {
  // A letter whose window has run out has to enter the queue before this frame's keys, or the text
  // would come out of order.
  keypad_commit_letter(false);
  for (std::int32_t i = 0; i < 12; ++i) {
    if ((pressed & keypad_key_masks[static_cast<std::size_t>(i)]) != 0) {
      const char ch = keypad_characters[static_cast<std::size_t>(i)];
      if (keypad.letter_mode != 0) {
        keypad_tap(i);
      } else {
        keypad_push_key(ch);
      }
      keypad_accumulate_number(ch);
      keypad.last_key_time = game::now_ms();
      keypad_push_history(ch);
    }
    drop_full_queue_entry();
  }
}

void keypad_tap(std::int32_t key) {
  if (key != keypad.pending_key) {
    keypad_commit_letter(true);
  } else if (keypad.pending_tap_time != 0 && since(keypad.pending_tap_time) < letter_window_ms) {
    // Repeated taps stop at the last entry instead of starting over: key 2 gives A, B, C, 2 and
    // then stays on 2.
    keypad.tap_index = std::min<std::uint32_t>(keypad.tap_index, 2) + 1;
  }
  keypad.pending_key = key;
  keypad.pending_tap_time = game::now_ms();
}

// Forced commits at once, for when another key is tapped; unforced waits for the 750 ms window,
// except on keys without letters. With nothing pending it does nothing, so it can be called every
// frame.
void keypad_commit_letter(bool forced) {
  if (keypad.pending_tap_time == 0) return;
  const auto key = static_cast<std::size_t>(std::clamp(keypad.pending_key, 0, 11));
  const KeypadLetters& letters = keypad_letters[key];
  if (!forced && letters.count != 0 && since(keypad.pending_tap_time) < letter_window_ms) return;
  keypad_push_key(letters.count != 0 ? letters.letters[std::min<std::uint32_t>(keypad.tap_index, 3)]
                                     : keypad_characters[key]);
  keypad.pending_tap_time = 0;
  keypad.tap_index = 0;
}

void keypad_accumulate_number(char ch) {
  if (ch == '*') {
    // This also removes the '*' that keypad_poll has just queued outside letter mode. In letter
    // mode the '*' is still pending and reaches the emptied queue at the next poll.
    keypad_clear_keys();
    keypad.running_number = 0;
  } else if (ch == '#') {
    keypad.latched_number = keypad.running_number;
    // In letter mode the number is still latched, but the typed text is kept from the discard.
    keypad.latch_flag = keypad.letter_mode != 0 ? 0 : 1;
    keypad.running_number = 0;
  } else if (ch >= '0' && ch <= '9') {
    // Ten-digit codes wrap in 32 bits; some race codes are negative.
    keypad.running_number = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(keypad.running_number) * 10u + static_cast<std::uint32_t>(ch - '0'));
  }
}

char keypad_next_key() {
  if (keypad.queue_read == keypad.queue_write) return 0;
  // The 8-bit index wraps from 255 to 0 exactly at the end of the 256-character ring.
  return keypad.queue[keypad.queue_read++];
}

void keypad_clear_keys() {
  keypad.queue_read = 0;
  keypad.queue_write = 0;
}

// Switching off leaves a pending letter in place: keypad_pending_letter stops reporting it, but a
// later poll still commits it.
void keypad_set_letter_mode(bool on) { keypad.letter_mode = on ? 1 : 0; }

char keypad_pending_letter() {
  if (keypad.letter_mode == 0 || keypad.pending_tap_time == 0) return 0;
  const auto key = static_cast<std::size_t>(std::clamp(keypad.pending_key, 0, 11));
  if (keypad_letters[key].count == 0) return 0;
  return keypad_letters[key].letters[std::min<std::uint32_t>(keypad.tap_index, 3)];
}

void keypad_push_key(char ch) { keypad.queue[keypad.queue_write++] = ch; }

void keypad_push_history(char ch) {
  std::uint8_t code = 0;
  if (ch >= '0' && ch <= '9') {
    code = static_cast<std::uint8_t>(ch - '0');
  } else if (ch == '*') {
    code = 10;
  } else if (ch == '#') {
    code = 11;
  } else {
    return;
  }
  keypad.tones[keypad.tone_write] = code;
  keypad.tone_write = static_cast<std::uint8_t>((keypad.tone_write + 1) % keypad.tones.size());
  // When the write index catches up with the read index, the oldest tone is skipped; otherwise a
  // full ring would look empty and lose all its tones. At most 31 wait.
  if (keypad.tone_write == keypad.tone_read)
    keypad.tone_read = static_cast<std::uint8_t>((keypad.tone_write + 1) % keypad.tones.size());
}

void keypad_play_tones() {
  if (keypad.tone_read == keypad.tone_write) {
    // Clearing the stamp once the gap has passed lets the next key sound at once.
    if (keypad.last_tone_time != 0 && since(keypad.last_tone_time) > tone_gap_ms) keypad.last_tone_time = 0;
    return;
  }
  if (keypad.last_tone_time != 0 && since(keypad.last_tone_time) <= tone_gap_ms) return;
  play_interface_sound(keypad_tone_calls[keypad.tones[keypad.tone_read]]);
  keypad.tone_read = static_cast<std::uint8_t>((keypad.tone_read + 1) % keypad.tones.size());
  keypad.last_tone_time = game::now_ms();
}

void keypad_set_edit_field(std::int32_t field) { keypad.edit_field = field; }

char* keypad_edit_field_text() {
  if (current_profile == nullptr) return nullptr;
  if (keypad.edit_field == edit_field_name) return current_profile->name.data();
  if (keypad.edit_field == edit_field_phone) return current_profile->phone.data();
  return nullptr;
}

void keypad_append_char(char ch) {
  char* text = keypad_edit_field_text();
  if (text == nullptr || ch == 0) return;
  set_sign_in_sound(false);
  if (keypad.edit_field == edit_field_phone) {
    std::size_t length = field_length(text, phone_size);
    // With "1234567890" in the field, typing 5 gives "2345678905". A ten-digit number that starts
    // otherwise takes no more digits.
    if (length == 10 && text[0] == '1') {
      // An eleven-digit number with the long-distance prefix keeps its last ten digits.
      std::memmove(text, text + 1, 9);
      length = 9;
    }
    if (length < 10) {
      text[length] = ch;
      text[length + 1] = '\0';
    }
    text[phone_size - 1] = '\0';
    return;
  }
  const std::size_t length = field_length(text, name_size);
  if (length < 12) {
    text[length] = ch;
    text[length + 1] = '\0';
  }
  text[name_size - 1] = '\0';
  // The whole 13-byte field is copied, terminator included, so the shown name follows each typed
  // character.
  std::memcpy(shown_player_name(), text, name_size);
}

void keypad_backspace() {
  char* text = keypad_edit_field_text();
  if (text == nullptr) return;
  const std::size_t length =
      field_length(text, keypad.edit_field == edit_field_name ? name_size : phone_size);
  if (length > 0) text[length - 1] = '\0';
}

void keypad_clear_field() {
  char* text = keypad_edit_field_text();
  if (text == nullptr) return;
  std::memset(text, 0, keypad.edit_field == edit_field_name ? name_size : phone_size);
}

std::int32_t format_phone_for_display(char* buffer, bool mask) {
  const char* phone = current_profile != nullptr ? current_profile->phone.data() : "";
  const std::size_t length = field_length(phone, 10);
  // Masking replaces characters up to '9' and leaves higher ones, such as letters, readable.
  for (std::size_t i = 0; i < length; ++i) buffer[i] = mask && phone[i] <= '9' ? '-' : phone[i];
  buffer[length] = '\0';
  return static_cast<std::int32_t>(length);
}

} // namespace tvl::neov
