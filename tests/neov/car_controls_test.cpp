// The newer game's car controls: a shifter moved early in the countdown at speed switches the
// player's car from the automatic to manual.
#include "cgm/race_state.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/car_dynamics.hpp"
#include "neov/car_ticks.hpp"
#include "neov/driver_analysis.hpp"
#include "neov/race_hud.hpp"
#include "neov/race_state.hpp"
#include "support/car_physics_rig.hpp"
#include "support/quad_list.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tvl::neov {
namespace {

using game::CarSimRecord;

struct Start {
  std::uint8_t choice_a = 1, choice_b = 1;
  std::int16_t car_number = 0;
  std::int16_t automatic_input = 1;
  std::int32_t countdown_ms = 2000;
  std::uint8_t gear_from = 1, gear_to = 2;
  std::uint8_t shifter = 2;
  float speedometer = 40.0f;
};

// Runs the car controls at the start described, the shifter moved from gear_from to gear_to.
CarSimRecord& controls_at(tvl::test::CarPhysicsRig& rig, const Start& s) {
  CarSimRecord& car = rig.place(0, {0.0f, 0.0f, -0.75f});
  transmission_choice_enabled = {s.choice_a, s.choice_b};
  cgm::automatic_transmission = 1;
  game::shifter_type = s.shifter;
  car.car_number = s.car_number;
  car.automatic_input = s.automatic_input;
  car.gear = 1;
  car.gear_input = 3;
  car.speedometer = s.speedometer;
  car.step = 0.004f;
  game::countdown_started_at_ms =
      static_cast<std::uint32_t>(game::millisecond_clock.load()) - static_cast<std::uint32_t>(s.countdown_ms);
  game::selected_gear = s.gear_from;
  gear_changed(); // the shifter's last seen gear
  game::selected_gear = s.gear_to;
  apply_car_controls(car);
  return car;
}

TEST(NewerCarControls, ShifterMovedAtTheStartSwitchesToManual) {
  tvl::test::CarPhysicsRig rig(true);
  for (const std::int32_t countdown_ms : {1000, 7999}) {
    Start start;
    start.countdown_ms = countdown_ms;
    const CarSimRecord& car = controls_at(rig, start);
    EXPECT_EQ(car.automatic, 0) << countdown_ms;
    EXPECT_EQ(car.automatic_input, 0);
    EXPECT_EQ(cgm::automatic_transmission, 0);
    EXPECT_EQ(car.gear, 3) << "the shifter's gear";
  }

  struct Case {
    const char* what;
    Start start;
  };
  const Case cases[] = {
      {"first choice flag clear", Start{.choice_a = 0}},
      {"second choice flag clear", Start{.choice_b = 0}},
      {"not the player's car", Start{.car_number = 1}},
      {"countdown past 7999 ms", Start{.countdown_ms = 8000}},
      {"moved within the first second", Start{.countdown_ms = 999}},
      {"shifter not moved", Start{.gear_to = 1}},
      {"other shifter type", Start{.shifter = 1}},
      {"30 mph", Start{.speedometer = 30.0f}},
  };
  for (const Case& c : cases) {
    const CarSimRecord& car = controls_at(rig, c.start);
    EXPECT_EQ(car.automatic, 1) << c.what;
    EXPECT_EQ(car.automatic_input, 1) << c.what;
    EXPECT_EQ(cgm::automatic_transmission, 1) << c.what;
    EXPECT_EQ(car.gear, 1) << c.what;
  }
  transmission_choice_enabled = {};
  game::shifter_type = 0;
}

// Once the shifter has taken the player to manual, the frame's latch of car 0 keeps the car in
// the shifter's gear instead of putting the automatic back, and the HUD shows the shifter's gear.
TEST(NewerCarControls, ASwitchToManualHoldsThroughTheFramesLatchAndShowsOnTheHud) {
  tvl::test::CarPhysicsRig rig(true);
  automatic_transmission_option = 1;
  // Every HUD font of the newer game with the digits, each font its own texture.
  tvl::test::QuadList hud("01234", 24);
  draw_gear_indicator(hud);
  ASSERT_FALSE(hud.quads.empty());
  EXPECT_EQ(hud.quads.back().texture, tvl::test::QuadList::font_handle(19)) << "the automatic's indicator";

  CarSimRecord& car = controls_at(rig, Start{});
  ASSERT_EQ(car.automatic_input, 0);
  latch_car_controls(car);
  EXPECT_EQ(car.automatic_input, 0) << "the frame's latch put the automatic back";
  EXPECT_EQ(car.gear_input, 2) << "the shifter's gear";
  hud.quads.clear();
  draw_gear_indicator(hud);
  ASSERT_FALSE(hud.quads.empty());
  EXPECT_EQ(hud.quads.back().texture, tvl::test::QuadList::font_handle(20))
      << "the HUD still shows the automatic";

  automatic_transmission_option = 1;
  transmission_choice_enabled = {};
  game::shifter_type = 0;
}

} // namespace
} // namespace tvl::neov
