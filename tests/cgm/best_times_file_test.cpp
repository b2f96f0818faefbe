// The older game's best-times file: creation, byte-exact round trip, repair of damaged files,
// rank search and insertion, the per-track save through a temporary file, and the race end.
#include "cgm/best_times_file.hpp"

#include "cgm/attract_state.hpp"
#include "core/app_globals.hpp"
#include "core/bad_file_copy.hpp"
#include "core/config.hpp"
#include "core/player_notices.hpp"
#include "core/save_data_folder.hpp"
#include "game/car_records.hpp"
#include "game/game_entry.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "platform/frame_stalls.hpp"
#include "support/bad_copy_names.hpp"
#include "support/log_capture.hpp"
#include "support/shared_repro.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace tvl::cgm {
namespace {

using FileBytes = std::string;

// What the disk holds once the saves asked for so far are written.
FileBytes read_file(const fs::path& path) {
  wait_for_best_times_saves();
  std::ifstream in(path, std::ios::binary);
  // A missing file reads as empty bytes, since the stream fails to open and both iterators are
  // then at the end.
  return FileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the game's folder when needed and replaces any earlier contents. The stream is a
// temporary, so the file is closed before the function returns and the test loads it.
void write_file(const fs::path& path, const FileBytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

BestTimeEntry entry(std::uint32_t time, const char* name, std::uint8_t mirrored = 0, std::uint8_t model = 0) {
  BestTimeEntry e;
  e.time_ms = time;
  // Fills the rest of the nine bytes with zeros, so entries compare equal byte for byte. A name of
  // nine characters or more would be left without a terminator.
  std::strncpy(e.name.data(), name, e.name.size());
  e.mirrored = mirrored;
  e.car_model = model;
  return e;
}

// A valid file whose entries differ in every field, some with bytes after the name's terminator.
BestTimesTable varied_table() {
  // Times run from 60000 to 159006 and rise within each track. They lie inside the accepted
  // 60000..600000 and in order, so loading has nothing to repair.
  BestTimesTable table{};
  for (std::size_t t = 0; t < table.size(); ++t) {
    for (std::size_t r = 0; r < best_times_rows; ++r) {
      const std::string name = "P" + std::to_string(t) + "-" + std::to_string(r);
      table[t][r] = entry(static_cast<std::uint32_t>(60000 + 1000 * r + t), name.c_str(),
                          static_cast<std::uint8_t>(r % 2), static_cast<std::uint8_t>(r % 16));
      // The longest name, P6-99, ends before index 5, so this byte always lies behind the
      // terminator. It shows that a load and save do not clean up the unused part of the field.
      if (r % 3 == 0) table[t][r].name[7] = 'z';
    }
  }
  return table;
}

// The file has the table's layout in memory: 7 tracks x 100 rows x 16 bytes = 11200. A track's
// block is 1600 bytes, which is where the offsets in the tests below come from.
FileBytes bytes_of(const BestTimesTable& table) {
  return FileBytes(reinterpret_cast<const char*>(&table), sizeof table);
}

bool is_default_name(const std::array<char, 9>& name) {
  // The comparison reads up to the zero byte, so the name must have one among its nine characters.
  for (std::string_view n : default_best_time_names)
    if (n == name.data()) return true;
  return false;
}

// Sets up a fresh folder and resets the globals that loading, inserting and the race end share,
// since these outlast a test. Loading through folder creates or reads file(). Saves run on a
// thread of their own, so a test must wait for them, directly or through read_file, before it
// looks at the disk.
class BestTimesFileTest : public ::testing::Test {
protected:
  BestTimesFileTest() : config(dir / "tarnvale.toml", true), folder(config) {
    best_times_table = {};
    // Fixes the sequence of placeholder names. From state 1 the first three indices are 22, 26 and
    // 17, which the repair test depends on.
    default_name_generator_state = 1;
    highlighted_rank = highlighted_track = -1;
    name_entry_pending = name_entry_active = 0;
    pending_best_time = 0;
    race_end_sound_at = 0;
    race_cheat_used = 0;
    // A start value that the race end replaces with another, so a 7 found later means the step was
    // left alone.
    attract_step = 7;
    game::demo_race = 0;
    game::game_mode = 11;
    // The value under which a race counts. The destructor clears it again for tests outside this
    // fixture.
    game::car_race_records[0].finished = 1;
    game::set_game_sounds_enabled(false);
  }
  ~BestTimesFileTest() override {
    // The folder goes with the test: nothing may still be written into it.
    wait_for_best_times_saves();
    game::car_race_records[0].finished = 0;
  }

  fs::path file() const { return dir / "hillrn" / "highscores.bin"; }

  // Loads a table of 600000 ms placeholders, then puts the given times at the top of track 2.
  void load_with_track2(std::initializer_list<std::uint32_t> times) {
    // With no file present this creates one and fills the table with placeholders. The times then
    // go into memory alone, so the file keeps its zero blocks until a save. They must be given in
    // ascending order, as rank search expects.
    load_best_times(folder);
    std::size_t r = 0;
    for (std::uint32_t t : times) best_times_table[2][r++] = entry(t, "OLD");
  }

  // Declared first because config and folder are built from it. Members are destroyed in reverse
  // order, so the directory also outlives them.
  test::TempDir dir;
  Config config;
  SaveDataFolder folder;
};

TEST_F(BestTimesFileTest, AMissingFileIsCreatedAsZeroBlocksAndReadAsPlaceholders) {
  // Empties the notices left by earlier work, so the check after the load sees just what this load
  // reported.
  take_player_notices();
  load_best_times(folder);
  EXPECT_TRUE(take_player_notices().empty()) << "a new file is no damage";
  // The placeholders live in memory and are not written. An entry of zeros on disk stands for an
  // unused place and is read as a placeholder without being reported as damage.
  EXPECT_EQ(read_file(file()), FileBytes(11200, '\0'));
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  for (const auto& rows : best_times_table) {
    for (const BestTimeEntry& e : rows) {
      EXPECT_EQ(e.time_ms, 600000u);
      EXPECT_TRUE(is_default_name(e.name)) << e.name.data();
      EXPECT_EQ(e.reserved + e.mirrored + e.car_model, 0);
    }
  }
  EXPECT_EQ(highlighted_rank, -1);
  EXPECT_EQ(highlighted_track, -1);
}

TEST_F(BestTimesFileTest, AValidFileIsReadAndWrittenBackByteForByte) {
  const FileBytes image = bytes_of(varied_table());
  write_file(file(), image);
  take_player_notices();
  load_best_times(folder);
  EXPECT_TRUE(take_player_notices().empty());
  EXPECT_EQ(bytes_of(best_times_table), image);
  // A save covers one track, so writing the whole table back takes one call for each of the seven.
  for (std::int16_t t = 0; t < best_times_tracks; ++t) save_best_times(folder, t);
  EXPECT_EQ(read_file(file()), image);
}

// A damaged file is named to the player with its folder and kept as highscores.bin.bad; the file
// then holds the repaired table, so the next start has nothing to tell. An empty file has nothing
// to keep and is written with the defaults.
TEST_F(BestTimesFileTest, ADamagedFileIsNamedAndKeptAsideBeforeTheRepairIsWritten) {
  const fs::path repro = test::shared_repro_file("highscores-out-of-order-after-repair.bin");
  struct Case {
    const char* what;
    FileBytes bytes;
    const char* told;
  };
  // The short file lacks a single byte and still loses the whole table, while one of full length
  // is repaired entry by entry. Each 0xA5 entry has a time of 0xA5A5A5A5, far above 600000, so 7 x
  // 100 = 700 entries are dropped. The told text is a part of the notice, not the whole of it.
  const Case cases[] = {
      {"short", bytes_of(varied_table()).substr(0, 11199),
       "cannot be read (it holds 11199 of 11200 bytes); every track's best times start from the defaults; "
       "the file as it was is kept as highscores.bin.bad"},
      {"garbage", FileBytes(11200, '\xA5'),
       "held 700 damaged best times, which are left out; the file as it was is kept as highscores.bin.bad"},
      {"out of order", repro.empty() ? FileBytes() : read_file(repro),
       "damaged best times, which are left out"},
      {"empty", FileBytes(), "cannot be read (it holds 0 of 11200 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool empty = std::string_view(c.what) == "empty";
    // Empty bytes are expected in the last case. Anywhere else they mean that the shared sample
    // file was not found.
    if (c.bytes.empty() && !empty) continue; // no shared repro folder
    // Frees the first copy name, as the previous case's copy would otherwise push this one to a
    // numbered name.
    fs::remove(file().string() + ".bad");
    write_file(file(), c.bytes);
    take_player_notices();
    test::LogCapture log;
    load_best_times(folder);
    const std::vector<PlayerNotice> told = take_player_notices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].text.find("\"" + file().string() + "\""), std::string::npos) << told[0].text;
    EXPECT_NE(told[0].text.find(c.told), std::string::npos) << told[0].text;
    EXPECT_NE(log.text().find(told[0].text), std::string::npos) << log.text();
    if (empty)
      EXPECT_FALSE(fs::exists(file().string() + ".bad")) << "nothing to keep";
    else
      EXPECT_EQ(read_file(file().string() + ".bad"), c.bytes);
    // The repaired table is already on disk after the load, without any save being asked for.
    EXPECT_EQ(read_file(file()), bytes_of(best_times_table));
    const BestTimesTable repaired = best_times_table;
    // Loads the repaired file again: it must raise no notice and give the same bytes, placeholder
    // names included.
    load_best_times(folder);
    EXPECT_TRUE(take_player_notices().empty());
    EXPECT_EQ(bytes_of(best_times_table), bytes_of(repaired));
  }
}

// Each damaged file gets a copy of its own beside the copies kept before, which stay as they are;
// once every name is taken the file is left as it is rather than written over, until a later start
// can keep it.
TEST_F(BestTimesFileTest, EveryDamagedFileKeepsItsOwnCopy) {
  // The first copy adds .bad to the whole file name. Later ones put a number in front of it,
  // counting from 1.
  const fs::path first = file().string() + ".bad";
  const fs::path second = file().parent_path() / "highscores.bin.1.bad";
  const FileBytes a(11200, '\xA5');
  const FileBytes b = bytes_of(varied_table()).substr(0, 5000);
  write_file(file(), a);
  load_best_times(folder);
  write_file(file(), b);
  // Drops the notice about the first file, so the one checked below belongs to the second.
  take_player_notices();
  load_best_times(folder);
  std::vector<PlayerNotice> told = take_player_notices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].text.find("kept as highscores.bin.1.bad"), std::string::npos) << told[0].text;
  EXPECT_EQ(read_file(first), a);
  EXPECT_EQ(read_file(second), b);

  // Occupies the remaining copy names, so the next damaged file has nowhere to go.
  test::take_every_bad_copy_name(first);
  const FileBytes c(11200, '\x5A');
  write_file(file(), c);
  load_best_times(folder);
  told = take_player_notices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(
      told[0].text.find("could not be kept aside, as every name for a copy beside it is taken, so it is "
                        "left as it is and no best time is saved in this run"),
      std::string::npos)
      << told[0].text;
  EXPECT_EQ(read_file(file()), c);
  // Nor does a new best time write over it.
  insert_best_time(folder, "ANN", 100000, 2, 0, 1);
  wait_for_best_times_saves();
  // The new time still reaches the table in memory. The file on disk is held back, because it is
  // the one remaining copy of the damaged data.
  EXPECT_EQ(best_times_table[2][0].time_ms, 100000u);
  EXPECT_EQ(read_file(file()), c);
  EXPECT_EQ(read_file(first), a);
  EXPECT_EQ(read_file(second), b);

  // A name freed later in the run: the next start keeps the file after all, and the saves of the
  // run write again.
  const fs::path third = file().parent_path() / "highscores.bin.2.bad";
  fs::remove_all(third);
  // The load tries the copy again, finds the freed name and lifts the block on saving that the
  // earlier load had set.
  load_best_times(folder);
  told = take_player_notices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].text.find("kept as highscores.bin.2.bad"), std::string::npos) << told[0].text;
  EXPECT_EQ(read_file(third), c);
  insert_best_time(folder, "BOB", 90000, 2, 0, 1);
  EXPECT_EQ(best_times_table[2][0].time_ms, 90000u);
  // Compared through == so that a failure prints the message instead of two tables of 11200 bytes.
  EXPECT_TRUE(read_file(file()) == bytes_of(best_times_table)) << "the new best time was not saved";
}

// A damaged file is kept whole, however long, and once: the same damage found again is told with
// the copy kept before.
TEST_F(BestTimesFileTest, ADamagedFileIsKeptWholeAndOnce) {
  // 22400 bytes, twice what the game reads. A copy made from the loaded part alone would lose the
  // second half.
  const FileBytes damaged = FileBytes(11200, '\xA5') + bytes_of(varied_table());
  // The same damaged bytes are put back before each load. The second and third runs must recognise
  // the copy already kept and name it again, not make another.
  for (int run = 0; run < 3; ++run) {
    write_file(file(), damaged);
    take_player_notices();
    load_best_times(folder);
    const std::vector<PlayerNotice> told = take_player_notices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].text.find("kept as highscores.bin.bad"), std::string::npos) << told[0].text;
    EXPECT_EQ(read_file(file()), bytes_of(best_times_table)) << "repaired";
  }
  EXPECT_EQ(read_file(file().string() + ".bad"), damaged);
  EXPECT_FALSE(fs::exists(file().parent_path() / "highscores.bin.1.bad"));
}

TEST_F(BestTimesFileTest, ALongerFileIsReadForItsFirst11200Bytes) {
  const FileBytes image = bytes_of(varied_table());
  // Bytes past the table are ignored, so a file that is too long does not lose its entries as one
  // that is too short does.
  write_file(file(), image + "tail");
  load_best_times(folder);
  EXPECT_EQ(bytes_of(best_times_table), image);
}

TEST_F(BestTimesFileTest, DamagedEntriesAreRemovedAndDefaultsAppended) {
  // Starts from placeholders in each place, so the damage comes from the few entries set below and
  // from nothing else.
  BestTimesTable table{};
  for (auto& rows : table)
    for (auto& e : rows) make_default_best_time(e, "ACE");
  // Out of range: 59999 and 600001 go, 60000 and 600000 stay.
  table[0][0] = entry(59999, "LOW");
  // Both limits belong to the accepted range. With its neighbours removed, this entry moves up to
  // rank 0 and two placeholders fill ranks 98 and 99.
  table[0][1] = entry(60000, "MIN");
  table[0][2] = entry(600001, "HIGH");
  // Out of order: the slower of two neighbours goes.
  table[1][0] = entry(90000, "A");
  table[1][1] = entry(80000, "B");
  table[1][2] = entry(95000, "C");
  write_file(file(), bytes_of(table));
  load_best_times(folder);

  EXPECT_EQ(best_times_table[0][0].time_ms, 60000u);
  EXPECT_STREQ(best_times_table[0][0].name.data(), "MIN");
  EXPECT_EQ(best_times_table[0][1].time_ms, 600000u);
  // 90000 stands before 80000 and is removed. 80000 and 95000 move up, and one placeholder is
  // added at rank 99.
  EXPECT_EQ(best_times_table[1][0].time_ms, 80000u);
  EXPECT_EQ(best_times_table[1][1].time_ms, 95000u);
  EXPECT_EQ(best_times_table[1][2].time_ms, 600000u);
  EXPECT_EQ(best_times_table[1][99].time_ms, 600000u);
  // The replacement placeholders draw names from the generator in order.
  EXPECT_EQ(std::string_view(best_times_table[0][98].name.data()), default_best_time_names[22]);
  // Track 0 takes the first two draws for ranks 98 and 99, and track 1 the third. Repairing the
  // tracks in another order would change these names.
  EXPECT_EQ(std::string_view(best_times_table[0][99].name.data()), default_best_time_names[26]);
  EXPECT_EQ(std::string_view(best_times_table[1][99].name.data()), default_best_time_names[17]);
}

TEST_F(BestTimesFileTest, NamesAreMadePrintableAndKeepTheirLength) {
  BestTimesTable table = varied_table();
  // A damaged field with nine characters and no zero byte keeps all nine, sanitised.
  table[0][0].name = {'a', '{', 'Z', ' ', '9', '}', '.', '@', '('};
  // The byte 0xff and the braces become spaces, each one for one, so the name keeps its length.
  // Cleaning stops at the zero byte, so the braces after it stay.
  table[0][1].name = {'N', '\xff', 'M', '\0', '{', '{', '{', '{', '{'};
  write_file(file(), bytes_of(table));
  load_best_times(folder);
  EXPECT_EQ(std::memcmp(best_times_table[0][0].name.data(), "a Z 9 .@(", 9), 0);
  // FileBytes after the terminator are not touched.
  EXPECT_EQ(std::memcmp(best_times_table[0][1].name.data(), "N M\0{{{{{", 9), 0);
  // The track's next save writes the nine characters back as they were loaded.
  insert_best_time(folder, "NEW", 600000 - 1, 0, 0, 0);
  load_best_times(folder);
  EXPECT_EQ(std::memcmp(best_times_table[0][0].name.data(), "a Z 9 .@(", 9), 0);
}

// A file whose first removal leaves the entry before it out of order: the kept table is in order,
// a second repair changes nothing, and a save and load of it keeps every driver.
TEST_F(BestTimesFileTest, ARepairLeavesTheTableInOrderAndASecondRepairChangesNothing) {
  const fs::path repro = test::shared_repro_file("highscores-out-of-order-after-repair.bin");
  if (repro.empty()) GTEST_SKIP() << "the shared damaged-file folder is not beside the source tree";
  write_file(file(), read_file(repro));
  load_best_times(folder);
  // A copy for comparison, since the repair below works on the global table directly.
  BestTimesTable loaded = best_times_table;
  for (std::int16_t t = 0; t < best_times_tracks; ++t) {
    const auto& rows = loaded[std::size_t(t)];
    for (std::size_t r = 0; r + 1 < rows.size(); ++r)
      EXPECT_LE(rows[r].time_ms, rows[r + 1].time_ms) << "track " << t << " rank " << r;
    repair_best_times(t);
  }
  EXPECT_EQ(std::memcmp(&best_times_table, &loaded, sizeof loaded), 0);

  // The same case built here: 80000, 90000, 70000 keeps only 70000, then the placeholders.
  BestTimesTable table{};
  for (auto& rows : table)
    for (auto& e : rows) make_default_best_time(e, "ACE");
  // B is slower than C and goes. That brings A next to C, and as 80000 is slower than 70000, A
  // must go too. A single pass that does not look back would leave A above C. D follows C in order
  // and stays.
  table[3][0] = entry(80000, "A");
  table[3][1] = entry(90000, "B");
  table[3][2] = entry(70000, "C");
  table[3][3] = entry(75000, "D");
  write_file(file(), bytes_of(table));
  load_best_times(folder);
  EXPECT_EQ(best_times_table[3][0].time_ms, 70000u);
  EXPECT_EQ(best_times_table[3][1].time_ms, 75000u);
  EXPECT_EQ(best_times_table[3][2].time_ms, 600000u);
  // Saved and loaded, every kept driver is still there.
  insert_best_time(folder, "E", 599000, 3, 0, 0);
  // Reads back what the insertion saved. An entry left out of order by the repair would be dropped
  // at this point.
  load_best_times(folder);
  EXPECT_EQ(best_times_table[3][0].time_ms, 70000u);
  EXPECT_STREQ(best_times_table[3][0].name.data(), "C");
  EXPECT_STREQ(best_times_table[3][1].name.data(), "D");
  EXPECT_EQ(best_times_table[3][2].time_ms, 599000u);
}

// Each test starts the generator from state 1, so the draws are the same whichever test runs
// first.
TEST_F(BestTimesFileTest, TheFirstDefaultNameIndicesAfterStartAre22_26_17) {
  EXPECT_EQ(random_default_name_index(), 22u);
  EXPECT_EQ(random_default_name_index(), 26u);
  EXPECT_EQ(random_default_name_index(), 17u);
}

TEST_F(BestTimesFileTest, DefaultNamesAreShortAndPrintable) {
  for (std::string_view name : default_best_time_names) {
    EXPECT_GE(name.size(), 3u) << name;
    // Eight characters plus the terminator fill the nine-byte field.
    EXPECT_LE(name.size(), 8u) << name;
    for (char c : name) EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == '.') << name;
  }
  BestTimeEntry e;
  // Leaves no zero byte in the field, so the check below fails unless the terminator is written
  // after the cut to eight characters.
  e.name.fill('x');
  e.reserved = e.mirrored = e.car_model = 9;
  make_default_best_time(e, "LONGERNAME");
  EXPECT_EQ(e.time_ms, 600000u);
  EXPECT_STREQ(e.name.data(), "LONGERNA");
  EXPECT_EQ(e.reserved + e.mirrored + e.car_model, 0);
}

TEST_F(BestTimesFileTest, RankSearchPlacesAnEqualTimeAboveTheExistingOnes) {
  // Two equal times at ranks 3 and 4 show which side of a tie a new one takes. The placeholders
  // begin at rank 5.
  load_with_track2({61000, 62000, 63000, 64000, 64000});
  struct Case {
    std::uint32_t time;
    std::uint16_t rank;
  };
  // 64000 goes above both its equals, to rank 3, and 600000 likewise goes above the placeholders.
  // A time of 0 or one over 600000 has no rank and gives 0xFFFF. A time of 1 still ranks first,
  // because the lower limit is not applied in this search.
  for (const Case& c : {Case{0, 0xFFFF}, Case{1, 0}, Case{61000, 0}, Case{64000, 3}, Case{64001, 5},
                        Case{600000, 5}, Case{600001, 0xFFFF}}) {
    EXPECT_EQ(find_best_time_rank(c.time, 2), c.rank) << c.time;
  }
  // Tracks run from 0 to 6, so 7 and -1 lie just outside the table and must be turned away before
  // it is indexed.
  EXPECT_EQ(find_best_time_rank(61000, 7), 0xFFFF);
  EXPECT_EQ(find_best_time_rank(61000, -1), 0xFFFF);
}

TEST_F(BestTimesFileTest, InsertionMovesTheRestDownAndSavesOnlyItsTrack) {
  load_with_track2({61000, 62000, 63000, 64000});
  // The flags and the highlight belong to entries, not places. When the new entry takes rank 3,
  // this flag has to move on to rank 4 and the highlight from 5 to 6.
  best_time_new_flags[2][3] = 1;
  highlighted_track = 2;
  highlighted_rank = 5;
  const FileBytes before = read_file(file());

  // The equal time takes rank 3 and pushes the old 64000 to rank 4. The car number is stored in
  // one byte, so 0x10b becomes 0x0b.
  insert_best_time(folder, "NEWBIE", 64000, 2, 1, 0x10b);
  const auto& rows = best_times_table[2];
  EXPECT_EQ(rows[3].time_ms, 64000u);
  EXPECT_STREQ(rows[3].name.data(), "NEWBIE");
  EXPECT_EQ(rows[3].mirrored, 1);
  EXPECT_EQ(rows[3].car_model, 0x0b);
  EXPECT_STREQ(rows[4].name.data(), "OLD");
  EXPECT_EQ(rows[4].time_ms, 64000u);
  EXPECT_EQ(best_time_new_flags[2][3], 1);
  EXPECT_EQ(best_time_new_flags[2][4], 1);
  EXPECT_EQ(highlighted_rank, 6);

  const FileBytes after = read_file(file());
  ASSERT_EQ(after.size(), 11200u);
  // Track 2 occupies bytes 3200 to 4799. The blocks on both sides must be as before, although the
  // table in memory holds placeholders for those tracks.
  EXPECT_EQ(after.substr(0, 3200), before.substr(0, 3200));
  EXPECT_EQ(after.substr(3200, 1600), bytes_of(best_times_table).substr(3200, 1600));
  EXPECT_EQ(after.substr(4800), before.substr(4800));
}

// A save in a frame (a race's end, a name's commit) holds the simulation mutex: it decides what
// is written and leaves the disk to the save's thread. Saves asked for one behind another all
// reach the file, each track's latest, and the game's leave and the next load wait for them.
TEST_F(BestTimesFileTest, SavesInAFrameLeaveTheDiskToTheirThreadAndLoseNothing) {
  load_best_times(folder);
  {
    // Until this goes out of scope, the work on this thread counts as part of a frame, and file
    // reads made in it are counted as stalls. The load is kept outside, since it does read the
    // disk.
    const platform::FrameScope frame;
    const std::uint64_t reads = platform::frame_stalls().file_reads;
    insert_best_time(folder, "FIRST", 70000, 1, 0, 0);
    insert_best_time(folder, "SECOND", 71000, 2, 0, 0);
    // A second save for track 2 straight after the first. The file must end up with both entries,
    // the faster one on top.
    insert_best_time(folder, "THIRD", 69000, 2, 0, 0);
    EXPECT_EQ(platform::frame_stalls().file_reads, reads) << platform::frame_stalls().last;
  }
  const FileBytes wanted = bytes_of(best_times_table);
  game::game_entry(game::older_game_id).leave();
  // Read directly and not through read_file, which would wait for the saves itself and hide a
  // leave that does not.
  std::ifstream in(file(), std::ios::binary);
  const FileBytes on_disk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(on_disk.substr(1600, 3200), wanted.substr(1600, 3200)) << "tracks 1 and 2 as the table has them";

  // A load straight after a save reads the saved time back.
  insert_best_time(folder, "FOURTH", 68000, 3, 0, 0);
  load_best_times(folder);
  EXPECT_STREQ(best_times_table[3][0].name.data(), "FOURTH");
}

TEST_F(BestTimesFileTest, NamesAreStoredCutToEightAndSanitised) {
  load_best_times(folder);
  // The brace becomes a space and the name is cut after eight characters, leaving AB CDEFG and the
  // terminator.
  insert_best_time(folder, "AB{CDEFGHIJ", 70000, 0, 0, 0);
  EXPECT_EQ(std::memcmp(best_times_table[0][0].name.data(), "AB CDEFG\0", 9), 0);
  // The length is given so that the zero byte is part of the name. Storing stops there, so the Z
  // is not kept and the rest of the field is zeros.
  insert_best_time(folder, std::string_view("XY\0Z", 4), 71000, 0, 0, 0);
  EXPECT_EQ(std::memcmp(best_times_table[0][1].name.data(), "XY\0\0\0\0\0\0\0", 9), 0);
}

TEST_F(BestTimesFileTest, TheSameEntryTwiceIsKeptAndSavedOnce) {
  load_best_times(folder);
  insert_best_time(folder, "TWICE{", 70000, 4, 0, 3);
  wait_for_best_times_saves();
  // With the file gone, another save would create it again. Its absence after the second insertion
  // shows that nothing was written.
  fs::remove(file());
  // The stored name has a space in place of the brace, so a repeat is found by comparing the name
  // as it would be stored, not as it was given.
  insert_best_time(folder, "TWICE{", 70000, 4, 0, 3);
  wait_for_best_times_saves();
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(best_times_table[4][1].time_ms, 600000u);
  // Another car is another entry.
  insert_best_time(folder, "TWICE{", 70000, 4, 0, 4);
  // At the same time the newer entry goes on top, so car 4 comes before car 3.
  EXPECT_EQ(best_times_table[4][0].car_model, 4);
  EXPECT_EQ(best_times_table[4][1].car_model, 3);
}

TEST_F(BestTimesFileTest, ATopTenNameIsRememberedWhenTheSettingsSaySo) {
  load_best_times(folder);
  config.cgm_gameplay.remember_name = 1;
  config.cgm_gameplay.default_name = "OLDNAME";
  config.cgm_gameplay.changed = 0;
  // 70000 to 70009 fill ranks 0 to 9, so each of these insertions is within the top ten when it is
  // made.
  for (int i = 0; i < 10; ++i) insert_best_time(folder, "FILL", 70000 + i, 0, 0, 0);
  EXPECT_EQ(config.cgm_gameplay.default_name, "FILL");
  EXPECT_EQ(config.cgm_gameplay.changed, 1);

  config.cgm_gameplay.changed = 0;
  insert_best_time(folder, "SLOWER", 80000, 0, 0, 0); // rank 10
  EXPECT_EQ(config.cgm_gameplay.default_name, "FILL");
  // With the setting off, even the fastest time leaves the remembered name and the changed mark
  // alone.
  config.cgm_gameplay.remember_name = 0;
  insert_best_time(folder, "FAST", 60000, 0, 0, 0);
  EXPECT_EQ(config.cgm_gameplay.default_name, "FILL");
  EXPECT_EQ(config.cgm_gameplay.changed, 0);
}

TEST_F(BestTimesFileTest, AFailedSaveKeepsTheOldFileAndTheNewEntryInMemory) {
  load_best_times(folder);
  const FileBytes before = read_file(file());
  test::LogCapture log;
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error that the save can handle.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // 100 bytes is far below the 11200 of the file, so the write is sure to fail. The hard limit is
  // left as it was, which allows the soft one to be raised again afterwards.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  insert_best_time(folder, "LOST", 70000, 5, 0, 0);
  // The limit is the process's: the save's thread writes under it too.
  wait_for_best_times_saves();
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(log.count("Failed to save high score file: "), 1u) << log.text();
  EXPECT_EQ(read_file(file()), before);
  EXPECT_STREQ(best_times_table[5][0].name.data(), "LOST");
  // The save goes through a temporary file, and one that failed must not remain in the folder.
  for (const auto& item : fs::directory_iterator(dir / "hillrn")) {
    EXPECT_EQ(item.path().filename(), "highscores.bin") << "left behind: " << item.path();
  }
}

TEST_F(BestTimesFileTest, SavingWithoutAFileCreatesZeroBlocksForTheOtherTracks) {
  load_best_times(folder);
  // The save finds no file to take the other tracks from, although the table in memory still has
  // them.
  fs::remove(file());
  insert_best_time(folder, "SOLO", 70000, 6, 0, 0);
  const FileBytes after = read_file(file());
  ASSERT_EQ(after.size(), 11200u);
  // Tracks 0 to 5 take 6 x 1600 = 9600 bytes and are zeros, which a load reads as unused places.
  // Track 6 is the last block.
  EXPECT_EQ(after.substr(0, 9600), FileBytes(9600, '\0'));
  EXPECT_EQ(after.substr(9600), bytes_of(best_times_table).substr(9600));
}

TEST_F(BestTimesFileTest, TheRaceEndDecisionFollowsTheTimesRank) {
  // Eleven times fill ranks 0 to 10, one past the top ten, so both sides of the limit for asking a
  // name can be tried.
  load_with_track2({61000, 62000, 63000, 64000, 65000, 66000, 67000, 68000, 69000, 70000, 71000});
  struct Case {
    std::uint32_t time;
    bool counts;
    RaceEndOutcome outcome;
    bool highlights;
  };
  for (const Case& c : {
           Case{65000, false, RaceEndOutcome::not_recorded, false},
           Case{60500, true, RaceEndOutcome::ask_name, true},
           Case{70000, true, RaceEndOutcome::ask_name, true},           // rank 9
           Case{70001, true, RaceEndOutcome::enter_default_name, true}, // rank 10
           Case{599999, true, RaceEndOutcome::enter_default_name, true},
           Case{600000, true, RaceEndOutcome::show_table, false},
           Case{0, true, RaceEndOutcome::show_table, false},
           // Under a minute: the next load would drop it, so it is not offered a place.
           Case{1, true, RaceEndOutcome::show_table, false},
           Case{59999, true, RaceEndOutcome::show_table, false},
           Case{60000, true, RaceEndOutcome::ask_name, true},
       }) {
    const RaceEndDecision d = decide_race_end(2, c.time, c.counts);
    EXPECT_EQ(d.outcome, c.outcome) << c.time;
    EXPECT_EQ(d.highlights, c.highlights) << c.time;
  }
  // Caps the placeholders too, so no place is left for a time of 200000. It is not entered, but it
  // is still highlighted, unlike a time outside the accepted range.
  for (auto& e : best_times_table[2]) e.time_ms = std::min<std::uint32_t>(e.time_ms, 100000);
  const RaceEndDecision slow = decide_race_end(2, 200000, true);
  EXPECT_EQ(slow.outcome, RaceEndOutcome::show_table);
  EXPECT_TRUE(slow.highlights);
}

TEST_F(BestTimesFileTest, ATopTenRaceAsksForANameAndEntersNothingYet) {
  load_best_times(folder);
  const FileBytes before = read_file(file());
  // Rank 0 among the placeholders, so the player is asked for a name. The result waits in
  // pending_best_time, and neither the table nor the file changes before the name is given.
  record_race_result(folder, 3, 70000, 1, 2);
  EXPECT_EQ(game::game_mode, 0);
  EXPECT_EQ(name_entry_pending, 1);
  EXPECT_EQ(name_entry_active, 1);
  EXPECT_EQ(attract_step, -1);
  EXPECT_EQ(highlighted_track, 3);
  EXPECT_EQ(highlighted_rank, 0);
  EXPECT_EQ(pending_best_time, 70000u);
  // Still 0, as this path sets no sound time. The path that enters the default name does.
  EXPECT_EQ(race_end_sound_at, 0);
  EXPECT_EQ(best_times_table[3][0].time_ms, 600000u);
  EXPECT_EQ(read_file(file()), before);
}

TEST_F(BestTimesFileTest, ALowerTimeIsEnteredAtOnceUnderTheDefaultName) {
  load_best_times(folder);
  // These take ranks 0 to 9, so 75000 lands at rank 10, the first that is entered without asking.
  for (int i = 0; i < 10; ++i) best_times_table[4][static_cast<std::size_t>(i)] = entry(61000 + i, "TOP");
  game::millisecond_clock = 123456;
  record_race_result(folder, 4, 75000, 1, 7);
  EXPECT_EQ(name_entry_active, 0);
  EXPECT_EQ(attract_step, 12);
  EXPECT_EQ(highlighted_rank, 10);
  const BestTimeEntry& e = best_times_table[4][10];
  EXPECT_EQ(e.time_ms, 75000u);
  EXPECT_EQ(std::string_view(e.name.data()), fixed_default_best_time_name);
  EXPECT_EQ(e.mirrored, 1);
  EXPECT_EQ(e.car_model, 7);
  EXPECT_STREQ(best_times_table[4][9].name.data(), "TOP");
  // Taken from the millisecond clock at the moment the result is recorded.
  EXPECT_EQ(race_end_sound_at, 123456);
  EXPECT_EQ(read_file(file()).substr(4 * 1600, 1600), bytes_of(best_times_table).substr(4 * 1600, 1600));
}

TEST_F(BestTimesFileTest, RacesThatDoNotCountRecordNothing) {
  load_best_times(folder);
  const BestTimesTable before = best_times_table;
  struct Case {
    std::uint8_t finished, cheat, demo;
    std::uint32_t time;
    std::int16_t attract_after;
  };
  // Both 0 and 255 in finished stop a race from counting, and so does a cheat. A demo race leaves
  // the attract step at 7, while the others move it to 18. In the last two rows the race counts,
  // but the time is outside the accepted range.
  for (const Case& c : {Case{0, 0, 0, 70000, 18}, Case{255, 0, 0, 70000, 18}, Case{1, 1, 0, 70000, 18},
                        Case{1, 0, 1, 70000, 7}, Case{1, 0, 0, 600000, 18}, Case{1, 0, 0, 0, 18}}) {
    // Set again for each case, because the previous one may have moved it on.
    attract_step = 7;
    game::car_race_records[0].finished = c.finished;
    race_cheat_used = c.cheat;
    game::demo_race = c.demo;
    record_race_result(folder, 6, c.time, 0, 0);
    EXPECT_EQ(attract_step, c.attract_after) << c.time;
    EXPECT_EQ(highlighted_rank, -1);
    EXPECT_EQ(name_entry_active, 0);
  }
  game::demo_race = 0;
  EXPECT_EQ(bytes_of(best_times_table), bytes_of(before));
}

TEST_F(BestTimesFileTest, ASlowTimeThatDoesNotPlaceIsHighlightedAsUnplaced) {
  load_best_times(folder);
  // Replaces the placeholders in each of the 100 rows, so a slower time has nothing left to push
  // out.
  for (auto& e : best_times_table[1]) e.time_ms = 100000;
  record_race_result(folder, 1, 200000, 0, 0);
  // One past the last rank, 99, which marks a time shown with the table but not in it. Code that
  // indexes rows by the highlighted rank has to allow for it.
  EXPECT_EQ(highlighted_rank, 100);
  EXPECT_EQ(highlighted_track, 1);
  EXPECT_EQ(pending_best_time, 200000u);
  EXPECT_EQ(attract_step, 2);
}

} // namespace
} // namespace tvl::cgm
