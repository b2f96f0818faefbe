// The newer game's car choices: the computer cars' models and liveries, the texture sets a race
// loads and the engine sound kinds.
#include "neov/car_models.hpp"

#include "core/settings_records.hpp"
#include "game/race_state.hpp"
#include "neov/car_ticks.hpp"
#include "neov/record_globals.hpp"
#include "neov/profile_race_stats.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_seams.hpp"
#include "race_fixture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace tvl::neov {
namespace {

class CarModelsTest : public tvl::test::RaceTest {
protected:
  void SetUp() override {
    tvl::test::RaceTest::SetUp();
    game::chosen_car = 2;
    chosen_livery = 1;
    game::demo_race = 0;
    assign_solo_race_slots(7);
  }

  std::array<std::int8_t, 16> seeded(std::uint8_t tie_break) {
    link_finish[0].tie_break = tie_break;
    seed_car_choices(settings_);
    return car_choices;
  }

  GameplaySettings settings_;
};

// Linked cabinets seed from the same human's tie-break byte and so agree on every computer car;
// each computer car drives a model and livery no other car has, among the first six models and
// the liveries a guest has unlocked.
TEST_F(CarModelsTest, ComputerCarsTakeFreeUnlockedLiveriesAlikeOnEveryCabinet) {
  const auto first = seeded(7);
  EXPECT_EQ(seeded(7), first);
  EXPECT_EQ(car_model_of(0), 2);
  EXPECT_EQ(car_colour_of(0), 1);
  std::set<std::pair<int, int>> cells{{2, 1}};
  for (std::size_t c = 1; c < 8; ++c) {
    const std::int32_t model = car_model_of(c);
    const std::int32_t livery = car_colour_of(c);
    ASSERT_GE(model, 0) << c;
    EXPECT_LT(model, 6) << c;
    EXPECT_LT(livery, unlocked_livery_count(model)) << c;
    EXPECT_TRUE(cells.insert({model, livery}).second) << "car " << c << " shares its livery";
  }
  // A tie-break byte of 0 draws as 1 does.
  EXPECT_EQ(seeded(0), seeded(1));
}

// The signed-in player's unlocks open liveries to the computer cars that a guest's race never
// shows; no computer car drives a livery its model has not unlocked.
TEST_F(CarModelsTest, ComputerCarsDriveTheLiveriesTheSignedInPlayerHasUnlocked) {
  settings_.drone_car_liveries_from_profile = 1;
  const auto unlocked_only_by_mileage = [this] {
    bool seen = false;
    for (std::uint8_t tie = 1; tie <= 40; ++tie) {
      seeded(tie);
      for (std::size_t c = 1; c < 8; ++c) {
        const std::int32_t model = car_model_of(c);
        const std::int32_t livery = car_colour_of(c);
        EXPECT_LT(livery, profile_unlock_level(true, model)) << "model " << model;
        // Model 6's liveries past the first open with mileage.
        seen = seen || (model == 6 && livery >= 1);
      }
    }
    return seen;
  };
  EXPECT_FALSE(unlocked_only_by_mileage()) << "a guest";
  player_table.slots[0] = PlayerProfile{};
  player_table.slots[0].mileage = 10000;
  current_profile = &player_table.slots[0];
  EXPECT_TRUE(unlocked_only_by_mileage()) << "a player with 10000 miles";
  current_profile = &player_table.guest;
}

// Every car of the race gets a set; the same model and livery share one set.
TEST_F(CarModelsTest, TextureSetsAreListedOncePerModelAndLivery) {
  seeded(3);
  const std::vector<std::string> sets = list_car_texture_sets();
  EXPECT_EQ(sets.size(), 8u);
  EXPECT_EQ(car_texture_set_name[0], "CARS/CAR3/COL2");
  EXPECT_EQ(find_texture_set(sets, 2, 1), 0);
  EXPECT_EQ(find_texture_set(sets, 11, 7), -1);
  // Two cars of one model and livery load it once.
  car_choices[3] = car_choices[2];
  car_choices[8 + 3] = car_choices[8 + 2];
  EXPECT_EQ(list_car_texture_sets().size(), 7u);
  EXPECT_EQ(car_texture_set_name[3], car_texture_set_name[2]);
}

TEST_F(CarModelsTest, EngineSoundKindsFollowTheModelAndWhetherTheCarIsThePlayers) {
  struct Case {
    std::size_t car;
    std::int8_t model;
    std::int32_t kind;
  };
  for (const Case& k : {Case{0, 0, 2}, Case{0, 4, 6}, Case{0, 10, 8}, Case{3, 2, 11}, Case{5, 6, 10}}) {
    car_choices[k.car] = k.model;
    EXPECT_EQ(engine_sound_kind(k.car), k.kind) << k.car << " " << int(k.model);
  }
}

TEST_F(CarModelsTest, FolderNamesCountTracksFromOne) {
  EXPECT_EQ(track_folder_path(3), "TRACKS/TRACK3");
  EXPECT_EQ(reflect_asset_group_name(1), "REFLECT1");
}

} // namespace
} // namespace tvl::neov
