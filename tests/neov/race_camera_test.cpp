// Race camera views chosen by the view buttons, their time accounting, and the catch-up factors of
// trailing human cars.
#include "neov/race_camera.hpp"

#include "core/game_action.hpp"
#include "game/cabinet_lamps.hpp"
#include "render/view_state.hpp"
#include "neov/catch_up.hpp"
#include "neov/game_modes.hpp"
#include "neov/player_table.hpp"
#include "race_fixture.hpp"

#include <gtest/gtest.h>

namespace tvl::neov {
namespace {

class RaceCameraTest : public tvl::test::RaceTest {
protected:
  void press(GameAction a) { update_view_buttons(action_bit(a), action_bit(a)); }
  void advance(double ms) {
    clock_.advance_ms(ms);
    game::advance_clocks();
  }
  static std::int32_t view_lamps() {
    return game::lamp_bits.load() & (game::lamp_view_1 | game::lamp_view_2 | game::lamp_view_3);
  }
};

TEST_F(RaceCameraTest, ViewButtonsSwitchViewsLampsAndFlags) {
  set_camera_view(view_chase);
  press(GameAction::view1);
  EXPECT_EQ(camera_view, view_in_car);
  EXPECT_EQ(view_lamps(), game::lamp_view_1);
  EXPECT_EQ(game::car_race_records[0].flags & 0x300001u, 0x100000u);

  advance(600.0);
  press(GameAction::view2);
  EXPECT_EQ(camera_view, view_car_mounted);
  EXPECT_EQ(view_lamps(), game::lamp_view_2);

  // Within 500 ms of the last event the flag word keeps it, though the view switches.
  advance(100.0);
  press(GameAction::view3);
  EXPECT_EQ(camera_view, view_chase);
  EXPECT_EQ(view_lamps(), game::lamp_view_3);
  EXPECT_EQ(game::car_race_records[0].flags & 0x300001u, 0x200000u);

  // Pressing the active view's button again sets the pressed-again flag.
  advance(600.0);
  press(GameAction::view3);
  EXPECT_EQ(game::car_race_records[0].flags & 0x300001u, 0x300001u);
  // Released: flags cleared.
  update_view_buttons(0, 0);
  EXPECT_EQ(game::car_race_records[0].flags & 0x300001u, 0u);
  // While the radio button is held the buttons do nothing.
  advance(600.0);
  update_view_buttons(action_bit(GameAction::view1),
                      action_bit(GameAction::view1) | action_bit(GameAction::radio));
  EXPECT_EQ(camera_view, view_chase);
}

TEST_F(RaceCameraTest, MostUsedViewCountsDrivingViewTimeAndDefaultsToChase) {
  view_time_ms = {};
  view_started_ms = 0;
  set_camera_view(view_crash);
  advance(10000.0);
  EXPECT_EQ(most_used_view(), 3);
  set_camera_view(view_in_car);
  advance(3000.0);
  set_camera_view(view_car_mounted);
  advance(2000.0);
  EXPECT_EQ(most_used_view(), 1);
  EXPECT_EQ(view_time_ms[0], 3000);
  EXPECT_EQ(view_time_ms[1], 2000);
}

// A race starts in the view the signed-in player drove most on the track last time (in car, car
// mounted or chase); a guest starts in the chase view.
TEST_F(RaceCameraTest, ARaceStartsInThePlayersStoredViewOfTheTrack) {
  PlayerProfile player{};
  game::current_track = 2;
  struct Case {
    std::uint32_t word;
    std::int32_t view;
  };
  for (const Case c :
       {Case{0u << 27, view_in_car}, Case{1u << 27, view_car_mounted}, Case{2u << 27, view_chase},
        Case{3u << 27, view_chase}, Case{0x12000000u, view_chase}}) {
    player.last_race[2] = c.word;
    current_profile = &player;
    EXPECT_EQ(race_start_view(), c.view) << std::hex << c.word;
  }
  current_profile = &player_table.guest;
  player_table.guest.last_race[2] = 0;
  EXPECT_EQ(race_start_view(), view_chase);
}

TEST_F(RaceCameraTest, CameraFollowsTheViewedCar) {
  game::car_race_records[0].position = {10.0f, 2.0f, 30.0f};
  game::car_race_records[0].orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  set_camera_view(view_in_car);
  update_race_camera();
  // In the car: 3.906 forward (scene z) and 1.172 up.
  EXPECT_NEAR(game::camera_matrix.matrix[12], 10.0f, 1e-5f);
  EXPECT_NEAR(game::camera_matrix.matrix[13], 3.172f, 1e-5f);
  EXPECT_NEAR(game::camera_matrix.matrix[14], 33.906f, 1e-4f);
  set_camera_view(0);
  update_race_camera();
  EXPECT_EQ(camera_view, view_chase);
}

class CatchUpTest : public tvl::test::RaceTest {
protected:
  // Human cars at the given distances (slot kind 2), the rest not in the race.
  void humans(std::initializer_list<float> distances) {
    std::size_t c = 0;
    for (const float d : distances) {
      game::CarSimRecord& car = game::car_sim_records[c];
      car.active = 1;
      car.slot_kind = 2;
      car.car_number = static_cast<std::int16_t>(c);
      car.catch_up_factor = 1.0f;
      set_car_track_distance(c, d);
      ++c;
    }
  }
};

TEST_F(CatchUpTest, TrailingHumansGainUpToTheTracksBoost) {
  // Hand-worked: factor = 0.97 x 1.0 + 0.03 x (1 + boost).
  struct Case {
    std::int32_t track;
    float behind;
    double boost;
  };
  for (const Case& k : {Case{0, 200.0f, 0.15}, Case{0, 400.0f, 0.3}, Case{0, 800.0f, 0.3},
                        Case{4, 450.0f, 0.1}, Case{4, 900.0f, 0.2}, Case{4, 2000.0f, 0.2}}) {
    game::current_track = k.track;
    humans({5000.0f, 5000.0f - k.behind});
    update_catchup_factors();
    EXPECT_FLOAT_EQ(game::car_sim_records[0].catch_up_factor, 1.0f);
    EXPECT_FLOAT_EQ(game::car_sim_records[1].catch_up_factor,
                    static_cast<float>(0.97 + 0.03 * (1.0 + k.boost)))
        << k.track << " " << k.behind;
  }
}

TEST_F(CatchUpTest, AloneTheFactorStaysOneAndALeaderFoundLaterStopsTheScan) {
  game::car_sim_records[0].catch_up_factor = 1.2f;
  humans({100.0f});
  game::car_sim_records[0].catch_up_factor = 1.2f;
  update_catchup_factors();
  EXPECT_EQ(game::car_sim_records[0].catch_up_factor, 1.0f);

  // Car 1 leads by 400; the scan stops there, but every human car is scaled: car 0 trails, car 2
  // (ahead of nobody counted) is compared with the leader too.
  game::current_track = 0;
  humans({1000.0f, 1400.0f, 1500.0f});
  update_catchup_factors();
  EXPECT_FLOAT_EQ(game::car_sim_records[0].catch_up_factor, static_cast<float>(0.97 + 0.03 * 1.3));
  EXPECT_FLOAT_EQ(game::car_sim_records[1].catch_up_factor, 1.0f);
  EXPECT_LT(game::car_sim_records[2].catch_up_factor, 1.0f) << "ahead of the leader: below 1";
}

} // namespace
} // namespace tvl::neov
