// The cabinet lamp word: a negative argument masks, any other sets bits.
#include "game/cabinet_lamps.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "game/game_clock.hpp"
#include "input/input_manager.hpp"

namespace tvl::game {
namespace {

TEST(CabinetLamps, SetOrMaskAndReturnPrevious) {
  lamp_bits = 0;
  const struct {
    std::int32_t argument;
    std::int32_t previous;
    std::int32_t result;
  } steps[] = {
      {0x100, 0, 0x100},                                      // start lamp on
      {0xE0, 0x100, 0x1E0},                                   // three view lamps on
      {static_cast<std::int32_t>(0xFFFFFF1Fu), 0x1E0, 0x100}, // views off, start stays
      {0x20, 0x100, 0x120},                                   // view 1 on
      {0, 0x120, 0x120},                                      // no change
      {static_cast<std::int32_t>(0xFFFFFEFFu), 0x120, 0x20},  // start off
      {0x7FFFFEFF, 0x20, 0x7FFFFEFF},                         // positive: only sets bits
  };
  for (const auto& s : steps) {
    std::int32_t previous = -1;
    EXPECT_EQ(change_lamps(previous, s.argument), s.result) << std::hex << s.argument;
    EXPECT_EQ(previous, s.previous);
    std::int32_t now = 0;
    read_lamps(now);
    EXPECT_EQ(now, s.result);
  }
}

TEST(CabinetLamps, ChangesFromTwoThreadsAreNotLost) {
  lamp_bits = 0;
  std::int32_t previous = 0;
  std::thread other([] {
    std::int32_t p = 0;
    for (int i = 0; i < 100000; ++i) {
      change_lamps(p, lamp_start);
      change_lamps(p, ~lamp_start);
    }
  });
  for (int i = 0; i < 100000; ++i) change_lamps(previous, lamp_view_2);
  other.join();
  EXPECT_EQ(lamp_bits.load() & lamp_view_2, lamp_view_2);
  lamp_bits = 0;
}

TEST(CabinetLamps, ButtonLampBlinksWithTheCountdown) {
  game_input = nullptr;
  millisecond_clock = 65536;
  lamp_bits = lamp_view_1;
  // Bit 8 of the remaining time clear: the lamp goes out, the others stay.
  set_countdown(0x80);
  blink_button_lamp(lamp_start | lamp_view_2, 0x1);
  EXPECT_EQ(lamp_bits.load(), lamp_view_1);
  set_countdown(0x180);
  blink_button_lamp(lamp_start | lamp_view_2, 0x1);
  EXPECT_EQ(lamp_bits.load(), lamp_view_1 | lamp_start | lamp_view_2);
  // One of the pair already lit: nothing is added.
  lamp_bits = lamp_start;
  blink_button_lamp(lamp_start | lamp_view_2, 0x1);
  EXPECT_EQ(lamp_bits.load(), lamp_start);
  set_countdown(0x80);
  blink_button_lamp(lamp_start | lamp_view_2, 0x1);
  EXPECT_EQ(lamp_bits.load(), 0);
  lamp_bits = 0;
}

} // namespace
} // namespace tvl::game
