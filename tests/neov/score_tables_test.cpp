// Fast-time tables and recent times: ranking rules, validation bounds, insertion of a race's
// results, the ring of recent times and the free-game threshold.
#include "neov/score_tables.hpp"

#include "neov/player_table.hpp"
#include "neov/players_file.hpp"
#include "neov/race_result_record.hpp"
#include "neov/recent_times.hpp"
#include "neov/record_globals.hpp"
#include "records_fixture.hpp"

#include <cstring>

namespace tvl::neov {
namespace {

// Runs race results through the score tables and the recent times and checks what they hold
// afterwards. The fixture writes four profiles to a players file and loads it, so a result's phone
// can be matched to a profile index from 0 to 3. Results then land in the race table of track 2,
// or a test fills that table directly to try one qualifying rule at a time. The tables, the shown
// column and the free-game settings are globals, so a test sets those its cases depend on.
constexpr std::uint32_t three_laps = 3u << 16;

class ScoreTablesTest : public test::RecordsTest {
protected:
  void SetUp() override {
    std::vector<PlayerProfile> profiles;
    for (int i = 0; i < 4; ++i)
      profiles.push_back(test::make_profile("P", std::to_string(1000 + i), current_minute_code()));
    test::write_file(players_dir() / "players.rwm", test::players_file(25, profiles));
    load_players_file();
    // Loading the players file must also mark the score tables as loaded; without that the tests
    // have nothing to work on.
    ASSERT_EQ(score_tables_loaded, 1);
  }
  // Ties the result to a profile through its phone. The descriptor holds the laps from bit 16 and
  // the track from bit 4: three laps on track 2 give 0x30020, with the level and practice bits
  // left at 0.
  RaceResultRecord result(int profile, std::int32_t time, std::uint32_t laps = 3) {
    RaceResultRecord r{};
    r.phone = player_table.slots[static_cast<std::size_t>(profile)].phone;
    r.descriptor = (laps << 16) | (2u << 4);
    r.race_time = time;
    return r;
  }
};

TEST_F(ScoreTablesTest, ComparatorsAndValidation) {
  const ScoreEntry slow_short{1u << 16, 50000, 0}; // 50 s per lap
  const ScoreEntry fast_long{3u << 16, 120000, 1}; // 40 s per lap
  // True means the first argument ranks ahead. Race entries compare by time per lap, so the larger
  // total wins here.
  EXPECT_TRUE(compare_race_entries(fast_long, slow_short));
  EXPECT_TRUE(compare_split_entries({0, 100, 0}, {0, 0, 0}));   // empty ranks last
  EXPECT_TRUE(compare_split_entries({0, 100, 1}, {0, 100, 2})); // tie: lower profile first
  EXPECT_TRUE(compare_descending_entries({0, 9, 3}, {0, 8, 0}));

  ScoreTable t{};
  // The race values sit on the limits: 30000 and 3000000 survive, one step beyond either is
  // zeroed. The kind goes into the descriptor's top two bits.
  const std::pair<std::uint32_t, std::int32_t> kept[] = {
      {race_kind, 30000}, {race_kind, 3000000}, {split_kind, 30000}, {split_kind, 0}};
  const std::pair<std::uint32_t, std::int32_t> cleared[] = {
      {race_kind, 29999}, {race_kind, 3000001}, {split_kind, 29999}, {split_kind, 1}};
  for (auto [kind, value] : kept) {
    t[0] = {kind << 30, value, 1};
    validate_score_table(t);
    EXPECT_EQ(t[0].value, value) << kind << " " << value;
  }
  for (auto [kind, value] : cleared) {
    t[0] = {kind << 30, value, 1};
    validate_score_table(t);
    EXPECT_EQ(t[0].value, 0) << kind << " " << value;
  }
  t[0] = {0, 60000, 4}; // profile index beyond the table
  validate_score_table(t);
  EXPECT_EQ(t[0].value, 0);
}

TEST_F(ScoreTablesTest, APlayerKeepsTheBetterTimeAndGuestsOnlyFillTheLatestEntry) {
  const auto& race = score_tables.tracks[2][0].race;
  record_race_scores(result(1, 90000), true);
  record_race_scores(result(2, 80000), true);
  EXPECT_EQ(race[0].profile, 2);
  EXPECT_EQ(race[1].profile, 1);
  EXPECT_EQ(race[0].descriptor >> 30, race_kind);
  // Empties index 100, the slot behind the hundred ranked places, so the value read there below
  // comes from the next result.
  clear_latest_entries();
  record_race_scores(result(2, 85000), true); // worse than the stored 80000
  EXPECT_EQ(race[0].value, 80000);
  EXPECT_EQ(race[100].value, 85000);
  RaceResultRecord guest = result(0, 70000);
  // This phone belongs to no profile. The guest's 70000 would beat the stored 80000, yet it only
  // reaches the latest entry, under profile -1.
  guest.phone = make_phone_key("999");
  record_race_scores(guest, true);
  EXPECT_EQ(race[0].value, 80000);
  EXPECT_EQ(race[100].profile, -1);
  RaceResultRecord practice = result(3, 60000);
  // Bit 3 marks practice and keeps the result out of the ranking, although 60000 would lead it.
  practice.descriptor |= 8;
  record_race_scores(practice, true);
  EXPECT_EQ(race[0].value, 80000);

  // The places behind a removed player move up. Flat index 700 then finds the same first entry:
  // 300 places per track, with race as the second hundred.
  remove_player_scores(2);
  EXPECT_EQ(race[0].profile, 1);
  EXPECT_EQ(score_entry_at(100 * 1 + 300 * 2).value, 90000); // flat index: race table of track 2
}

TEST_F(ScoreTablesTest, AFinishOffersTheOptionsWhenItRanksOrOnlyHarderLevelsFillTheTable) {
  auto& race = score_tables.tracks[2][0].race;
  const auto fill = [&race](std::uint32_t level, std::int32_t time) {
    // Fills the ranked places only and leaves the latest entry at index 100 empty.
    for (std::size_t i = 0; i < 100; ++i) race[i] = {(3u << 16) | (2u << 4) | level, time, 0};
  };
  const struct {
    const char* what;
    std::int32_t column;
    std::uint32_t table_level;
    // 0 leaves the table empty for the case.
    std::int32_t table_time;
    std::int32_t finish;
    std::int32_t level;
    bool offered;
  } cases[] = {
      {"a table with room", 0, 0, 0, 200000, 0, true},
      {"no finish time", 0, 0, 0, 0, 0, false},
      // The table's own rule: a race time it would clear is not offered a place.
      {"under half a minute", 0, 0, 0, 29999, 0, false},
      {"half a minute", 0, 0, 0, 30000, 0, true},
      {"under half a minute, every time there at a harder level", 0, 2, 90000, 29999, 1, false},
      {"no table shown", 2, 0, 0, 200000, 0, false},
      {"faster than the hundredth", 0, 0, 90000, 80000, 0, true},
      {"slower than a full table of its level", 0, 0, 90000, 100000, 0, false},
      {"slower, but every time there at a harder level", 0, 2, 90000, 100000, 1, true},
      {"slower, with times of its own level there", 0, 1, 90000, 100000, 1, false},
  };
  for (const auto& c : cases) {
    race = ScoreTable{};
    if (c.table_time != 0) fill(c.table_level, c.table_time);
    shown_table_column = c.column;
    EXPECT_EQ(qualifies_for_options(2, c.finish, 3, c.level), c.offered) << c.what;
  }
  shown_table_column = 2;
}

TEST_F(ScoreTablesTest, RecentTimesRingAndThreshold) {
  // While the two percentages agree, updating the thresholds keeps the race and win counters; the
  // change to 0 further down restarts them.
  free_game_percentage = 15;
  recent_times_loaded = 1;
  recent_times_percentage = 15;
  // Records 200000 to 209900 in steps of 100, one more than the ring can hold.
  for (int i = 0; i < 100; ++i) record_race_time(1, 0, 200000 + i * 100, 3);
  const std::int32_t* w = recent_times.words[1][0];
  // The ring keeps the latest 99: the first time recorded is the one that dropped out.
  EXPECT_EQ((w[recent_head] - w[recent_tail] + 100) % 100, 99);
  EXPECT_EQ(recent_best_time(1, 0), 200100);
  EXPECT_EQ(recent_time_percentile(1, 0, 0), 200100);

  // Winning 20 % of races at a 15 % target: percentile 15 - 4 x 5 < 0, so the fastest - 1.
  auto* words = recent_times.words[1][0];
  words[recent_races] = 100;
  words[recent_wins] = 20;
  update_free_game_thresholds();
  EXPECT_EQ(words[recent_threshold], 200100 - 1);
  // The fastest time kept still wins although it lies 1 above the threshold; a time 100 slower
  // does not.
  EXPECT_TRUE(free_game_won(1, 0, 200100, 3));
  EXPECT_FALSE(free_game_won(1, 0, 200200, 3));
  // A changed percentage starts the counters afresh.
  free_game_percentage = 0;
  update_free_game_thresholds();
  // The restarted race count begins at 1, not 0.
  EXPECT_EQ(words[recent_races], 1);
  EXPECT_EQ(words[recent_wins], 0);
  EXPECT_FALSE(free_game_won(1, 0, 1000, 3));
  // Saved and read back whole.
  save_teams_file();
  const test::Bytes file = test::read_file(players_dir() / "teams.rwm");
  EXPECT_EQ(file.size(), 6736u);
}

} // namespace
} // namespace tvl::neov
