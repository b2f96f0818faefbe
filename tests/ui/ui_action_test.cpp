// Packing of shell actions and the order the queue hands them back.
#include "ui/ui_action.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace tvl {
namespace {

// Checks the exact 64-bit layout of an action, then that the queue returns actions first in, first
// out. The low byte is the type, the next is always 1, 16 bits stay zero and the payload fills the
// upper half.
TEST(UiAction, PacksTypeValidByteAndPayload) {
  struct Case {
    UiAction action;
    std::uint64_t bits;
  };
  // For example 0x400000102 is payload 4, valid byte 1 and type 2. A float payload keeps its bit
  // pattern: 1.25 is 0x3fa00000.
  const Case cases[] = {
      {UiAction::quit(), 0x100},
      {UiAction::select_game(0), 0x101},
      {UiAction::select_game(2), 0x200000101},
      {UiAction::open_window(SystemSettings), 0x400000102},
      {UiAction::close_window(TopWindow), 0xff00000103},
      {UiAction::request_close_window(PauseMenu), 0x300000104},
      {UiAction::set_interface_scale(1.25f), 0x3fa0000000000105},
      {UiAction::quit_race(), 0x106},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.action.bits, c.bits) << std::hex << c.bits;
    EXPECT_EQ(c.action.type(), c.bits & 0xff);
    EXPECT_EQ((c.action.bits >> 8) & 0xff, 1u);
    EXPECT_EQ((c.action.bits >> 16) & 0xffff, 0u);
  }
  // TopWindow reads back as 255, not as a negative number.
  EXPECT_EQ(UiAction::close_window(TopWindow).payload_byte(), 255);
  EXPECT_FLOAT_EQ(UiAction::set_interface_scale(1.25f).payload_float(), 1.25f);
}

TEST(UiActionQueue, DrainsInPushOrder) {
  UiActionQueue q;
  q.push(UiAction::open_window(ReadMe));
  q.push(UiAction::quit());
  q.push(UiAction::select_game(1));
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q.pop_front().bits, UiAction::open_window(ReadMe).bits);
  EXPECT_EQ(q.pop_front().bits, UiAction::quit().bits);
  EXPECT_EQ(q.pop_front().bits, UiAction::select_game(1).bits);
  EXPECT_TRUE(q.empty());
}

} // namespace
} // namespace tvl
