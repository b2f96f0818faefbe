// The older game's attract demo race on the generated data set, run by the game runner: its
// seven computer cars sit in slots 1 to 7 behind the empty slot 0, and every one of them, the
// last slot too, is measured, passes its checkpoints and holds a race position of its own.
#include "app/application.hpp"
#include "cgm/attract_sequence.hpp"
#include "cgm/game_mode_machine.hpp"
#include "game/car_records.hpp"
#include "game/drone_control.hpp"
#include "game/race_state.hpp"
#include "game/random_numbers.hpp"
#include "support/game_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace tvl::test {
namespace {

TEST(CgmDemoRaceField, TheLastSlotRacesWithADistanceACheckpointAndAPlaceOfItsOwn) {
  GameRunner runner({.game = 1});
  game::seed_random_uniform(5);

  // The attract sequence reaches its demo race about 11 s after the boot.
  const auto racing = [] {
    return game::demo_race != 0 && cgm::demo_race_running != 0 && !cgm::demo_race_loading();
  };
  ASSERT_TRUE(runner.run_until_loaded(cgm::demo_race_loading, racing, 4000));
  ASSERT_EQ(game::car_count, 7);
  ASSERT_FALSE(game::race_slot_active(0));
  // The empty slot is never given a place: it keeps what it holds.
  game::car_race_records[0].race_position = 255;

  // Twenty seconds of racing, noting which cars pass a checkpoint.
  std::array<std::int16_t, 8> last_checkpoint{};
  std::array<bool, 8> passed{};
  for (std::size_t c = 1; c < 8; ++c) last_checkpoint[c] = game::car_sim_records[c].last_checkpoint;
  runner.set_after_tick([&](std::uint64_t) {
    for (std::size_t c = 1; c < 8; ++c) {
      if (game::car_sim_records[c].last_checkpoint != last_checkpoint[c]) passed[c] = true;
      last_checkpoint[c] = game::car_sim_records[c].last_checkpoint;
    }
  });
  runner.run_ticks(4000);
  runner.set_after_tick({});
  ASSERT_TRUE(racing());

  std::array<bool, 7> position_taken{};
  float least = 1e9f, most = -1e9f;
  for (std::size_t c = 1; c < 7; ++c) {
    least = std::min(least, game::car_race_records[c].track_distance);
    most = std::max(most, game::car_race_records[c].track_distance);
  }
  for (std::size_t c = 1; c < 8; ++c) {
    const game::CarRaceRecord& race = game::car_race_records[c];
    EXPECT_GT(race.track_distance, 0.0f) << "car " << c;
    EXPECT_TRUE(passed[c]) << "car " << c;
    ASSERT_LT(race.race_position, 7) << "car " << c;
    EXPECT_FALSE(position_taken[race.race_position]) << "car " << c;
    position_taken[race.race_position] = true;
  }
  // The last slot races in the field, not far behind it at its start.
  EXPECT_GT(game::car_race_records[7].track_distance, least - 500.0f);
  EXPECT_LT(game::car_race_records[7].track_distance, most + 500.0f);
  EXPECT_EQ(game::car_race_records[0].race_position, 255);
  // Positions follow the distances, and the race order holds the seven cars, never slot 0.
  game::RaceCarList all, humans, drones;
  game::list_cars_by_position(all, humans, drones);
  ASSERT_EQ(all.count, 7);
  for (std::int32_t p = 0; p < all.count; ++p) {
    const std::int16_t car = all.cars[std::size_t(p)];
    EXPECT_NE(car, 0);
    if (p > 0)
      EXPECT_GE(game::car_race_records[std::size_t(all.cars[std::size_t(p - 1)])].track_distance,
                game::car_race_records[std::size_t(car)].track_distance);
  }

  // Watched from the last slot, the HUD shows that car's own place.
  game::viewed_car = 7;
  runner.draw_frame("cgm-demo-race-last-slot");
}

} // namespace
} // namespace tvl::test
