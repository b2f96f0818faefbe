// The save-data store: import from a drive's files, keep choices, remapped fast times, commit
// into the save folder, and drive files that are damaged or hostile.
#include "neov/save_data_store.hpp"

#include "core/app_globals.hpp"
#include "neov/save_file.hpp"

#include "core/config.hpp"
#include "core/save_data_folder.hpp"
#include "game/record_checksum.hpp"
#include "support/save_data_writers.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <fstream>

namespace tvl::neov {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class SaveDataStoreTest : public ::testing::Test {
protected:
  SaveDataStoreTest() : config(dir / "tarnvale.toml", true), folder(config), store(&folder) {}

  fs::path players_path() const { return dir / "neovis" / "PLAYERS" / "players.rwm"; }
  fs::path scores_path() const { return dir / "neovis" / "PLAYERS" / "scores.rwm"; }

  tvl::test::TempDir dir;
  Config config;
  SaveDataFolder folder;
  SaveDataStore store;
};

TEST_F(SaveDataStoreTest, DeletedProfilesAreDroppedAndTheCommitPadsTo1024Records) {
  const PlayerProfile ann = test::make_profile("ANN", "5550001111", 2000, 120, 4);
  const PlayerProfile bob = test::make_profile("BOB", "5550002222", 3000, 7, 1);
  store.import_from_drive(
      {{"PLAYERS/players.rwm", test::players_file(25, {ann, test::deleted_profile(), bob})}});
  ASSERT_EQ(store.players.size(), 2u);
  EXPECT_EQ(store.players.kept_count, 2);
  EXPECT_TRUE(store.players.is_kept(ann.phone));
  EXPECT_FALSE(store.players.is_kept(make_phone_key("123")));

  store.commit();
  const Bytes file = read_file(players_path());
  ASSERT_EQ(file.size(), 528389u);
  EXPECT_EQ(file[0], 25);
  std::int32_t count = 0;
  std::memcpy(&count, file.data() + 1, 4);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::memcmp(file.data() + 5, &ann, 516), 0);
  EXPECT_EQ(std::memcmp(file.data() + 5 + 516, &bob, 516), 0);
  std::uint64_t zero_sum = 0;
  std::memcpy(&zero_sum, file.data() + 5 + 2 * 516, 8);
  EXPECT_EQ(zero_sum, 0x0807060504030201ull);
  EXPECT_TRUE(store.players.empty()); // a commit clears the store
}

TEST_F(SaveDataStoreTest, DroppedProfileLeavesTheFastTimesAndTheOtherIsRenumbered) {
  ScoreTables tables{};
  tables.tracks[2][0].race[0] = {0x00030020, 100000, 0}; // first profile
  tables.tracks[2][0].race[1] = {0x00030020, 110000, 1}; // second profile
  tables.tracks[2][0].race[100] = {0x00030020, 120000, -1};
  tables.mileage[0] = {0x80000000, 50, 5000}; // index outside every table
  const PlayerProfile ann = test::make_profile("ANN", "5550001111");
  const PlayerProfile bob = test::make_profile("BOB", "5550002222");
  store.import_from_drive({{"PLAYERS/players.rwm", test::players_file(25, {ann, bob})},
                           {"PLAYERS/scores.rwm", test::scores_file(tables)}});
  store.players.set_kept(ann.phone, false);
  EXPECT_EQ(store.players.kept_count, 1);
  store.commit();

  const Bytes file = read_file(scores_path());
  ASSERT_EQ(file.size(), 59397u);
  ScoreTables back{};
  std::memcpy(&back, file.data() + 1, sizeof back);
  std::uint64_t sum = 0;
  std::memcpy(&sum, file.data() + 1 + sizeof back, 8);
  EXPECT_EQ(sum, game::record_checksum(&back, sizeof back));
  EXPECT_EQ(back.tracks[2][0].race[0].profile, -1); // dropped: cleared by the game's validation
  EXPECT_EQ(back.tracks[2][0].race[1].profile, 0);  // kept: now the first profile
  EXPECT_EQ(back.tracks[2][0].race[100].profile, -1);
  EXPECT_EQ(back.tracks[2][0].race[100].value, 120000);
  EXPECT_EQ(back.mileage[0].profile, -1);
  EXPECT_EQ(back.mileage[0].value, 0);
}

TEST_F(SaveDataStoreTest, RetainChoicesAndFactoryReset) {
  ScoreTables tables{};
  tables.tracks[0][1].split[0] = {0x40000000, 40000, 0};
  const FileContentsMap drive = {
      {"PLAYERS/players.rwm", test::players_file(25, {test::make_profile("A", "1234")})},
      {"PLAYERS/scores.rwm", test::scores_file(tables)},
      {"PHAN/phan1_3.rom", test::phantom_file({150000})},
      {"PHAN/phan9_3.rom", test::phantom_file({150000})}};
  store.import_from_drive(drive);
  EXPECT_EQ(store.phantoms.files.size(), 1u); // tracks and laps 1..8 only
  store.scores.retain = 0;
  store.phantoms.retain = 0;
  store.commit();
  const Bytes scores = read_file(scores_path());
  ASSERT_EQ(scores.size(), 59397u);
  EXPECT_TRUE(std::all_of(scores.begin() + 1, scores.end() - 8, [](std::uint8_t b) { return b == 0; }));
  std::uint64_t sum = 0;
  std::memcpy(&sum, scores.data() + 59389, 8);
  EXPECT_EQ(sum, game::record_checksum(scores.data() + 1, 59388));
  EXPECT_FALSE(fs::exists(dir / "neovis" / "PHAN" / "phan1_3.rom"));
  EXPECT_EQ(store.scores.retain, 1); // back to its default after the commit

  fs::remove_all(dir / "neovis");
  store.import_from_drive(drive);
  store.factory_reset = 1;
  store.commit();
  EXPECT_FALSE(fs::exists(dir / "neovis" / "PLAYERS"));
  EXPECT_FALSE(fs::exists(dir / "neovis" / "PHAN"));
  EXPECT_TRUE(store.players.empty());
}

TEST_F(SaveDataStoreTest, OlderVersionsAndAMissingScoresFile) {
  const PlayerProfile ann = test::make_profile("ANN", "5550001111");
  // Version 20: listed, nothing kept.
  store.import_from_drive({{"PLAYERS/players.rwm", test::players_file(20, {ann})}});
  ASSERT_EQ(store.players.size(), 1u);
  EXPECT_EQ(store.players.kept_count, 0);
  store.players.set_keep_all(true);
  EXPECT_EQ(store.players.kept_count, 1);
  store.clear();

  // Version 24: the record's own checksum is checked, the 56 trailing bytes dropped and the
  // 516-byte checksum restored.
  store.import_from_drive({{"PLAYERS/players.rwm", test::players_file(24, {ann})}});
  ASSERT_EQ(store.players.size(), 1u);
  EXPECT_EQ(std::memcmp(&store.players.records[0], &ann, sizeof ann), 0);
  // No scores.rwm on the drive: the commit still writes a valid, empty one for the new indices.
  store.commit();
  const Bytes scores = read_file(scores_path());
  ASSERT_EQ(scores.size(), 59397u);
  EXPECT_EQ(scores[0], 31);
}

// The drive's fast times and recent race times replace the player's own only where they stand. The
// fast times name profiles by index: they go with the drive's profiles, empty when the drive's are
// left out (the player's own belong to the profiles replaced), and a drive whose profiles are left out
// leaves the player's own. The recent race times name no profile: only the drive's sound table
// replaces the player's, taken by its first 6736 bytes as the game reads a longer file. The texts
// say what becomes of each file left out.
TEST_F(SaveDataStoreTest, TheDrivesFastAndRecentTimesReplaceThePlayersOwnOnlyWhereTheyStand) {
  const fs::path teams = dir / "neovis" / "PLAYERS" / "teams.rwm";
  RecentTimesTable table{};
  table.words[0][0][recent_ring] = 111111;
  const Bytes own_teams = test::teams_file(table, 10);
  table.words[0][0][recent_ring] = 123456;
  const Bytes drive_teams = test::teams_file(table, 40);
  Bytes longer_teams = drive_teams;
  longer_teams.resize(6800, 0xEE);
  Bytes damaged_teams = drive_teams;
  damaged_teams[40] ^= 1;
  ScoreTables tables{};
  tables.mileage[0] = {0x80000000, 77, 0};
  const Bytes own_scores = test::scores_file(tables);
  tables.mileage[0] = {0x80000000, 99, 0};
  const Bytes drive_scores = test::scores_file(tables);
  Bytes damaged_scores = drive_scores;
  damaged_scores[100] ^= 1;
  const Bytes empty_scores = test::scores_file(ScoreTables{});
  const Bytes players = test::players_file(25, {test::make_profile("NEW", "5550001234")});
  const Bytes no_profile = test::players_file(25, {test::deleted_profile()});

  enum class Kept { Own, Drive, Empty };
  struct Case {
    const char* what;
    FileContentsMap drive;
    Kept scores;
    Kept recent;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"ghosts alone", {{"PHAN/phan1_3.rom", test::phantom_file({150000})}}, Kept::Own, Kept::Own, {}},
      {"profiles alone",
       {{"PLAYERS/players.rwm", players}},
       Kept::Empty,
       Kept::Own,
       {"The drive's fast times are left out, so the fast times start empty: the save folder's own belong to "
        "the profiles the drive's replace."}},
      {"profiles with damaged fast and recent times",
       {{"PLAYERS/players.rwm", players},
        {"PLAYERS/scores.rwm", damaged_scores},
        {"PLAYERS/teams.rwm", damaged_teams}},
       Kept::Empty,
       Kept::Own,
       {"Save file holds no valid record and is left out; the save folder keeps its own:\nPLAYERS/teams.rwm",
        "Save file holds no valid record and is left out; the fast times start empty, as the save folder's "
        "own belong to the profiles the drive's replace:\nPLAYERS/scores.rwm"}},
      {"profiles with fast times and a longer teams file",
       {{"PLAYERS/players.rwm", players},
        {"PLAYERS/scores.rwm", drive_scores},
        {"PLAYERS/teams.rwm", longer_teams}},
       Kept::Drive,
       Kept::Drive,
       {}},
      {"fast and recent times without a usable profile",
       {{"PLAYERS/players.rwm", no_profile},
        {"PLAYERS/scores.rwm", drive_scores},
        {"PLAYERS/teams.rwm", drive_teams}},
       Kept::Own,
       Kept::Drive,
       {"Save file holds no valid record and is left out; the save folder keeps its "
        "own:\nPLAYERS/players.rwm",
        "Save file holds the fast times of profiles that are left out and is left out with them; the save "
        "folder keeps its own:\nPLAYERS/scores.rwm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "neovis");
    fs::create_directories(teams.parent_path());
    write_bytes(scores_path(), own_scores);
    write_bytes(teams, own_teams);
    EXPECT_EQ(store.import_from_drive(c.drive), c.told);
    store.commit();
    const auto expect_kept = [](const fs::path& path, Kept kept, const Bytes& own, const Bytes& drive,
                                const Bytes& empty) {
      const Bytes& expected = kept == Kept::Own ? own : kept == Kept::Drive ? drive : empty;
      EXPECT_EQ(read_file(path), expected) << path;
      EXPECT_EQ(fs::exists(path.string() + ".bak"), kept != Kept::Own) << path;
    };
    expect_kept(scores_path(), c.scores, own_scores, drive_scores, empty_scores);
    expect_kept(teams, c.recent, own_teams, drive_teams, {});
  }
}

TEST_F(SaveDataStoreTest, DamagedPlayersFilesAreRefusedWithoutCrashOrChange) {
  const Bytes good = test::players_file(
      25, {test::make_profile("ANN", "5550001111"), test::make_profile("BOB", "5550002222")});
  store.import_from_drive({{"PLAYERS/players.rwm", good}});
  ASSERT_EQ(store.players.size(), 2u);

  tvl::test::LogCapture log;
  // Every truncation of a good file, a negative count and a count far beyond the data: each
  // refused with an error for the caller to show, before anything of the drive is taken.
  std::vector<Bytes> bad;
  for (std::size_t n = 0; n < good.size(); n += (n < 16 ? 1 : 37))
    bad.emplace_back(good.begin(), good.begin() + n);
  bad.push_back(test::players_file(25, {test::make_profile("X", "1")}, -5));
  bad.push_back(test::players_file(25, {test::make_profile("X", "1")}, 0x7FFFFFFF));
  std::string errors;
  for (const Bytes& bytes : bad) {
    PlayerStore fresh;
    EXPECT_THROW(fresh.read_players_file(bytes), std::runtime_error) << bytes.size();
    try {
      store.import_from_drive({{"PLAYERS/players.rwm", bytes}, {"PHAN/phan1_1.rom", Bytes(64, 1)}});
      ADD_FAILURE() << "taken: " << bytes.size();
    } catch (const std::runtime_error& e) {
      errors += std::string(e.what()) + "\n";
    }
    EXPECT_EQ(store.players.size(), 2u);
    EXPECT_TRUE(store.phantoms.files.empty());
  }
  EXPECT_NE(errors.find("The drive's save data cannot be imported: Invalid players file: the file ends "
                        "before its last record"),
            std::string::npos);
  EXPECT_NE(errors.find("negative record count"), std::string::npos);
  // A version no reader knows is not damage: nothing of it is taken, the rest of the drive is.
  store.import_from_drive({{"PLAYERS/players.rwm", test::players_file(26, {test::make_profile("X", "1")})},
                           {"PHAN/phan1_1.rom", test::phantom_file({150000})}});
  EXPECT_EQ(store.players.size(), 2u);
  EXPECT_EQ(store.phantoms.files.size(), 1u);
  EXPECT_NE(log.text().find("unknown version 26"), std::string::npos);

  // A damaged scores.rwm leaves the copy zero.
  ScoreTables tables{};
  tables.mileage[0] = {0x80000000, 9, 0};
  Bytes scores = test::scores_file(tables);
  scores[100] ^= 1;
  store.import_from_drive({{"PLAYERS/scores.rwm", scores}});
  EXPECT_EQ(store.scores.tables->mileage[0].value, 0);
}

// A drive's save file that holds nothing the game would take stays out of the import: the save
// folder keeps the player's own file, untouched and with no copy made, and the import names each
// file it left out. A phantom file comes over up to the end of its last sound ghost, seen in
// place in the drive's files rather than copied.
TEST_F(SaveDataStoreTest, ADriveFileHoldingNoValidRecordLeavesThePlayersOwn) {
  const fs::path phan = dir / "neovis" / "PHAN";
  fs::create_directories(phan);
  fs::create_directories(players_path().parent_path());
  const fs::path teams = players_path().parent_path() / "teams.rwm";
  const std::vector<std::pair<fs::path, Bytes>> own = {
      {players_path(), test::players_file(25, {test::make_profile("OWN", "5550009999")})},
      {scores_path(), test::scores_file(ScoreTables{})},
      {teams, test::teams_file(RecentTimesTable{}, 10)},
      {phan / "phan1_1.rom", test::phantom_file({111111})},
      {phan / "phan1_2.rom", test::phantom_file({122222})},
  };
  for (const auto& [path, bytes] : own) write_bytes(path, bytes);

  Bytes damaged_scores = test::scores_file(ScoreTables{});
  damaged_scores[200] ^= 1;
  Bytes sound_then_damaged = test::phantom_file({133333, 144444});
  const std::size_t first_record = (sound_then_damaged.size() - 4) / 2;
  sound_then_damaged[first_record + 30] ^= 1; // the second ghost's stored checksum
  const auto drive = std::make_shared<const FileContentsMap>(
      FileContentsMap{{"PLAYERS/players.rwm", test::players_file(25, {test::deleted_profile()})},
                      {"PLAYERS/scores.rwm", damaged_scores},
                      {"PLAYERS/teams.rwm", Bytes(6736, 0)},
                      {"PHAN/phan1_1.rom", Bytes(4096, 0)},
                      {"PHAN/phan1_2.rom", Bytes(300, 8)},
                      {"PHAN/phan1_3.rom", sound_then_damaged},
                      {"PHAN/phan1_4.rom", test::phantom_file({155555})}});
  const std::vector<std::string> told = store.import_from_drive(drive);
  EXPECT_EQ(told, std::vector<std::string>{
                      "Save files hold no valid record and are left out; the save folder keeps its own:\n"
                      "PHAN/phan1_1.rom, PHAN/phan1_2.rom, PLAYERS/players.rwm, PLAYERS/scores.rwm, "
                      "PLAYERS/teams.rwm"});
  EXPECT_FALSE(store.has_players());
  EXPECT_FALSE(store.has_scores());
  EXPECT_FALSE(store.has_teams());
  ASSERT_EQ(store.phantoms.files.size(), 2u);
  EXPECT_EQ(store.phantoms.files.at("phan1_4.rom").data(), drive->at("PHAN/phan1_4.rom").data());
  EXPECT_EQ(store.phantoms.files.at("phan1_3.rom").data(), drive->at("PHAN/phan1_3.rom").data());

  store.commit();
  for (const auto& [path, bytes] : own) {
    EXPECT_EQ(read_file(path), bytes) << path;
    EXPECT_FALSE(fs::exists(path.string() + ".bak")) << path;
  }
  EXPECT_EQ(read_file(phan / "phan1_3.rom"),
            Bytes(sound_then_damaged.begin(),
                  sound_then_damaged.begin() + static_cast<std::ptrdiff_t>(first_record)));
  EXPECT_EQ(read_file(phan / "phan1_4.rom"), drive->at("PHAN/phan1_4.rom"));

  // One sound ghost is enough; a players file with a usable profile comes in whole.
  EXPECT_EQ(store.import_from_drive(
                {{"PLAYERS/players.rwm", test::players_file(25, {test::make_profile("NEW", "1")})},
                 {"PLAYERS/scores.rwm", test::scores_file(ScoreTables{})},
                 {"PHAN/phan1_1.rom", test::phantom_file({166666})}}),
            std::vector<std::string>{});
  EXPECT_TRUE(store.has_players());
  EXPECT_EQ(store.phantoms.files.size(), 1u);
}

TEST_F(SaveDataStoreTest, CommitKeepsTheReplacedFilesAndAFailedWriteLeavesThemWhole) {
  const fs::path players = players_path();
  fs::create_directories(players.parent_path());
  const Bytes before = test::players_file(25, {test::make_profile("OLD", "5550009999")});
  {
    std::ofstream(players, std::ios::binary)
        .write(reinterpret_cast<const char*>(before.data()), before.size());
  }

  store.import_from_drive(
      {{"PLAYERS/players.rwm", test::players_file(25, {test::make_profile("NEW", "1")})}});
  // The new players file is 528389 bytes: a file-size limit below that makes its write fail
  // midway.
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = 200000;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  EXPECT_THROW(store.commit(), std::runtime_error);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(read_file(players), before);
  for (const auto& entry : fs::directory_iterator(players.parent_path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "players.rwm" || name == "players.rwm.bak") << "left behind: " << name;
  }
  // The store still holds the import: the commit can be tried again.
  ASSERT_EQ(store.players.size(), 1u);
  store.commit();
  EXPECT_EQ(read_file(players).size(), 528389u);
  EXPECT_EQ(read_file(players.string() + ".bak"), before);
}

TEST_F(SaveDataStoreTest, ASecondInstanceWritesNoSaveFile) {
  store.import_from_drive(
      {{"PLAYERS/players.rwm", test::players_file(25, {test::make_profile("ANN", "1")})}});
  save_data_read_only = true;
  EXPECT_THROW(store.commit(), std::runtime_error);
  write_save_file(dir / "other.rwm", Bytes(4, 1));
  save_data_read_only = false;
  EXPECT_FALSE(fs::exists(players_path()));
  EXPECT_FALSE(fs::exists(dir / "other.rwm"));
  EXPECT_EQ(store.players.size(), 1u); // still there to commit later
}

TEST_F(SaveDataStoreTest, ACommitThatFailsPartWayChangesNoSaveFile) {
  // Profiles and fast times of a previous import stand in the save folder.
  fs::create_directories(players_path().parent_path());
  const Bytes old_players = test::players_file(25, {test::make_profile("OLD", "5550009999")});
  ScoreTables old_tables{};
  old_tables.mileage[0] = {0x80000000, 77, 0};
  const Bytes old_scores = test::scores_file(old_tables);
  write_bytes(players_path(), old_players);
  write_bytes(scores_path(), old_scores);

  // The drive's phantom file is larger than its players file: with a file-size limit between
  // the two, the players and scores files can be written but the phantom file cannot.
  const Bytes ghosts = test::phantom_file({150000, 160000}, 3, 7000);
  ASSERT_GT(ghosts.size(), 550000u);
  store.import_from_drive({{"PLAYERS/players.rwm", test::players_file(25, {test::make_profile("NEW", "1")})},
                           {"PHAN/phan1_1.rom", ghosts}});
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = 550000;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::string error;
  try {
    store.commit();
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  // The error names the file and its cause; profiles and the fast times naming them still agree.
  EXPECT_NE(error.find("phan1_1.rom: File too large"), std::string::npos) << error;
  EXPECT_NE(error.find("No save file was changed"), std::string::npos) << error;
  EXPECT_EQ(read_file(players_path()), old_players);
  EXPECT_EQ(read_file(scores_path()), old_scores);
  EXPECT_FALSE(fs::exists(dir / "neovis" / "PHAN" / "phan1_1.rom"));
  for (const auto& folder : {players_path().parent_path(), dir / "neovis" / "PHAN"})
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_TRUE(entry.path().filename() == "players.rwm" || entry.path().filename() == "scores.rwm")
          << "left behind: " << entry.path();

  // A rename that fails after others were made puts those back: the phantom file's place is
  // taken by a folder.
  fs::create_directories(dir / "neovis" / "PHAN" / "phan1_1.rom" / "in_the_way");
  error.clear();
  try {
    store.commit();
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  EXPECT_NE(error.find("phan1_1.rom"), std::string::npos) << error;
  EXPECT_NE(error.find("No save file was changed"), std::string::npos) << error;
  EXPECT_EQ(read_file(players_path()), old_players);
  EXPECT_EQ(read_file(scores_path()), old_scores);

  fs::remove_all(dir / "neovis" / "PHAN" / "phan1_1.rom");
  store.commit();
  EXPECT_EQ(read_file(players_path()).size(), 528389u);
  EXPECT_EQ(read_file(dir / "neovis" / "PHAN" / "phan1_1.rom"), ghosts);
}

mode_t mode_of(const fs::path& path) { return static_cast<mode_t>(fs::status(path).permissions()) & 07777; }

TEST_F(SaveDataStoreTest, SaveFilesAndFoldersAreTheirOwnersOnly) {
  // Whatever the user's file-creation mask, the files are made private from the start.
  const mode_t old_mask = ::umask(0);
  const FileContentsMap drive = {
      {"PLAYERS/players.rwm", test::players_file(25, {test::make_profile("ANN", "5550001111")})},
      {"PLAYERS/teams.rwm", test::teams_file(RecentTimesTable{}, 0)},
      {"PHAN/phan1_1.rom", test::phantom_file({150000})}};
  store.import_from_drive(drive);
  store.commit();
  store.import_from_drive(drive);
  store.commit(); // keeps the replaced files as .bak copies
  EXPECT_TRUE(keep_backup(players_path(), ".bad"));
  ::umask(old_mask);

  for (const fs::path& folder : {dir / "neovis", dir / "neovis" / "PLAYERS", dir / "neovis" / "PHAN"})
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "neovis")) {
    if (!entry.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
  }
  EXPECT_EQ(files, 9u); // players, scores, teams and the phantom file, their .bak copies, players.rwm.bad
}

// Save folders and files an earlier version made with the user's default rights are made their
// owner's only when the program opens its save folder; a link inside is not followed.
TEST_F(SaveDataStoreTest, SaveFoldersOfAnEarlierRunAreMadeTheirOwnersOnly) {
  const fs::path players = dir / "neovis" / "PLAYERS";
  const fs::path outside = dir / "outside.txt";
  fs::create_directories(players);
  write_bytes(players_path(), Bytes(8, 1));
  write_bytes(dir / "hillrn" / "highscores.bin", Bytes(8, 2));
  write_bytes(outside, Bytes(8, 3));
  fs::create_symlink(outside, players / "link.txt");
  const std::pair<fs::path, mode_t> loose[] = {{dir / "neovis", 0755},
                                               {players, 0775},
                                               {players_path(), 0644},
                                               {dir / "hillrn", 0750},
                                               {dir / "hillrn" / "highscores.bin", 0664},
                                               {outside, 0644}};
  for (const auto& [path, mode] : loose) ::chmod(path.c_str(), mode);

  SaveDataFolder opened(config);
  const std::pair<fs::path, mode_t> tight[] = {{dir / "neovis", 0700},
                                               {players, 0700},
                                               {players_path(), 0600},
                                               {dir / "hillrn", 0700},
                                               {dir / "hillrn" / "highscores.bin", 0600},
                                               {outside, 0644}};
  for (const auto& [path, mode] : tight) EXPECT_EQ(mode_of(path), mode) << path;
}

} // namespace
} // namespace tvl::neov
