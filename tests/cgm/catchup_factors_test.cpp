// The older game's catch-up of trailing human cars.
#include "cgm/catchup_factors.hpp"

#include "game/car_records.hpp"
#include "game/race_state.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tvl::cgm {
namespace {

// Sets up shared global car records by hand, runs the catch-up update on them and checks the
// factor left in each car. SetUp gives a neutral start, human() then places cars by slot, and only
// after that may a test call the update, which reads and rewrites the same records.
class CatchupFactorsTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::memset(static_cast<void*>(game::car_sim_records.data()), 0, sizeof(game::car_sim_records));
    game::car_race_records = {};
    game::car_count = 8;
    game::current_track = 1;
    // Must follow the memset, which leaves 0 here; the expected first-step values blend from 1.
    for (auto& c : game::car_sim_records) c.catch_up_factor = 1.0f;
  }
  void TearDown() override { game::car_race_records = {}; }
  static void human(std::size_t slot, float distance) {
    game::car_sim_records[slot].slot_kind = 2;
    game::car_sim_records[slot].active = 1;
    game::car_race_records[slot].track_distance = distance;
  }
};

TEST_F(CatchupFactorsTest, TrailingHumansTendTowardOnePlusTheTracksBoost) {
  // Track 1: boost 0.2 over a gap scale of 800.
  human(0, 600.0f);
  human(2, 1000.0f);
  // The gap of 1000 exceeds the scale of 800, so the boost is capped at 0.2, while slot 0's gap of
  // 400 earns half, 0.1.
  human(5, 0.0f);
  update_catchup_factors();
  EXPECT_FLOAT_EQ(game::car_sim_records[2].catch_up_factor, 1.0f);
  EXPECT_FLOAT_EQ(game::car_sim_records[0].catch_up_factor, float(0.97 + 0.03 * 1.1));
  EXPECT_FLOAT_EQ(game::car_sim_records[5].catch_up_factor, float(0.97 + 0.03 * 1.2));
  // Each call keeps 0.97 of the old factor, so the starting value has faded out after 2000.
  for (int frame = 0; frame < 2000; ++frame) update_catchup_factors();
  EXPECT_NEAR(game::car_sim_records[0].catch_up_factor, 1.1f, 1e-4f);
  EXPECT_NEAR(game::car_sim_records[5].catch_up_factor, 1.2f, 1e-4f);
  // On track 0 a gap of 200 is half of its scale of 400: half of its boost of 0.3.
  game::current_track = 0;
  game::car_race_records[5].track_distance = 800.0f;
  for (int frame = 0; frame < 2000; ++frame) update_catchup_factors();
  EXPECT_NEAR(game::car_sim_records[5].catch_up_factor, 1.15f, 1e-4f);
}

TEST_F(CatchupFactorsTest, WithOneHumanOnlyCarZeroIsReset) {
  human(3, 100.0f);
  game::car_sim_records[0].catch_up_factor = 1.3f;
  game::car_sim_records[3].catch_up_factor = 1.3f;
  update_catchup_factors();
  EXPECT_EQ(game::car_sim_records[0].catch_up_factor, 1.0f);
  // The lone human's own factor is left untouched, neither reset nor eased toward 1.
  EXPECT_EQ(game::car_sim_records[3].catch_up_factor, 1.3f);
}

} // namespace
} // namespace tvl::cgm
