// Player profiles and the players, scores and teams files: the checksum, sign-in lookups,
// eviction, found items, loading, repair and writing, and what the store commits being read
// by the game on a later start.
#include "core/player_notices.hpp"
#include "core/save_data_folder.hpp"
#include "neov/player_table.hpp"

#include "game/record_checksum.hpp"
#include "neov/link_slots.hpp"
#include "neov/players_file.hpp"
#include "neov/recent_times.hpp"
#include "neov/save_data_store.hpp"
#include "records_fixture.hpp"
#include "support/bad_copy_names.hpp"
#include "support/log_capture.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tvl::neov {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

TEST(RecordChecksum, KnownValues) {
  const Bytes zeros(508, 0);
  EXPECT_EQ(game::record_checksum("abc", 3), 0x0807060504606060ull);
  EXPECT_EQ(game::record_checksum(zeros.data(), zeros.size()), 0x0807060504030201ull);
  EXPECT_EQ(game::record_checksum(zeros.data(), 0), 0u);
  EXPECT_EQ(game::record_checksum(nullptr, 5), 0u);
}

TEST(MinuteCode, CodesAndTheirCalendarTime) {
  std::tm t{};
  t.tm_year = 99;
  t.tm_mday = 1;
  EXPECT_EQ(day_code(t), 1);
  EXPECT_EQ(minute_code(t), 1440u);
  t.tm_year = 126;
  t.tm_mon = 0;
  t.tm_mday = 31;
  t.tm_hour = 13;
  t.tm_min = 7;
  // 31 January 2026 13:07, taken back through the 31-day months.
  const auto back = minute_code_to_time(minute_code(t));
  EXPECT_EQ(back.time_since_epoch().count(), 1769864820);
  t.tm_year = 80; // years before 1999 count as 1999
  t.tm_mon = 0;
  t.tm_mday = 1;
  EXPECT_EQ(day_code(t), 1);
}

TEST(PlayerProfile, FoundItemsCountCompletedSets) {
  PlayerProfile p{};
  for (int i = 0; i < 99; ++i) PlayerProfile::mark_track_item(&p, 3, i);
  EXPECT_EQ(PlayerProfile::count_track_items(&p, 3), 99);
  PlayerProfile::mark_track_item(&p, 3, 99);
  EXPECT_EQ(PlayerProfile::count_track_items(&p, 3), 100);
  EXPECT_FALSE(PlayerProfile::track_item_found(&p, 3, 0)); // the set was cleared and counted
  PlayerProfile::mark_track_item(&p, 3, 5);
  EXPECT_EQ(PlayerProfile::count_track_items(&p, 3), 101);
  p.found_items[3][12] = 0xF0;
  for (int i = 0; i < 100; ++i) PlayerProfile::mark_track_item(&p, 3, i);
  EXPECT_EQ(PlayerProfile::count_track_items(&p, 3), 1600); // 15 sets, and a full set stays full
  PlayerProfile::mark_track_item(nullptr, 0, 0);
  PlayerProfile::mark_track_item(&p, 8, 0);
  PlayerProfile::mark_track_item(&p, 0, 100);
  EXPECT_EQ(PlayerProfile::count_track_items(nullptr, 0), 0);
  EXPECT_EQ(PlayerProfile::count_track_items(&p, 0), 0);
}

class PlayerTableTest : public test::RecordsTest {
protected:
  // A players file of these profiles, loaded as the game's table.
  void load(const std::vector<PlayerProfile>& profiles) {
    test::write_file(players_dir() / "players.rwm", test::players_file(25, profiles));
    load_players_file();
    ASSERT_EQ(player_table.count, static_cast<std::int32_t>(profiles.size()));
  }
};

TEST_F(PlayerTableTest, LoginLookups) {
  load({test::make_profile("ANN", "5551234567"), test::make_profile("BOB", "4441234567"),
        test::make_profile("CAT", "1234567"), test::make_profile("DAN", "5559876543")});
  struct Case {
    const char* key;
    const char* name; // nullptr: nobody
    SignInMethod method;
  };
  const Case cases[] = {
      {"7", nullptr, SignInMethod::None},           // nobody remembered yet: nobody signs in
      {"1234567", "CAT", SignInMethod::ExactPhone}, // exact match wins over being two endings
      {"9876543", "DAN", SignInMethod::UniqueSuffix},
      {"6543", "DAN", SignInMethod::UniqueSuffix},
      {"4567", nullptr, SignInMethod::None}, // three profiles end this way
      {"543", nullptr, SignInMethod::None},  // under four characters
      {"", nullptr, SignInMethod::None},
  };
  for (const Case& c : cases) {
    current_sign_in_method = SignInMethod::None;
    PlayerProfile* p = sign_in_player(make_phone_key(c.key));
    if (c.name == nullptr) {
      EXPECT_EQ(p, nullptr) << c.key;
    } else {
      ASSERT_NE(p, nullptr) << c.key;
      EXPECT_EQ(p->name_text(), c.name);
      EXPECT_EQ(std::memcmp(shown_player_name(), c.name, std::strlen(c.name) + 1), 0);
    }
    EXPECT_EQ(sign_in_method(), c.method) << c.key;
  }
  // The last one signed in answers "7"; the settings remember its number, not the typed "6543".
  EXPECT_EQ(config.neov_gameplay.last_pin(), "5559876543");
  EXPECT_EQ(sign_in_player(make_phone_key("7"))->name_text(), "DAN");
  EXPECT_EQ(sign_in_method(), SignInMethod::Remembered);
  delete_player_profile(3);
  EXPECT_EQ(remembered_profile, nullptr);
  EXPECT_FALSE(is_player_signed_in());
  EXPECT_EQ(sign_in_player(make_phone_key("7")), nullptr);
  EXPECT_EQ(player_index_of(&player_table.guest), -1);
  EXPECT_EQ(player_profile_at(4), &player_table.guest);
}

TEST_F(PlayerTableTest, TheRememberedPlayerIsFoundAgainOnTheNextStart) {
  load({test::make_profile("ANN", "5551234567"), test::make_profile("BOB", "4441234567")});
  sign_in_player(make_phone_key("4441234567"));
  config.save();
  test::forget_loaded_records();
  Config next(dir / "tarnvale.toml", true);
  EXPECT_TRUE(next.neov_gameplay.last_pin().empty()); // only the hash is in the file
  load_players_file();
  ASSERT_NE(remembered_profile, nullptr);
  EXPECT_EQ(remembered_profile->name_text(), "BOB");
}

TEST_F(PlayerTableTest, TheFullTableEvictsTheLeastUsedProfileButNeverTheCurrentOrRemembered) {
  std::vector<PlayerProfile> profiles;
  for (int i = 0; i < 1024; ++i)
    profiles.push_back(test::make_profile("P", std::to_string(1000000 + i), 100000 + i, 10));
  profiles[7].last_used = 10; // least used, least driven
  profiles[7].update_checksum();
  profiles[9].last_used = 5; // even less, but signed in
  profiles[9].update_checksum();
  load(profiles);
  sign_in_player(player_table.slots[9].phone);
  score_tables.tracks[0][0].race[0] = {0x00030000, 60000, 7};
  ASSERT_EQ(choose_profile_to_evict(), 7);
  PlayerProfile* created = create_player_profile();
  EXPECT_EQ(created, &player_table.slots[7]);
  EXPECT_EQ(player_table.count, 1024);
  EXPECT_EQ(score_tables.tracks[0][0].race[0].value, 0);
  EXPECT_EQ(sign_in_method(), SignInMethod::NewProfile);
  EXPECT_EQ(created->last_race[5], new_profile_last_race);
}

TEST_F(PlayerTableTest, FilesWriteBackByteIdenticalAndAMissingFileIsRebuilt) {
  // First start: nothing there, so an empty table and empty files.
  load_players_file();
  EXPECT_EQ(player_table.count, 0);
  const Bytes empty = test::read_file(players_dir() / "players.rwm");
  EXPECT_EQ(empty, Bytes({25, 0, 0, 0, 0}));
  EXPECT_EQ(test::read_file(players_dir() / "scores.rwm").size(), 59397u);

  PlayerProfile* p = create_player_profile();
  std::memcpy(p->name.data(), "ABCDEFGHIJKLMNOP", 13); // longer than 12: cut by the writer
  std::memcpy(p->phone.data(), "55512345678", 11);
  p->mileage = 1234;
  sign_out_player(); // saves the changed profile
  const Bytes saved = test::read_file(players_dir() / "players.rwm");
  ASSERT_EQ(saved.size(), 5u + 516u);
  test::forget_loaded_records();
  load_players_file();
  ASSERT_EQ(player_table.count, 1);
  EXPECT_EQ(player_table.slots[0].name_text(), "ABCDEFGHIJKL");
  EXPECT_EQ(player_table.slots[0].phone_text(), "5551234567");
  save_players_file();
  EXPECT_EQ(test::read_file(players_dir() / "players.rwm"), saved);
}

TEST_F(PlayerTableTest, DamagedAndForeignPlayersFilesAreKeptAsideBeforeRepair) {
  tvl::test::LogCapture log;
  const fs::path path = players_dir() / "players.rwm";
  // A count beyond the table and a file shorter than it claims: 1024 slots, the missing ones
  // deleted, and the file as it was kept aside.
  const Bytes short_file = test::players_file(25, {test::make_profile("ANN", "1111")}, 5000);
  test::write_file(path, short_file);
  load_players_file();
  EXPECT_EQ(player_table.count, 1024);
  EXPECT_EQ(player_table.slots[0].name_text(), "ANN");
  EXPECT_EQ(player_table.slots[1].last_used, deleted_profile_stamp);
  EXPECT_EQ(test::read_file(path.string() + ".bad"), short_file);
  EXPECT_NE(log.text().find("1023 damaged profiles"), std::string::npos);

  // Unknown version and negative count: kept aside, each beside the copies kept before, then an
  // empty table.
  int copy = 0;
  for (const Bytes& bad : {test::players_file(26, {test::make_profile("X", "1")}),
                           test::players_file(25, {test::make_profile("X", "1")}, -3), Bytes{25, 1}}) {
    test::forget_loaded_records();
    test::write_file(path, bad);
    load_players_file();
    EXPECT_EQ(player_table.count, 0);
    EXPECT_EQ(test::read_file(players_dir() / ("players.rwm." + std::to_string(++copy) + ".bad")), bad);
    EXPECT_EQ(test::read_file(path), Bytes({25, 0, 0, 0, 0}));
  }
  EXPECT_EQ(test::read_file(path.string() + ".bad"), short_file);

  // Version 24: converted on reading, the file rewritten only at the next save.
  test::forget_loaded_records();
  const Bytes v24 = test::players_file(24, {test::make_profile("OLD", "2222")});
  test::write_file(path, v24);
  load_players_file();
  ASSERT_EQ(player_table.count, 1);
  EXPECT_FALSE(player_table.slots[0].is_modified());
  EXPECT_EQ(test::read_file(path), v24);
}

TEST_F(PlayerTableTest, OlderScoresFileClearsBestTimesAndAnOlderTeamsFileReadsAsDefaults) {
  PlayerProfile ann = test::make_profile("ANN", "1111");
  ann.best_times[2][0] = {0x00030020, 99000};
  ann.update_checksum();
  Bytes scores = test::scores_file(ScoreTables{});
  scores[0] = 30;
  test::write_file(players_dir() / "scores.rwm", scores);
  load({ann});
  EXPECT_EQ(player_table.slots[0].best_times[2][0].value, 0);
  EXPECT_EQ(test::read_file(players_dir() / "scores.rwm")[0], 31);
  PlayerProfile back{};
  std::memcpy(&back, test::read_file(players_dir() / "players.rwm").data() + 5, sizeof back);
  EXPECT_EQ(back.best_times[2][0].value, 0);

  RecentTimesTable table{};
  table.words[1][0][recent_threshold] = 5;
  Bytes teams = test::teams_file(table, 15);
  teams[0] = 3;
  test::write_file(players_dir() / "teams.rwm", teams);
  load_teams_file();
  EXPECT_EQ(recent_times.words[1][0][recent_threshold], default_free_game_times[1]);
  EXPECT_EQ(free_game_ghost_time(1, 0, 3), default_free_game_times[1]);
}

// A scores file of another version clears every best time and writes the players file at once:
// a damaged profile beside it (garbage in version 25, a record failing its own checksum in version
// 24) is kept aside with the file first and deleted, never written back as a sound profile.
TEST_F(PlayerTableTest, ADamagedProfileIsKeptAsideBeforeAnOlderScoresFileRewritesThePlayersFile) {
  const fs::path path = players_dir() / "players.rwm";
  Bytes older_scores = test::scores_file(ScoreTables{});
  older_scores[0] = 30;
  for (const std::uint8_t version : {25, 24}) {
    SCOPED_TRACE(version);
    fs::remove_all(players_dir());
    Bytes bad =
        test::players_file(version, {test::make_profile("ANN", "1111"), test::make_profile("BOB", "2222")});
    const std::size_t record = version == 24 ? v24_profile_size : sizeof(PlayerProfile);
    std::fill(bad.begin() + 5 + static_cast<std::ptrdiff_t>(record), bad.end(), std::uint8_t{0xA5});
    test::write_file(path, bad);
    test::write_file(players_dir() / "scores.rwm", older_scores);
    test::forget_loaded_records();
    take_player_notices();
    load_players_file();
    const std::vector<PlayerNotice> told = take_player_notices();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[0].text.find("\"" + path.string() +
                                "\" holds 1 damaged profile, which is left out; the "
                                "file as it was is kept as players.rwm.bad"),
              std::string::npos)
        << told[0].text;
    EXPECT_EQ(test::read_file(path.string() + ".bad"), bad);
    ASSERT_EQ(player_table.count, 2);
    EXPECT_EQ(player_table.slots[0].name_text(), "ANN");
    EXPECT_EQ(player_table.slots[1].last_used, deleted_profile_stamp);
    const PlayerProfile deleted = test::deleted_profile();
    const Bytes written = test::read_file(path);
    ASSERT_EQ(written.size(), 5 + 2 * sizeof(PlayerProfile));
    EXPECT_EQ(written[0], 25);
    EXPECT_EQ(std::memcmp(written.data() + 5 + sizeof(PlayerProfile), &deleted, sizeof deleted), 0);
    // Both files are sound now: the next start has nothing to tell.
    test::forget_loaded_records();
    load_players_file();
    EXPECT_TRUE(take_player_notices().empty());
  }
}

// A damaged scores or teams file, or a players file with damaged profiles, is named to the player
// with its folder and kept as its .bad copy before the next save writes the repaired table over
// it.
TEST_F(PlayerTableTest, DamagedSaveFilesAreNamedAndKeptAsideBeforeTheNextSave) {
  Bytes scores = test::scores_file(ScoreTables{});
  Bytes bad_sum = scores;
  bad_sum[20] ^= 0xFF;
  const Bytes teams = test::teams_file(RecentTimesTable{}, 15);
  Bytes bad_teams = teams;
  bad_teams[40] ^= 0xFF;
  Bytes bad_profile =
      test::players_file(25, {test::make_profile("ANN", "1111"), test::make_profile("BOB", "2222")});
  bad_profile[5 + sizeof(PlayerProfile) + 40] ^= 0xFF; // inside BOB's record
  struct Case {
    const char* file;
    Bytes bytes;
    const char* told;
  };
  const Case cases[] = {
      {"scores.rwm", Bytes(scores.begin(), scores.end() - 1), "is damaged; the fast-time tables start empty"},
      {"scores.rwm", bad_sum, "is damaged; the fast-time tables start empty"},
      {"teams.rwm", Bytes(teams.begin(), teams.end() - 4), "is damaged or of another version"},
      {"teams.rwm", bad_teams, "is damaged or of another version"},
      {"players.rwm", bad_profile, "holds 1 damaged profile, which is left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    const fs::path path = players_dir() / c.file;
    test::forget_loaded_records();
    test::write_file(players_dir() / "players.rwm",
                     test::players_file(25, {test::make_profile("ANN", "1111")}));
    fs::remove(path.string() + ".bad");
    test::write_file(path, c.bytes);
    take_player_notices();
    tvl::test::LogCapture log;
    load_players_file();
    load_teams_file();
    const std::vector<PlayerNotice> told = take_player_notices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].text.find("\"" + path.string() + "\" " + c.told), std::string::npos) << told[0].text;
    EXPECT_NE(told[0].text.find("kept as " + std::string(c.file) + ".bad"), std::string::npos)
        << told[0].text;
    EXPECT_NE(log.text().find(told[0].text), std::string::npos) << log.text();
    save_players_file();
    save_teams_file();
    EXPECT_EQ(test::read_file(path.string() + ".bad"), c.bytes);
  }
  // Another damaged file is kept beside the copy kept before, which stays.
  const fs::path teams_path = players_dir() / "teams.rwm";
  test::forget_loaded_records();
  test::write_file(teams_path, Bytes(teams.begin(), teams.end() - 4));
  take_player_notices();
  load_players_file();
  load_teams_file();
  const std::vector<PlayerNotice> told = take_player_notices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].text.find("kept as teams.rwm.1.bad"), std::string::npos) << told[0].text;
  EXPECT_EQ(test::read_file(teams_path.string() + ".bad"), bad_teams);
  EXPECT_EQ(test::read_file(players_dir() / "teams.rwm.1.bad"), Bytes(teams.begin(), teams.end() - 4));
  save_players_file();
  save_teams_file();
  // A sound set of files has nothing to tell.
  test::forget_loaded_records();
  load_players_file();
  load_teams_file();
  EXPECT_TRUE(take_player_notices().empty());
}

// A damaged scores or teams file, or a players file with a damaged profile, is kept aside once and
// repaired on disk when it is: start after start without a race in between finds it sound and
// keeps no second copy; the same damage put back is told with the copy kept before, and not copied
// again.
TEST_F(PlayerTableTest, ADamagedPlayersScoresOrTeamsFileIsKeptOnceAndRepairedAtOnce) {
  Bytes bad_scores = test::scores_file(ScoreTables{});
  bad_scores[20] ^= 0xFF;
  Bytes bad_teams = test::teams_file(RecentTimesTable{}, 15);
  bad_teams[40] ^= 0xFF;
  Bytes bad_players =
      test::players_file(25, {test::make_profile("ANN", "1111"), test::make_profile("BOB", "2222")});
  bad_players[5 + sizeof(PlayerProfile) + 40] ^= 0xFF;
  const std::pair<std::string, Bytes> cases[] = {
      {"scores.rwm", bad_scores}, {"teams.rwm", bad_teams}, {"players.rwm", bad_players}};
  for (const auto& [file, bad] : cases) {
    SCOPED_TRACE(file);
    const fs::path path = players_dir() / file;
    const auto start = [&] {
      test::forget_loaded_records();
      load_players_file();
      load_teams_file();
      return take_player_notices();
    };
    test::write_file(players_dir() / "players.rwm",
                     test::players_file(25, {test::make_profile("ANN", "1111")}));
    test::write_file(path, bad);
    take_player_notices();
    std::size_t told = 0;
    for (int run = 0; run < 4; ++run) told += start().size();
    EXPECT_EQ(told, 1u);
    EXPECT_EQ(test::read_file(path.string() + ".bad"), bad);
    EXPECT_FALSE(fs::exists(players_dir() / (file + ".1.bad")));
    EXPECT_NE(test::read_file(path), bad);

    test::write_file(path, bad);
    const std::vector<PlayerNotice> again = start();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0].text.find("kept as " + file + ".bad"), std::string::npos) << again[0].text;
    EXPECT_FALSE(fs::exists(players_dir() / (file + ".1.bad")));
  }
}

// With every name for a copy taken, a damaged players, scores or teams file is told as left as it
// is, and no save of this run writes over it.
TEST_F(PlayerTableTest, ADamagedFileThatCannotBeKeptAsideIsLeftAsItIs) {
  Bytes bad_scores = test::scores_file(ScoreTables{});
  bad_scores[20] ^= 0xFF;
  Bytes bad_teams = test::teams_file(RecentTimesTable{}, 15);
  bad_teams[40] ^= 0xFF;
  Bytes bad_players =
      test::players_file(25, {test::make_profile("ANN", "1111"), test::make_profile("BOB", "2222")});
  bad_players[5 + sizeof(PlayerProfile) + 40] ^= 0xFF;
  const Bytes players = test::players_file(25, {test::make_profile("ANN", "1111")});
  struct Case {
    std::string file;
    Bytes bytes;
    const char* unsaved;
  };
  const Case cases[] = {{"scores.rwm", bad_scores, "the fast times are not saved in this run"},
                        {"teams.rwm", bad_teams, "the recent race times are not saved in this run"},
                        {"players.rwm", bad_players, "profiles are not saved in this run"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = players_dir() / c.file;
    fs::remove_all(players_dir());
    test::write_file(players_dir() / "players.rwm", players);
    test::write_file(path, c.bytes);
    tvl::test::take_every_bad_copy_name(path.string() + ".bad");
    take_player_notices();
    test::forget_loaded_records();
    load_players_file();
    load_teams_file();
    const std::vector<PlayerNotice> told = take_player_notices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].text.find(std::string("could not be kept aside, as every name for a copy beside it is "
                                            "taken, so it is left as it is and ") +
                                c.unsaved),
              std::string::npos)
        << told[0].text;
    // A race's records and a changed profile are saved.
    record_race_time(1, 0, 200000, 3);
    player_table.slots[0].mileage += 10;
    save_players_file();
    EXPECT_EQ(test::read_file(path), c.bytes);
  }
}

TEST_F(PlayerTableTest, ImportedSaveDataIsWhatTheGameReadsOnItsNextStart) {
  ScoreTables tables{};
  tables.tracks[4][0].race[0] = {0x00030040, 200000, 1};
  load_players_file(); // the game ran earlier in this run, before the import
  ASSERT_EQ(player_table.count, 0);
  SaveDataStore store(&folder);
  store.import_from_drive(
      {{"PLAYERS/players.rwm",
        test::players_file(25, {test::make_profile("ANN", "1111"), test::make_profile("BOB", "2222")})},
       {"PLAYERS/scores.rwm", test::scores_file(tables)}});
  store.commit();
  load_players_file();
  ASSERT_EQ(player_table.count, 2);
  EXPECT_EQ(player_table.slots[1].name_text(), "BOB");
  EXPECT_EQ(score_tables.tracks[4][0].race[0].profile, 1);
  EXPECT_EQ(find_player_for_login(make_phone_key("2222")), &player_table.slots[1]);
}

} // namespace
} // namespace tvl::neov
