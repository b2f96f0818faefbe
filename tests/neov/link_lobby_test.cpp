// The link lobby's rows, seconds and bars; the link slot's car colour; road-section stepping and
// the direction angle.
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/road_data.hpp"
#include "neov/front_end.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_lobby.hpp"
#include "neov/link_slots.hpp"
#include "neov/minimap.hpp"
#include "neov/select_wheel.hpp"
#include "records_fixture.hpp"

#include "support/quad_list.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace tvl::neov {
namespace {

using tvl::test::QuadList;

// The values fit remaining / 1000 + 1, held at zero or above. Division truncates toward zero, so
// -999 still gives 1 and -1000 is the first to give 0; rounding down instead would blank the
// display a second early.
TEST(LinkLobby, SecondsShowOneUntilASecondPastZeroThenBlank) {
  const struct {
    std::int32_t remaining;
    std::int32_t shown;
  } cases[] = {{15000, 16}, {5999, 6}, {999, 1}, {0, 1}, {-999, 1}, {-1000, 0}, {-1999, 0}, {-5000, 0}};
  for (const auto& c : cases) EXPECT_EQ(lobby_seconds(c.remaining), c.shown) << c.remaining;
  EXPECT_FLOAT_EQ(lobby_row_offset(3), -42.0f);
}

using LinkLobbyTest = test::RecordsTest;

TEST_F(LinkLobbyTest, ThisCabinetAloneHasOneBarColouredByItsMode) {
  // The mode and the slots are globals that are put back by hand at the end. The checks are
  // EXPECT, not ASSERT, because a failed ASSERT would return before that.
  const std::uint16_t saved_mode = game::game_mode;
  link_slots = {};
  linked_cabinets = 1;
  game::game_mode = mode_link_join;
  link_slots[0].state[link_state_car_choice] = 1;
  link_slots[0].state[link_state_paint] = 2;
  // Another cabinet not present draws no bar.
  link_cabinet.set_state_u16(3, link_state_game_mode, mode_car_select);
  QuadList out;
  draw_link_lobby(out);
  std::size_t bars = 0;
  for (const ScreenQuad& q : out.quads) {
    // Bars are recognised by their edges at 20 and 620; other quads, such as text, are passed
    // over. The first match is the title, the second this cabinet's row.
    if (q.vertices[0].x != 20.0f || q.vertices[2].x != 620.0f) continue;
    ++bars;
    if (bars == 1) {
      EXPECT_EQ(q.vertices[0].color & 0xFFFFFFu, 0x555555u) << "the title bar";
    } else {
      // Alpha is masked off here because the slot's own colour blinks in its top bit with the
      // clock, while the bar carries a fixed alpha of 176.
      EXPECT_EQ(q.vertices[0].color & 0xFFFFFFu, link_slot_car_colour(0) & 0xFFFFFFu) << "the car's colour";
      EXPECT_EQ(q.vertices[0].color >> 24, 176u);
      EXPECT_FLOAT_EQ((q.vertices[0].y + q.vertices[1].y) * 0.5f, 374.0f);
    }
  }
  EXPECT_EQ(bars, 2u);
  game::game_mode = mode_attract;
  out.quads.clear();
  draw_link_lobby(out);
  EXPECT_TRUE(out.quads.empty()) << "only while waiting or loading";
  link_slots = {};
  game::game_mode = saved_mode;
}

TEST_F(LinkLobbyTest, RecordHoldersAreLookedUpOnceAWait) {
  const std::uint16_t saved_mode = game::game_mode;
  game::game_mode = mode_link_join;
  game::current_track = 2;
  // The planted name belongs to no record, so it survives only if neither draw looks the holders
  // up again. The cached flag, set here by hand, is what prevents that.
  lobby_holders = {true, "", 0, "KEPT", 61000};
  QuadList out;
  draw_link_lobby(out);
  game::game_mode = mode_load_race;
  draw_link_lobby(out);
  EXPECT_EQ(lobby_holders.race_name, "KEPT") << "through the wait and the race load";
  // Starting a new wait only drops the flag; the next draw does the lookup and sets it again. A
  // change that skips this call would show the holders of an earlier track.
  begin_link_join();
  EXPECT_FALSE(lobby_holders.cached);
  draw_link_lobby(out);
  EXPECT_TRUE(lobby_holders.cached);
  EXPECT_EQ(lobby_holders.race_time, 0) << "no player holds a record of the track yet";
  EXPECT_EQ(lobby_holders.race_name, "");
  game::game_mode = saved_mode;
  game::current_track = -1;
}

TEST(LinkLobby, EveryCarAndPaintHasItsIconTheFirstCarsThirdPaintToo) {
  const auto saved = front_end_textures;
  // Every texture gets a handle, so a missing quad can only come from the choice of car and paint.
  front_end_textures.fill(make_asset_handle(3, 1));
  const struct {
    std::int32_t car, paint;
    std::size_t quads;
  } cases[] = {{0, 0, 1}, {0, 2, 1}, {4, 7, 1}};
  for (const auto& c : cases) {
    QuadList quads;
    draw_car_icon(quads, c.car, c.paint, 330.0f, 297.0f, 0xFFFFFFFFu);
    EXPECT_EQ(quads.quads.size(), c.quads) << c.car << " " << c.paint;
  }
  front_end_textures = saved;
}

// Slots 0 and 2 hold the same car and paint, so any difference comes from the slot alone. Bit
// 0x100 of the clock drives the blink: when set, slot 0 loses the top bit of its alpha, and at
// 0x200 it has its full colour again.
TEST(LinkLobby, OwnCarColourBlinksEvery256Ms) {
  link_slots = {};
  link_slots[0].state[link_state_car_choice] = 1;
  link_slots[0].state[link_state_paint] = 2;
  link_slots[2].state[link_state_car_choice] = 1;
  link_slots[2].state[link_state_paint] = 2;
  game::millisecond_clock = 0x100;
  EXPECT_EQ(link_slot_car_colour(0), car_colour(1, 2) & 0x7FFFFFFFu);
  EXPECT_EQ(link_slot_car_colour(2), car_colour(1, 2)) << "others do not blink";
  game::millisecond_clock = 0x200;
  EXPECT_EQ(link_slot_car_colour(0), car_colour(1, 2));
  link_slots = {};
  game::millisecond_clock = 0;
}

TEST(RoadSections, StepsWrapAtTheBlocksEnds) {
  // Indices count from the first section, so 10 to 14 become 0 to 4 and the wrap lies at 2. Ahead
  // from 4 leads to 2, and 9 is treated like 4. An index of -5 is treated as 0 and leads to 1.
  // Reversing direction 1 at the wrap leads to the end, 4.
  RoadBlock block;
  block.header.first_section = 10;
  block.header.last_section = 14;
  block.header.wrap_section = 12;
  RoadBlock* const saved = game::current_road_block;
  game::current_road_block = &block;
  const struct {
    std::int32_t index, direction, ahead, reverse;
  } cases[] = {
      {0, 1, 1, 0},  {3, 1, 4, 2},  {4, 1, 2, 3},  {9, 1, 2, 3},  {-5, 1, 1, 0}, {2, 1, 3, 4},
      {3, -1, 2, 4}, {0, -1, 2, 1}, {4, -1, 3, 4}, {2, -1, 1, 0}, {2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(step_road_section(c.index, c.direction), c.ahead) << c.index << " " << c.direction;
    EXPECT_EQ(step_road_section_reverse(c.index, c.direction), c.reverse) << c.index << " " << c.direction;
  }
  // A block that wraps to its first section runs back from the start to its end.
  block.header.wrap_section = 10;
  // With the wrap at 2, the same step gave 2 in the table above; the place reached from the start
  // depends on the wrap section.
  EXPECT_EQ(step_road_section(0, -1), 4);
  // A block that wraps at its last section keeps counting up at the wrap.
  block.header.wrap_section = 14;
  EXPECT_EQ(step_road_section_reverse(4, -1), 4);
  // The block is local to this test, so the global pointer must be restored before it goes out of
  // scope.
  game::current_road_block = saved;
}

// The angle is that of the line from the first point to the second. From (1, 1) to (1, 0) it
// points along negative y and gives 3 pi / 2, not the -pi / 2 that atan2 would return.
TEST(RoadSections, DirectionAngleRunsFromZeroToTwoPi) {
  constexpr float pi = std::numbers::pi_v<float>;
  EXPECT_FLOAT_EQ(direction_angle(0, 0, 1, 0), 0.0f);
  EXPECT_FLOAT_EQ(direction_angle(0, 0, 0, 1), pi / 2);
  EXPECT_FLOAT_EQ(direction_angle(1, 1, 1, 0), 3 * pi / 2);
  EXPECT_FLOAT_EQ(direction_angle(0, 0, -1, 0), pi);
}

} // namespace
} // namespace tvl::neov
