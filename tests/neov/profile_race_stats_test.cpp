// Profile race statistics: the packed split record, the race-over update (best times, splits,
// linked wins, rank, races, mileage), the statistics shown during a race, the rank grade and the
// colours a profile unlocks.
#include "neov/profile_race_stats.hpp"

#include "game/car_records.hpp"
#include "game/race_state.hpp"
#include "neov/player_table.hpp"
#include "neov/race_finish.hpp"
#include "neov/race_result_record.hpp"
#include "support/save_data_writers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tvl::neov {
namespace {

// Descriptor of a race: track, laps and the linked column.
std::uint32_t descriptor(std::uint32_t track, std::uint32_t laps, bool linked = false) {
  // Track starts at bit 4, the linked flag is bit 15 and laps start at bit 16. Track 2 with 3 laps
  // gives 0x30020, or 0x38020 when linked.
  return track << 4 | laps << 16 | (linked ? 1u << 15 : 0u);
}

class ProfileStatsTest : public ::testing::Test {
protected:
  // The profile table, current profile and track are globals that outlive a test, so each test
  // sets them again before it runs.
  void SetUp() override {
    player_table.slots[0] = test::make_profile("ANN", "5551234567");
    player = &player_table.slots[0];
    current_profile = player;
    game::current_track = 2;
    new_best_time = 0;
    new_best_split = 0;
    // Trip miles of car 0 are added to the shown mileage, so a leftover value would shift it.
    game::car_sim_records[0].trip_miles = 0.0f;
  }
  void TearDown() override {
    current_profile = &player_table.guest;
    set_shown_race_stats({});
  }

  // Splits left at 0 mean the race brings none. The fixed 3 miles are what the mileage check in
  // the race-over test adds.
  RaceResultRecord result(std::uint32_t d, std::int32_t time, std::int32_t first = 0, std::int32_t best = 0) {
    RaceResultRecord r{};
    r.descriptor = d;
    r.race_time = time;
    r.first_split = first;
    r.best_split = best;
    r.race_miles = 3;
    return r;
  }

  PlayerProfile* player = nullptr;
};

TEST(SplitRecord, PacksBothTimesAndClampsTheFirstSplitsOffset) {
  for (const std::int32_t track : {0, 3}) {
    const std::uint32_t word = pack_split_record(52000, 47000, track);
    const SplitTimes t = unpack_split_record(word, track);
    EXPECT_EQ(t.first, 52000) << track;
    EXPECT_EQ(t.best, 47000) << track;
  }
  // 20000 ms over the best plus allowance stores 8191: the first split comes back too small.
  const SplitTimes far = unpack_split_record(pack_split_record(47000 + 4500 + 20000, 47000, 1), 1);
  // 47000 + 4500 + 8191 is 59691, where the unclamped time was 71500.
  EXPECT_EQ(far.first, 47000 + 4500 + 8191);
  EXPECT_EQ(unpack_split_record(0, 0).first, 0);
  // 0x50000 does not fit the low 18 bits. Masking alone would leave 0x10000, a much better time
  // than the real one, so the field must saturate.
  EXPECT_EQ(pack_split_record(0, 0x50000, 1) & 0x3FFFFu, 0x3FFFFu) << "the best split is capped";
}

TEST_F(ProfileStatsTest, RaceOverKeepsBestTimesSplitsAndTheCounts) {
  // Taken before the update, so the check holds whatever mileage the new profile starts with.
  const std::int32_t miles = player->mileage;
  update_profile_race_stats(player, result(descriptor(2, 3), 180000, 61000, 58000), {1, 1, 7});
  EXPECT_EQ(player->best_times[2][0].value, 180000);
  EXPECT_EQ(new_best_time, 1);
  EXPECT_EQ(new_best_split, 1);
  // The record keeps the packed word as a signed value; it goes back to unsigned before its bit
  // fields are read.
  const SplitTimes t = unpack_split_record(static_cast<std::uint32_t>(player->best_splits[2][0].value), 2);
  EXPECT_EQ(t.first, 61000);
  EXPECT_EQ(t.best, 58000);
  EXPECT_EQ(player->last_race[2], descriptor(2, 3));
  EXPECT_EQ(player->races, 1u);
  EXPECT_EQ(player->mileage, miles + 3);
  EXPECT_EQ(shown_race_stats().best_time, 180000);
  EXPECT_EQ(player->ranked_races, 0) << "alone with computer cars: not ranked";

  // A slower 3-lap time stays out; any 5-lap time replaces the 3-lap one.
  update_profile_race_stats(player, result(descriptor(2, 3), 190000), {1, 1, 7});
  EXPECT_EQ(player->best_times[2][0].value, 180000);
  // 400000 ms is slower in total and per lap (80000 against 60000), so the stored time is compared
  // only when the lap counts match.
  update_profile_race_stats(player, result(descriptor(2, 5), 400000), {1, 1, 7});
  EXPECT_EQ(player->best_times[2][0].value, 400000);

  // Only the current profile is updated, and only for a race with laps.
  PlayerProfile other = *player;
  // The copy has the same contents but another address, and current_profile still points at slot
  // 0. Its race count must stay equal to the one it was copied with.
  update_profile_race_stats(&other, result(descriptor(2, 3), 1000), {1, 1, 0});
  EXPECT_EQ(other.races, player->races);
  const std::uint32_t races = player->races;
  update_profile_race_stats(player, result(descriptor(2, 0), 1000), {1, 1, 0});
  EXPECT_EQ(player->races, races);
}

TEST_F(ProfileStatsTest, LinkedRacesCountWinsAndRankPoints) {
  struct Case {
    RaceStanding standing;
    std::int32_t time;
    std::int32_t wins;
    float rank;
    std::int32_t ranked;
  };
  const Case cases[] = {
      {{1, 2, 0}, 100000, 1, 1.0f, 1},  // first of two humans: a win and a whole point
      {{2, 2, 2}, 100000, 0, 0.75f, 1}, // second of four cars
      {{2, 2, 0}, 0, 0, 0.0f, 1},       // no finish time: counted, no points
  };
  for (const Case& c : cases) {
    // Assigning into the slot resets the counts for each case while player and current_profile
    // stay valid, since the address does not change.
    player_table.slots[0] = test::make_profile("ANN", "5551234567");
    update_profile_race_stats(player, result(descriptor(2, 3, true), c.time), c.standing);
    EXPECT_EQ(player->linked_wins[2], c.wins) << c.standing.place;
    EXPECT_FLOAT_EQ(player->rank_score, c.rank) << c.standing.place;
    EXPECT_EQ(player->ranked_races, c.ranked) << c.standing.place;
    EXPECT_EQ(player->races, 1u);
  }
  // A negative rank score starts again from zero.
  player->rank_score = -3.0f;
  // Both fields restart together: clearing the score alone would leave 10 ranked races to share
  // one point.
  player->ranked_races = 9;
  update_profile_race_stats(player, result(descriptor(2, 3, true), 1000), {1, 2, 0});
  EXPECT_FLOAT_EQ(player->rank_score, 1.0f);
  EXPECT_EQ(player->ranked_races, 1);
}

TEST_F(ProfileStatsTest, ShownStatisticsComeFromTheTracksColumnOrAreZeroForTheGuest) {
  player->best_times[2][0] = {descriptor(2, 3), 123456};
  player->best_splits[2][0] = {descriptor(2, 3), 777};
  // Above the 16-bit maximum: the shown count stops at 65535, where cutting off the high bits
  // would show 4464.
  player->linked_wins[2] = 70000;
  player->mileage = 400;
  // 400 + 2.6 is 402.6, and the fraction is dropped: rounding would show 403.
  game::car_sim_records[0].trip_miles = 2.6f;
  load_profile_track_stats();
  const ShownRaceStats s = shown_race_stats();
  EXPECT_EQ(s.best_time, 123456);
  EXPECT_EQ(s.best_split_record, 777);
  EXPECT_EQ(s.linked_wins, 65535);
  EXPECT_EQ(s.mileage, 402);

  // Trip miles are still 2.6 here, so a mileage of 0 shows that the guest does not get the current
  // trip either.
  current_profile = &player_table.guest;
  load_profile_track_stats();
  EXPECT_EQ(shown_race_stats().best_time, 0);
  EXPECT_EQ(shown_race_stats().mileage, 0);
}

TEST(LetterGrade, GradesByShareOfTheCount) {
  // With a count of 4 the shares are 0.925, 0.75, 0.5, 0.25 and 0. Grades without a sign are
  // padded with a space to two characters.
  const std::pair<float, std::string> cases[] = {
      {3.7f, "A+"}, {3.0f, "A-"}, {2.0f, "B "}, {1.0f, "C "}, {0.0f, "C-"}};
  for (const auto& [value, grade] : cases)
    EXPECT_EQ(std::string(letter_grade(4, value).data()), grade) << value;
  // A count of zero has no share to grade, so the result is a placeholder instead of a division by
  // zero.
  EXPECT_EQ(std::string(letter_grade(0, 5.0f).data()), "__");
}

TEST_F(ProfileStatsTest, ColoursFollowTheProfilesTimesRacesItemsWinsAndMiles) {
  // Nobody's profile: the base colours.
  const std::uint16_t base[12] = {6, 4, 4, 5, 4, 4, 1, 2, 2, 2, 1, 0};
  for (std::int32_t car = 0; car < 12; ++car) EXPECT_EQ(profile_unlock_level(false, car), base[car]) << car;

  player->best_times[2][0] = {descriptor(2, 3), 3 * 64000}; // 64 s a lap on track 2: below a0
  // Packed for track 2, the track it is stored under, because packing and unpacking both depend on
  // the track.
  player->best_splits[2][0] = {descriptor(2, 3),
                               static_cast<std::int32_t>(pack_split_record(66000, 65000, 2))};
  player->races = 100;
  player->linked_wins[2] = 20;
  player->mileage = 2049;
  // Cars 0, 4 and 11 stay at their base level even with this record; the others rise.
  const std::uint16_t unlocked[12] = {6, 7, 5, 7, 4, 6, 6, 4, 4, 4, 2, 0};
  for (std::int32_t car = 0; car < 12; ++car) {
    EXPECT_EQ(profile_unlock_level(true, car), unlocked[car]) << car;
    EXPECT_LE(unlocked[car], car_colour_limits[static_cast<std::size_t>(car)]);
  }
  // The profile is unchanged, yet car 1 falls from 7 to its base of 4, so its level depends on the
  // current track.
  game::current_track = 7;
  EXPECT_EQ(profile_unlock_level(true, 1), 4) << "track 7 has no thresholds";
}

TEST(SelectItemSprite, PicturesPerCarAndColour) {
  EXPECT_EQ(select_item_sprite(0, 0), 94);
  EXPECT_EQ(select_item_sprite(4, 7), 132);
  // Car 0 has six colours, numbered 0 to 5, so 6 is the first one without a picture. Car 11 has
  // none at all, and 12 is past the last car.
  EXPECT_EQ(select_item_sprite(0, 6), no_car_sprite);
  EXPECT_EQ(select_item_sprite(11, 0), no_car_sprite);
  EXPECT_EQ(select_item_sprite(12, 0), no_car_sprite);
}

} // namespace
} // namespace tvl::neov
