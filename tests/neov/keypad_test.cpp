// The phone keypad: multi-tap letters, latched codes, the idle and '*' resets, tones and the
// edits of the profile's name and phone fields.
#include "neov/keypad.hpp"

#include "game/game_clock.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/record_globals.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tvl::neov {
namespace {

constexpr std::uint32_t key_bit(char ch) {
  return keypad_key_masks[static_cast<std::size_t>(keypad_characters.find(ch))];
}

class KeypadTest : public ::testing::Test {
protected:
  KeypadTest() {
    keypad = Keypad{};
    keypad_code = 0;
    link_slots[0] = LinkSlot{};
    player_table.guest = PlayerProfile{};
    current_profile = &player_table.guest;
    game::millisecond_clock = 100000;
  }
  ~KeypadTest() override {
    keypad = Keypad{};
    current_profile = &player_table.guest;
  }

  // One frame `ms` after the previous one with these keys pressed.
  void frame(std::uint32_t pressed, std::int64_t ms = 16) {
    game::millisecond_clock += ms;
    keypad_update(pressed);
  }
  void tap(char ch, std::int64_t ms = 100) { frame(key_bit(ch), ms); }

  std::string drain() {
    std::string out;
    while (keypad.queue_read != keypad.queue_write) out.push_back(keypad_next_key());
    return out;
  }

  std::int32_t link_code() const {
    std::int32_t v = 0;
    std::memcpy(&v, link_slots[0].state.data() + 56, sizeof v);
    return v;
  }
};

TEST_F(KeypadTest, MultiTapLettersCommitAfterTheTapWindowOrAnotherKey) {
  keypad_set_letter_mode(true);
  struct Case {
    std::string taps;
    std::string expected;
  };
  const Case cases[] = {{"222", "C"}, {"2222", "2"}, {"22222", "2"}, {"77", "R"}, {"0", "_"}};
  for (const Case& c : cases) {
    for (const char ch : c.taps) tap(ch);
    EXPECT_EQ(keypad_pending_letter(), c.expected[0]) << c.taps;
    frame(0, 760);
    EXPECT_EQ(drain(), c.expected) << c.taps;
  }
  // Another key commits the pending letter at once.
  tap('2');
  tap('3');
  EXPECT_EQ(drain(), "A");
  frame(0, 760);
  EXPECT_EQ(drain(), "D");
  // The third letter of '0' is empty: read back as no key.
  for (int i = 0; i < 3; ++i) tap('0');
  frame(0, 760);
  EXPECT_EQ(keypad_next_key(), 0);
  // '*' and '#' are their own characters, committed at the next frame.
  keypad_clear_keys();
  tap('#');
  frame(0);
  EXPECT_EQ(drain(), "#");
}

TEST_F(KeypadTest, HashLatchesTheCodeForOneFrameAndHoldsItForTheLinkedCabinets) {
  for (const char ch : std::string("123")) tap(ch);
  frame(key_bit('#'));
  EXPECT_EQ(keypad_code, 123);
  EXPECT_EQ(link_code(), 123);
  // Still readable in the frame of the '#'.
  EXPECT_EQ(keypad.queue_write - keypad.queue_read, 4);
  frame(0);
  EXPECT_EQ(keypad_code, 0);
  EXPECT_EQ(keypad_next_key(), 0) << "the unread keys go one frame after the '#'";
  frame(0, 2900);
  EXPECT_EQ(link_code(), 123);
  frame(0, 200);
  EXPECT_EQ(link_code(), 0);

  // Ten digits wrap in 32 bits.
  for (const char ch : std::string("4294967295")) tap(ch);
  frame(key_bit('#'));
  EXPECT_EQ(keypad_code, -1);

  // In letter mode the '#' latches but keeps the queue.
  frame(0);
  keypad_clear_keys();
  keypad_set_letter_mode(true);
  tap('5');
  frame(key_bit('#'));
  EXPECT_EQ(keypad_code, 5);
  frame(0, 16);
  frame(0, 16);
  EXPECT_EQ(drain(), "J#");
}

TEST_F(KeypadTest, IdleTimeAndStarClearTheNumberAndTheQueue) {
  tap('4');
  frame(0, 5001);
  EXPECT_EQ(keypad_next_key(), 0);
  EXPECT_EQ(keypad.running_number, 0);
  tap('4');
  tap('2');
  tap('*');
  EXPECT_EQ(keypad.running_number, 0);
  EXPECT_EQ(drain(), "") << "the '*' clears itself too";
  // Keys of one frame are handled in key order, not in the order they were pressed.
  frame(key_bit('9') | key_bit('1') | key_bit('0'));
  EXPECT_EQ(drain(), "019");
}

TEST_F(KeypadTest, TonesPlayOneAfterAnotherAtLeast100MsApart) {
  for (int i = 0; i < 10; ++i) frame(key_bit(static_cast<char>('0' + i)), 10);
  std::int32_t tones = 0;
  std::int32_t last = 0;
  for (int i = 0; i < 200 && keypad.tone_read != keypad.tone_write; ++i) {
    const std::uint8_t before = keypad.tone_read;
    frame(0, 10);
    if (keypad.tone_read != before) {
      if (tones > 0) EXPECT_GT(keypad.last_tone_time - last, 100);
      last = keypad.last_tone_time;
      ++tones;
    }
  }
  // The first tone started in the first key's frame.
  EXPECT_EQ(tones, 9);
}

TEST_F(KeypadTest, PhoneAndNameFieldsKeepTheirLimits) {
  keypad_set_edit_field(edit_field_phone);
  for (const char ch : std::string("1555012345")) keypad_append_char(ch);
  keypad_append_char('6');
  EXPECT_EQ(current_profile->phone_text(), "5550123456") << "the long-distance 1 goes";
  keypad_append_char('7');
  EXPECT_EQ(current_profile->phone_text(), "5550123456");
  char shown[11];
  EXPECT_EQ(format_phone_for_display(shown, true), 10);
  EXPECT_STREQ(shown, "----------");
  keypad_backspace();
  EXPECT_EQ(current_profile->phone_text(), "555012345");
  keypad_clear_field();
  EXPECT_EQ(format_phone_for_display(shown, false), 0);
  EXPECT_STREQ(shown, "");

  keypad_set_edit_field(edit_field_name);
  for (const char ch : std::string("ABCDEFGHIJKLM")) keypad_append_char(ch);
  EXPECT_EQ(current_profile->name_text(), "ABCDEFGHIJKL");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown_player_name())), "ABCDEFGHIJKL");
  keypad_set_edit_field(1);
  keypad_append_char('X');
  EXPECT_EQ(current_profile->name_text(), "ABCDEFGHIJKL");
}

} // namespace
} // namespace tvl::neov
