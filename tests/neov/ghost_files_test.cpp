// Ghost files: record and path formats written and read back, damaged and hostile records,
// which ghosts a file gives a race, the ranking after a race and the default phantom files.
#include "neov/ghost_files.hpp"
#include "core/player_notices.hpp"
#include "core/save_data_folder.hpp"

#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "records_fixture.hpp"
#include "support/bad_copy_names.hpp"
#include "support/log_capture.hpp"

#include <cstring>
#include <iterator>

#include <sys/stat.h>

namespace tvl::neov {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

using test::make_ghost;

Bytes record_bytes(GhostRecord& g) {
  Bytes out;
  write_ghost_record(&g, out);
  return out;
}

TEST(GhostFormat, RecordsReadBackAndWriteBackByteIdentical) {
  auto g = make_ghost("ABCDEFGHIJKLM", best_role, 180000, 3);
  const Bytes bytes = record_bytes(*g);
  EXPECT_EQ(bytes.size(), 38u + 4 + 4 + 1 + 2 * 8 + 4 + 4 * 40 + 4);
  GhostRecord back;
  GhostReader in(bytes);
  ASSERT_TRUE(read_ghost_record(back, in, bytes.size()));
  EXPECT_TRUE(in.at_end());
  EXPECT_STREQ(back.driver_name.data(), "ABCDEFGHIJKL"); // 13 bytes of name keep 12 characters
  EXPECT_EQ(back.race_time, 180000u);
  EXPECT_EQ(back.path.current_path, 1);
  EXPECT_EQ(back.path.path_state[0], 0x55);
  EXPECT_EQ(back.path.samples, g->path.samples);
  EXPECT_EQ(record_bytes(back), bytes);

  // Changing any covered byte breaks the checksum; the role changes the label.
  Bytes damaged = bytes;
  damaged[24] ^= 1; // race time
  GhostReader bad(damaged);
  EXPECT_FALSE(read_ghost_record(back, bad, damaged.size()));
  auto free_ghost = make_ghost("X", free_role, 1, 1);
  GhostRecord labelled;
  const Bytes free_bytes = record_bytes(*free_ghost);
  GhostReader free_in(free_bytes);
  ASSERT_TRUE(read_ghost_record(labelled, free_in, free_bytes.size()));
  EXPECT_STREQ(labelled.label.data(), "Free");
}

TEST(GhostFormat, EmptyPathsAndOlderLayouts) {
  // m = 0: the writer emits 25 bytes of path, a reader takes 8 and keeps no ghost.
  GhostRecord empty;
  reserve_zpath(empty.path, 1, 0, 0, 1);
  const Bytes bytes = record_bytes(empty);
  EXPECT_EQ(bytes.size(), 38u + 25u);
  GhostRecord back;
  GhostReader in(bytes);
  EXPECT_FALSE(read_ghost_record(back, in, bytes.size()));
  EXPECT_EQ(in.position(), 38u + 8u);

  // Version 5 path: pairs of start and state, 32-byte samples of which 28 are kept.
  Bytes v5;
  test::put(v5, std::int32_t{5});
  test::put(v5, std::int32_t{1});
  for (std::int32_t v : {0, 7, 2, 9}) test::put(v5, v);
  test::put(v5, std::int32_t{2});
  for (int i = 0; i < 64; ++i) v5.push_back(static_cast<std::uint8_t>(i + 1));
  test::put(v5, 900.0f);
  ZPath z;
  GhostReader r5(v5);
  read_zpath(z, r5);
  EXPECT_TRUE(r5.at_end());
  ASSERT_EQ(z.sample_count, 2);
  EXPECT_EQ(z.path_start[1], 2);
  EXPECT_EQ(z.path_state[0], 7);
  EXPECT_EQ(z.samples[40], 33); // second sample starts after the skipped 4 bytes
  EXPECT_EQ(z.samples[28], 0);  // its timed part stays clear

  // A reference path file of kind 2 read as a reference path.
  Bytes xpath;
  test::put(xpath, std::int32_t{2});
  test::put(xpath, std::int32_t{8});
  test::put(xpath, std::int32_t{1});
  xpath.push_back(2);
  for (std::int32_t v : {0, 3, 0, 0}) test::put(xpath, v);
  test::put(xpath, std::int32_t{3});
  xpath.resize(xpath.size() + 300, 0x11);
  test::put(xpath, 900.0f);
  ZPath reference;
  GhostReader rx(xpath);
  read_xpath_file(reference, rx);
  EXPECT_EQ(reference.sample_count, 3);
  EXPECT_EQ(reference.sample_kind, 2);
  EXPECT_EQ(reference.samples.size(), 300u);
}

// A version-8 record as an arcade drive may hold it: one path of c samples of the given file kind
// (28, 40 or 100 bytes each), with the checksum the reader computes over what it keeps.
Bytes drive_record(std::uint8_t kind, std::int32_t c, std::uint32_t time) {
  GhostRecord g;
  std::strncpy(g.driver_name.data(), "ARC", 12);
  g.role = best_role;
  g.race_time = time;
  g.laps = 3;
  const std::uint32_t file_size = zpath_sample_size[kind];
  Bytes samples(static_cast<std::size_t>(c) * file_size);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // What the reader holds: 40-byte samples, the file's bytes first, the rest clear; a
  // position-only path keeps its kind, any other becomes a timed one.
  reserve_zpath(g.path, 2, c, 0, 1);
  g.path.sample_count = c;
  g.path.current_path = 1;
  g.path.path_start[1] = c;
  g.path.sample_kind = kind == 0 ? 0 : 1;
  for (std::int32_t i = 0; i < c; ++i)
    std::memcpy(g.path.samples.data() + i * 40, samples.data() + i * file_size, std::min(file_size, 40u));
  Bytes out;
  test::put(out, std::int32_t{8});
  test::put(out, g.date_code);
  out.insert(out.end(), {g.handling_choice, g.colour, g.car_model});
  out.insert(out.end(), g.driver_name.begin(), g.driver_name.end());
  test::put(out, g.race_time);
  out.insert(out.end(), {g.laps, g.role});
  test::put(out, ghost_checksum(g));
  test::put(out, std::int32_t{8});
  test::put(out, std::int32_t{1});
  out.push_back(kind);
  for (std::int32_t v : {0, c, 0, 0}) test::put(out, v);
  test::put(out, c);
  out.insert(out.end(), samples.begin(), samples.end());
  test::put(out, 900.0f);
  return out;
}

TEST(GhostFormat, EveryPathKindSurvivesARewrite) {
  // The 159-byte phantom file of a position-only ghost, and the same for each file kind, each
  // followed by a second ghost: read, written back as the game rewrites it, read again.
  for (std::uint8_t kind : {0, 1, 2}) {
    Bytes file = drive_record(kind, 3, 100000);
    if (kind == 0) EXPECT_EQ(file.size() + 4, 159u);
    const Bytes second = drive_record(1, 2, 120000);
    file.insert(file.end(), second.begin(), second.end());
    GhostReader in(file);
    GhostRecord first_ghost, second_ghost;
    ASSERT_TRUE(read_ghost_record(first_ghost, in, file.size())) << int(kind);
    ASSERT_TRUE(read_ghost_record(second_ghost, in, file.size())) << int(kind);

    Bytes rewritten;
    write_ghost_record(&first_ghost, rewritten);
    write_ghost_record(&second_ghost, rewritten);
    GhostReader again(rewritten);
    GhostRecord a, b;
    ASSERT_TRUE(read_ghost_record(a, again, rewritten.size())) << int(kind);
    ASSERT_TRUE(read_ghost_record(b, again, rewritten.size())) << int(kind);
    EXPECT_TRUE(again.at_end());
    EXPECT_EQ(a.path.samples, first_ghost.path.samples);
    EXPECT_EQ(a.path.sample_kind, first_ghost.path.sample_kind);
    EXPECT_EQ(b.race_time, 120000u);
  }
}

TEST(GhostFormat, HostileRecordsAreRefusedWithoutCrash) {
  auto g = make_ghost("A", best_role, 100000, 3, 3);
  const Bytes good = record_bytes(*g);
  // Every truncation.
  for (std::size_t n = 0; n < good.size(); ++n) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    GhostRecord back;
    GhostReader in(cut);
    bool ok = true;
    try {
      ok = read_ghost_record(back, in, cut.size());
    } catch (const std::runtime_error&) {
      ok = false;
    }
    EXPECT_FALSE(ok) << n;
  }
  // Counts and kinds out of range: refused before anything is allocated for them.
  struct Case {
    std::size_t offset;
    std::int32_t value;
    const char* message;
  };
  const std::size_t path = 38;
  const Case cases[] = {{path + 4, 0x7FFFFFFF, "Exceeded limit of 0 zpaths"},
                        {path + 4, -1, "Exceeded limit of 0 zpaths"},
                        {path + 4 + 4 + 1 + 16, 0x40000000, "Exceeded limit of 13107 total samples in zpath"},
                        {path + 4 + 4 + 1 + 16, 13000, "Ghost file ends early"},
                        {path + 4 + 4 + 1, 99, "Invalid zpath path start"},
                        {path + 8, 7, "Unknown zpath sample kind 7"}};
  for (const Case& c : cases) {
    Bytes bad = good;
    if (c.offset == path + 8)
      bad[c.offset] = static_cast<std::uint8_t>(c.value);
    else
      std::memcpy(bad.data() + c.offset, &c.value, 4);
    GhostRecord back;
    GhostReader in(bad);
    try {
      read_ghost_record(back, in, bad.size());
      ADD_FAILURE() << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

class GhostFilesTest : public test::RecordsTest {
protected:
  ~GhostFilesTest() override {
    ghost_table = GhostTable{};
    ghost_recording_enabled = 0;
  }
  fs::path phantom() { return phantom_file_path(folder); }
  void write_phantom(std::vector<GhostRecord*> ghosts) {
    Bytes out;
    for (GhostRecord* g : ghosts) write_ghost_record(g, out);
    test::put(out, std::int32_t{0});
    test::write_file(phantom(), out);
  }
  void load() {
    ghost_table.count = 0;
    load_ghost_file(phantom(), true);
  }
  // A guest's (or the signed-in player's) race of the given time, recorded and ranked.
  void race(std::uint32_t time) {
    ghost_table.recording = make_ghost("", no_role, 0, 0, 5);
    ghost_table.recording->path.current_path = 0;
    ghost_table.recording->path.path_start[1] = 0;
    ghost_table.recording->path.path_start[0] = 0;
    ghost_recording_enabled = 1;
    save_track_ghosts(folder, time, 3);
    load();
  }
};

TEST_F(GhostFilesTest, WhichGhostsAFileGivesARace) {
  auto best = make_ghost("B", best_role, 100000, 3);
  auto other_laps = make_ghost("L", recent_role, 100000, 4);
  auto free_ghost = make_ghost("F", free_role, 100000, 3);
  write_phantom({best.get(), other_laps.get(), free_ghost.get()});
  EXPECT_EQ(phantom().filename(), "phan1_3.rom");
  load();
  EXPECT_EQ(ghost_table.count, 2); // the four-lap ghost is not for a three-lap race
  free_game_percentage = 0;
  load();
  EXPECT_EQ(ghost_table.count, 1); // free games off: no free-game ghost

  // Damaged inside the last record, or cut short: the ghosts before the damage stay, the player is
  // told which file, and the file is kept aside at once, each damage under a name of its own, and
  // repaired to the records before the damage.
  free_game_percentage = 15;
  const Bytes whole = test::read_file(phantom());
  Bytes flipped = whole;
  flipped[flipped.size() - 30] ^= 0xFF; // inside the last record's samples
  const std::pair<Bytes, const char*> cases[] = {
      {flipped, "stops at a record whose checksum fails"},
      {Bytes(whole.begin(), whole.end() - 30), "Ghost file ends early"}};
  const fs::path copies[] = {phantom().string() + ".bad", phantom().parent_path() / "phan1_3.rom.1.bad"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& [damaged, told] = cases[i];
    SCOPED_TRACE(told);
    write_phantom({best.get(), other_laps.get(), free_ghost.get()});
    test::write_file(phantom(), damaged);
    take_player_notices();
    tvl::test::LogCapture log;
    load();
    EXPECT_EQ(ghost_table.count, 1); // the ghosts before the damage stay
    const std::vector<PlayerNotice> problems = take_player_notices();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].text.find("\"" + phantom().string() + "\" stops at"), std::string::npos)
        << problems[0].text;
    EXPECT_NE(problems[0].text.find(told), std::string::npos) << problems[0].text;
    EXPECT_NE(problems[0].text.find("kept as " + copies[i].filename().string()), std::string::npos)
        << problems[0].text;
    EXPECT_NE(log.text().find(problems[0].text), std::string::npos) << log.text();
    EXPECT_EQ(test::read_file(copies[i]), damaged);
    load();
    EXPECT_EQ(ghost_table.count, 1);
    EXPECT_TRUE(take_player_notices().empty()) << "repaired when it was kept aside";
    ghost_table.recording = make_ghost("", no_role, 0, 0, 5);
    ghost_recording_enabled = 1;
    save_track_ghosts(folder, 99000, 3);
    EXPECT_EQ(test::read_file(copies[i]), damaged);
  }
  EXPECT_EQ(test::read_file(copies[0]), cases[0].first);
}

// A phantom file damaged the same way again is not copied again; with every name for a copy taken
// it is left as it is, and the race's ghost is not saved over it.
TEST_F(GhostFilesTest, ADamagedPhantomFileIsKeptOnceOrLeftAsItIs) {
  auto best = make_ghost("B", best_role, 100000, 3);
  write_phantom({best.get()});
  Bytes damaged = test::read_file(phantom());
  damaged[damaged.size() - 30] ^= 0xFF;
  for (int run = 0; run < 3; ++run) {
    test::write_file(phantom(), damaged);
    take_player_notices();
    load();
    const std::vector<PlayerNotice> told = take_player_notices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].text.find("kept as phan1_3.rom.bad"), std::string::npos) << told[0].text;
  }
  EXPECT_EQ(test::read_file(phantom().string() + ".bad"), damaged);
  EXPECT_FALSE(fs::exists(phantom().parent_path() / "phan1_3.rom.1.bad"));

  Bytes other = damaged;
  other[other.size() - 31] ^= 0xFF;
  test::write_file(phantom(), other);
  tvl::test::take_every_bad_copy_name(phantom().string() + ".bad");
  take_player_notices();
  load();
  const std::vector<PlayerNotice> told = take_player_notices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].text.find("so it is left as it is and no ghost of this track is saved in this run"),
            std::string::npos)
      << told[0].text;
  ghost_table.recording = make_ghost("", no_role, 0, 0, 5);
  ghost_recording_enabled = 1;
  EXPECT_NO_THROW(save_track_ghosts(folder, 99000, 3));
  EXPECT_EQ(test::read_file(phantom()), other);
}

TEST_F(GhostFilesTest, GuestRacesFillTheRecentListNewestFirst) {
  free_game_percentage = 0; // no free-game ghost to take the first race
  for (std::uint32_t t : {100000u, 101000u, 102000u}) race(t);
  ASSERT_EQ(ghost_table.count, 3);
  EXPECT_EQ(ghost_table.ghosts[0]->race_time, 102000u);
  EXPECT_EQ(ghost_table.ghosts[2]->race_time, 100000u);
  EXPECT_STREQ(ghost_table.ghosts[0]->driver_name.data(), "DRIVER");
  for (std::uint32_t t : {103000u, 104000u, 105000u}) race(t);
  ASSERT_EQ(ghost_table.count, 5);
  EXPECT_EQ(ghost_table.ghosts[4]->race_time, 101000u); // the oldest dropped out
}

TEST_F(GhostFilesTest, SignedInPlayerBecomesBestThenSecond) {
  free_game_percentage = 0;
  test::write_file(players_dir() / "players.rwm",
                   test::players_file(25, {test::make_profile("ANN", "1111")}));
  sign_in_player(make_phone_key("1111"));
  race(100000);
  ASSERT_EQ(ghost_table.count, 1);
  EXPECT_EQ(ghost_table.ghosts[0]->role, best_role);
  EXPECT_STREQ(ghost_table.ghosts[0]->driver_name.data(), "ANN");
  race(110000); // slower than the best, no second yet
  ASSERT_EQ(ghost_table.count, 2);
  EXPECT_EQ(ghost_table.ghosts[1]->role, second_role);
  EXPECT_EQ(ghost_table.ghosts[1]->race_time, 110000u);
  race(120000); // slower than both: a recent ghost
  ASSERT_EQ(ghost_table.count, 3);
  EXPECT_EQ(ghost_table.ghosts[2]->role, recent_role);
  race(90000); // fastest: best, the old best second, the old second dropped
  ASSERT_EQ(ghost_table.count, 3);
  EXPECT_EQ(ghost_table.ghosts[0]->race_time, 90000u);
  EXPECT_EQ(ghost_table.ghosts[1]->race_time, 100000u);
}

TEST_F(GhostFilesTest, DefaultPhantomFilesNeverReplaceRecordedGhosts) {
  write_default_phantom_files(); // no PHAN folder yet: nothing
  EXPECT_FALSE(fs::exists(dir / "neovis" / "PHAN"));
  auto best = make_ghost("B", best_role, 100000, 3);
  write_phantom({best.get()});
  const Bytes recorded = test::read_file(phantom());
  const mode_t old_mask = ::umask(0);
  write_default_phantom_files();
  ::umask(old_mask);
  EXPECT_EQ(fs::status(dir / "neovis" / "PHAN" / "dev_tphan8_0.rom").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "neovis" / "PHAN")) ++files;
  EXPECT_EQ(files, 288u);
  EXPECT_EQ(test::read_file(phantom()), recorded);
  const Bytes empty = test::read_file(dir / "neovis" / "PHAN" / "dev_tphan8_0.rom");
  EXPECT_EQ(empty.size(), 38u + 25u);
  GhostRecord g;
  GhostReader in(empty);
  EXPECT_FALSE(read_ghost_record(g, in, empty.size()));
}

} // namespace
} // namespace tvl::neov
