// The newer game's skid marks: a wheel whose skid bit the tyre step raised lays a mark on the road
// while it slides on tarmac, the viewed car's mark as dark as the wheel's tyre levels, the mark
// fades once the slide ends through the frame's effect step, and leaving the race clears them.
#include "neov/car_effects.hpp"

#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/render_state.hpp"
#include "game/skid_marks.hpp"
#include "game/world_quad_table.hpp"
#include "neov/impact_sounds.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

class CarEffectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    game::clear_world_quads();
    reset_car_effects();
    game::millisecond_clock = 40000;
    for (std::size_t c = 0; c < 2; ++c) {
      game::car_sim_records[c] = {};
      game::car_race_records[c] = {};
      game::car_sim_records[c].reset_countdown = -1;
      tyre_sound_states[c] = {};
    }
    game::viewed_car = 0;
    game::car_race_records[0].wheel_position = {{{0, 0, 0}, {5, 0, 0}, {0, 0, -9}, {5, 0, -9}}};
    game::car_race_records[1].wheel_position = {{{20, 0, 0}, {25, 0, 0}, {20, 0, -9}, {25, 0, -9}}};
  }
  void TearDown() override {
    clear_car_effects();
    game::clear_world_quads();
    for (auto& t : tyre_sound_states) t = {};
  }

  static float opacity(const game::SkidMarkSegment& s) {
    return game::world_quads[static_cast<std::size_t>(s.quad)].opacity;
  }
};

TEST_F(CarEffectsTest, ASkiddingWheelLaysAMarkThatFadesOnceTheSlideEnds) {
  // Wheel 0's skid bit (bit 2) on car 0, the viewed car, and on car 1.
  game::car_race_records[0].flags = 1u << 2;
  game::car_race_records[1].flags = 1u << 2;
  tyre_sound_states[0].light[0] = 128;
  tyre_sound_states[0].light[1] = 64;
  update_car_skid_marks(0);
  update_car_skid_marks(1);
  ASSERT_EQ(game::free_skid_segment_count(), game::skid_mark_segment_count - 2);
  const game::SkidMarkSegment* mine = game::skid_marks.trails[0].open;
  const game::SkidMarkSegment* other = game::skid_marks.trails[4].open;
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(other, nullptr);
  // The viewed car's mark: 128 x 128 / 256 = 64; another car's marks are opaque.
  EXPECT_EQ(mine->alpha, 64);
  EXPECT_EQ(other->alpha, 255);
  ASSERT_GE(mine->quad, 0);
  EXPECT_NEAR(opacity(*mine), 64.0f / 255.0f, 1e-6f);
  EXPECT_EQ(game::world_quads[static_cast<std::size_t>(other->quad)].draw_mode, 5);
  // Laid across the wheel's axle, 0.8 above its centre.
  EXPECT_FLOAT_EQ(game::world_quads[static_cast<std::size_t>(other->quad)].corners[0][1], 0.8f);

  // Wheel 1 of car 0 has no bit: no mark. Off the tarmac, on grass, a wheel lays none either.
  EXPECT_EQ(game::skid_marks.trails[1].open, nullptr);
  game::car_sim_records[1].surface_code[0] = 1;
  update_car_skid_marks(1);
  EXPECT_EQ(game::skid_marks.trails[4].open, nullptr) << "grass closes the mark";

  // The slide ends: the mark closes and fades over 2000 ms plus 20 ms per free segment.
  game::car_race_records[0].flags = 0;
  update_car_skid_marks(0);
  EXPECT_EQ(game::skid_marks.trails[0].open, nullptr);
  EXPECT_EQ(game::active_skid_segment_count(), 2u);
  run_effect_callbacks();
  EXPECT_EQ(game::active_skid_segment_count(), 2u);
  game::millisecond_clock += 1000;
  run_effect_callbacks();
  EXPECT_EQ(game::active_skid_segment_count(), 1u) << "the fainter mark is gone first";
  EXPECT_LT(opacity(*game::skid_marks.active_list), 1.0f);
  game::millisecond_clock += 1900;
  run_effect_callbacks();
  EXPECT_EQ(game::active_skid_segment_count(), 1u) << "2960 ms for an opaque mark with 48 free";
  game::millisecond_clock += 100;
  run_effect_callbacks();
  EXPECT_EQ(game::active_skid_segment_count(), 0u);

  clear_car_effects();
  EXPECT_EQ(game::free_skid_segment_count(), game::skid_mark_segment_count);
  EXPECT_EQ(game::active_skid_segment_count(), 0u);
}

TEST_F(CarEffectsTest, ACarBeingPutBackLaysNoMark) {
  game::car_race_records[0].flags = 1u << 10;
  game::car_sim_records[0].reset_countdown = 20;
  update_car_skid_marks(0);
  EXPECT_EQ(game::free_skid_segment_count(), game::skid_mark_segment_count);
  game::car_sim_records[0].reset_countdown = -1;
  update_car_skid_marks(0);
  EXPECT_NE(game::skid_marks.trails[2].open, nullptr) << "bit 10 is wheel 2's";
}

} // namespace
} // namespace tvl::neov
