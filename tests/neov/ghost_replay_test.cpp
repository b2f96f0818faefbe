// Ghost replay: the player's drive recorded path by path across crashes, replayed as a ghost
// interpolated between its samples and hidden past them, time-scaled, and the paths of every
// stored zpath version replayed alike.
#include "neov/ghost_replay.hpp"

#include "core/player_notices.hpp"

#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "neov/ghost_files.hpp"
#include "neov/link_slots.hpp"
#include "neov/race_finish.hpp"
#include "neov/record_globals.hpp"
#include "race_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/shared_repro.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace tvl::neov {
namespace {

class GhostReplayTest : public tvl::test::RaceTest {
protected:
  void SetUp() override {
    tvl::test::RaceTest::SetUp();
    linked_cabinets = 1;
    cabinet_id = 0;
    link_slots[0].state.fill(0);
    explorer_race = 0;
    set_up_ghosts(0, nullptr, nullptr);
    game::car_race_records[0].orientation = game::identity_matrix3;
  }

  // One displayed frame 100 ms on with car 0 at scene x.
  void frame(float x, bool crashing = false) {
    clock_.advance_ms(100);
    game::advance_clocks();
    game::car_sim_records[0].reset_countdown = crashing ? 10 : -1;
    drive_to(0, x);
    update_ghosts();
  }

  // Drives n frames 40 units apart from x on, returning where it ended.
  float drive(float x, int n) {
    for (int i = 0; i < n; ++i) frame(x += 40.0f);
    return x;
  }
};

TEST_F(GhostReplayTest, CrashesSplitTheDriveIntoPathsAndShortPiecesAreDropped) {
  ASSERT_EQ(ghost_replay.recording, 1);
  const ZPath& z = ghost_table.recording->path;
  float x = drive(0.0f, 10);
  frame(x, true);
  x = drive(x, 5);
  frame(x, true);
  x = drive(x, 2);
  frame(x, true);
  EXPECT_EQ(z.current_path, 2) << "the two-sample piece is dropped";
  EXPECT_EQ(z.sample_count, 15);
  // Standing still adds no sample: its state is kept in the last one.
  x = drive(x, 3);
  game::car_sim_records[0].flags = 0x40;
  frame(x);
  EXPECT_EQ(z.sample_count, 18);
  EXPECT_EQ(zpath_sample(z, 17).state & 0x40, 0x40u);
  game::car_sim_records[0].flags = 0;
  frame(x, true);
  EXPECT_EQ(z.current_path, 3);
  EXPECT_EQ(z.path_start[1], 10);
  EXPECT_EQ(z.path_start[2], 15);
  EXPECT_EQ(z.path_start[3], 18);
}

TEST_F(GhostReplayTest, ARecordedDriveReplaysBetweenItsSamplesAndHidesPastThem) {
  drive(0.0f, 8);
  frame(320.0f, true);
  // The recording becomes the race's ghost, as the phantom file gives it to the next race.
  GhostRecord recorded = *ghost_table.recording;
  std::vector<std::uint8_t> bytes;
  recorded.role = best_role;
  recorded.laps = 3;
  recorded.race_time = 1000;
  write_ghost_record(&recorded, bytes);
  GhostReader in(bytes);
  ghost_table.ghosts[0] = std::make_unique<GhostRecord>();
  ASSERT_TRUE(read_ghost_record(*ghost_table.ghosts[0], in, bytes.size()));
  ghost_table.count = 1;
  const ZPath& z = ghost_table.ghosts[0]->path;
  const TimedSample a = zpath_sample(z, 2), b = zpath_sample(z, 3);

  game::Vec3 p;
  game::Matrix3 m;
  float d = 0.0f;
  ++game::frame_counter;
  ASSERT_TRUE(ghost_pose_at_time(0, (a.time + b.time) / 2, p, m, d));
  EXPECT_NEAR(p.x, (a.position.x + b.position.x) / 2, 0.01f);
  EXPECT_NEAR(d, (a.track_distance + b.track_distance) / 2, 0.01f);
  EXPECT_NEAR(m[0], 1.0f, 1e-4f) << "the car's rotation comes back whole";
  // Asked again in the same frame, the cached pose answers whatever the time.
  ASSERT_TRUE(ghost_pose_at_time(0, 0, p, m, d));
  EXPECT_NEAR(p.x, (a.position.x + b.position.x) / 2, 0.01f);
  ++game::frame_counter;
  EXPECT_FALSE(ghost_pose_at_time(0, zpath_sample(z, 7).time + 500, p, m, d)) << "past the last sample";

  // Twice the recorded time: the ghost drives at half speed.
  set_ghost_time_scale(ghost_table.ghosts[0].get(), 2000);
  EXPECT_FLOAT_EQ(ghost_table.ghosts[0]->time_scale, 2.0f);
  ++game::frame_counter;
  ASSERT_TRUE(ghost_pose_at_time(0, a.time + b.time, p, m, d));
  EXPECT_NEAR(p.x, (a.position.x + b.position.x) / 2, 0.01f);
}

// A zpath of the given stored version holding one path of three samples at x = 0, 100, 200 and
// times 0, 1000, 2000 (the older versions carry no time: their samples come back untimed).
std::vector<std::uint8_t> zpath_of_version(std::int32_t version) {
  std::vector<std::uint8_t> out;
  const auto put = [&out](auto v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
  };
  put(version);
  put(std::int32_t{1});
  if (version >= 6) put(std::uint8_t{1});
  const std::int32_t starts[2] = {0, 3};
  if (version >= 6) {
    put(starts[0]);
    put(starts[1]);
    put(std::int32_t{0});
    put(std::int32_t{0});
  } else {
    put(starts[0]);
    put(std::int32_t{0});
    put(starts[1]);
    put(std::int32_t{0});
  }
  put(std::int32_t{3});
  const std::size_t size = version >= 7 ? 40 : version == 6 ? 36 : version == 5 ? 32 : 28;
  for (int i = 0; i < 3; ++i) {
    TimedSample s;
    s.position = {100.0f * static_cast<float>(i), 0.0f, 0.0f};
    s.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    s.track_distance = 100.0f * static_cast<float>(i);
    s.time = 1000 * i;
    const auto* p = reinterpret_cast<const std::uint8_t*>(&s);
    out.insert(out.end(), p, p + std::min<std::size_t>(size, sizeof s));
    out.resize(out.size() + (size > sizeof s ? size - sizeof s : 0), 0);
  }
  put(900.0f);
  return out;
}

TEST_F(GhostReplayTest, PathsOfEveryStoredVersionReplay) {
  for (const std::int32_t version : {6, 7, 8}) {
    const std::vector<std::uint8_t> bytes = zpath_of_version(version);
    GhostReader in(bytes);
    GhostRecord g;
    read_zpath(g.path, in);
    ASSERT_EQ(g.path.current_path, 1) << version;
    game::Vec3 p;
    game::Matrix3 m;
    float d = 0.0f;
    ASSERT_TRUE(zpath_sample_at(g.path, 0, 1500.0f, p, m, d)) << version;
    EXPECT_NEAR(p.x, 150.0f, 0.01f) << version;
    EXPECT_NEAR(m[8], 1.0f, 1e-4f) << version;
  }
  // Versions 4 and 5 hold positions and rotations only: read, but never timed for a replay.
  for (const std::int32_t version : {4, 5}) {
    const std::vector<std::uint8_t> bytes = zpath_of_version(version);
    GhostReader in(bytes);
    GhostRecord g;
    read_zpath(g.path, in);
    EXPECT_EQ(g.path.current_path, 1) << version;
    EXPECT_EQ(g.path.sample_kind, 0) << version;
    game::Vec3 p;
    game::Matrix3 m;
    float d = 0.0f;
    EXPECT_FALSE(zpath_sample_at(g.path, 0, 500.0f, p, m, d)) << version;
  }
}

TEST_F(GhostReplayTest, ARaceOfThisCabinetRecordsWhateverNumberItNegotiated) {
  struct Case {
    std::uint8_t cabinet;
    std::uint32_t cabinets;
    std::uint16_t flags;
    std::uint8_t recording;
  };
  const Case cases[] = {
      {0, 1, 0, 1},                // alone, as cabinet 0
      {3, 1, 0, 1},                // alone, as cabinet 3: still race slot 0
      {0, 1, race_flag_drones, 0}, // with computer cars
      {0, 0, 0, 0},                // not in the race
  };
  for (const Case& c : cases) {
    cabinet_id = c.cabinet;
    linked_cabinets = c.cabinets;
    link_cabinet.set_state_u16(0, link_state_flags, c.flags);
    set_up_ghosts(0, nullptr, nullptr);
    EXPECT_EQ(ghost_replay.recording, c.recording) << int{c.cabinet} << " " << c.cabinets << " " << c.flags;
  }
}

// Appends one path of samples (position, distance, time) to a reference zpath.
void add_reference_path(ZPath& z, const std::vector<TimedSample>& samples) {
  for (const TimedSample& s : samples) {
    std::memcpy(z.samples.data() + static_cast<std::size_t>(z.sample_count) * z.sample_size(), &s, sizeof s);
    ++z.sample_count;
  }
  ++z.current_path;
  z.path_start[static_cast<std::size_t>(z.current_path)] = z.sample_count;
}

TimedSample at(float x, float z, float distance, std::int32_t time) {
  TimedSample s;
  s.position = {x, 0.0f, z};
  s.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
  s.track_distance = distance;
  s.time = time;
  return s;
}

TEST_F(GhostReplayTest, ReferenceBranchesTakeTheMainPathsClockAndTheLoopBackIsFound) {
  set_up_reference_paths(0, nullptr);
  ZPath& z = reference_paths.path;
  ASSERT_EQ(z.sample_kind, 2);
  // The main path: a circle of 24 samples 15 degrees apart, 50 along the track and 1 s apart,
  // ending just short of where it began.
  std::vector<TimedSample> main;
  for (int i = 0; i < 24; ++i) {
    const float a = static_cast<float>(i) * 3.14159265f / 12.0f;
    main.push_back(at(200.0f * std::cos(a), 200.0f * std::sin(a), 50.0f * static_cast<float>(i), 1000 * i));
  }
  add_reference_path(z, main);
  // A branch beside the track from 100 to 300 along it, on a clock of its own.
  add_reference_path(
      z, {at(100.0f, 40.0f, 0.0f, 70000), at(200.0f, 40.0f, 0.0f, 71000), at(300.0f, 40.0f, 0.0f, 74000)});
  // A branch whose start the track does not know stays out of the table.
  neov_progress(tvl::test::ProgressRomWriter::Zone{.x_min = 0.0f, .x_max = 2000.0f}, 1000.0f);
  add_reference_path(
      z, {at(-100.0f, 0.0f, 0.0f, 0), at(-200.0f, 0.0f, 0.0f, 1000), at(-300.0f, 0.0f, 0.0f, 2000)});
  resolve_reference_paths();

  ASSERT_EQ(reference_paths.branches.size(), 1u);
  const ReferenceBranch& b = reference_paths.branches[0];
  EXPECT_FLOAT_EQ(b.margin_sq, 90.0f * 90.0f);
  EXPECT_FLOAT_EQ(b.start_distance, 100.0f);
  EXPECT_FLOAT_EQ(b.length, 200.0f);
  EXPECT_FLOAT_EQ(b.min_x, 10.0f);
  EXPECT_FLOAT_EQ(b.max_x, 390.0f);
  EXPECT_FLOAT_EQ(b.min_z, -50.0f);
  EXPECT_FLOAT_EQ(b.max_z, 130.0f);
  // The main path passes distance 100 at 2 s: the branch runs from there on its own pace.
  const TimedSample middle = zpath_sample(z, 25);
  EXPECT_FLOAT_EQ(middle.track_distance, 100.0f + 200.0f * 1000.0f / 4000.0f);
  EXPECT_EQ(middle.time, 3000);
  EXPECT_EQ(zpath_sample(z, 26).time, 6000);

  EXPECT_EQ(reference_paths.first_time, 0);
  EXPECT_EQ(reference_paths.last_time, 23000);
  // Just beyond the end the circle is back at its start.
  EXPECT_EQ(reference_paths.loop_back_index, 0);
  EXPECT_EQ(reference_paths.loop_back_time, 0);
}

// A reference-path file whose stamps lie before the race start (the damaged file that once
// overflowed the branch timing) is refused with its name, in the log and to the player, and the
// race runs without reference paths.
TEST_F(GhostReplayTest, ADamagedReferencePathFileIsRefusedByName) {
  const std::filesystem::path repro = tvl::test::shared_repro_file("xpath-ub-branch-time-span-overflow.rwm");
  if (repro.empty()) GTEST_SKIP() << "the shared damaged-file folder is not above the source tree";
  tvl::test::TempDir dir{"tvl-xpath"};
  std::ofstream(dir.path() / "tarnvale.toml") << "[display]\n";
  Config config(dir.path() / "tarnvale.toml", false);
  config.set_asset_folder(dir.path());
  AssetStore store(&config);
  ghost_track = 0;
  const std::filesystem::path file = xpath_file_path(store);
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::copy_file(repro, file);
  tvl::test::LogCapture log;
  take_player_notices();
  set_up_reference_paths(0, &store);
  // Named to the player, as the track goes on.
  const std::vector<PlayerNotice> told = take_player_notices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].title, "Game Data Damaged");
  EXPECT_NE(told[0].text.find("\"XPATH/xpath1.rwm\" cannot be read"), std::string::npos) << told[0].text;
  EXPECT_NE(log.text().find(told[0].text), std::string::npos) << log.text();
  EXPECT_EQ(reference_paths.path.sample_count, 0);
  EXPECT_TRUE(reference_paths.branches.empty());
  AssetStore::clear_instance();
}

TEST_F(GhostReplayTest, AGhostFinishesOnceTheRaceClockPassesItsTime) {
  ghost_table.count = 0;
  track_lap_setting = 3;
  struct Case {
    std::uint8_t laps;
    std::uint8_t hidden;
    std::int32_t target;
    std::int32_t elapsed;
    std::int32_t finish;
  };
  const Case cases[] = {
      {3, 0, 4000, 3999, 0},    // not there yet
      {3, 0, 4000, 4000, 4000}, // the clock passed its time
      {3, 1, 4000, 9000, 0},    // hidden ghosts take no place
      {2, 0, 4000, 9000, 0},    // another lap count never finishes
  };
  for (const Case& c : cases) {
    auto g = std::make_unique<GhostRecord>();
    g->laps = c.laps;
    g->hidden = c.hidden;
    g->race_time = 5000;
    g->target_time = c.target;
    ghost_table.ghosts[0] = std::move(g);
    ghost_table.count = 1;
    game::set_countdown(300000);
    clock_.advance_ms(c.elapsed);
    game::advance_clocks();
    EXPECT_EQ(race_slot_finish_time(game::race_car_count), c.finish) << c.laps << " " << c.elapsed;
    EXPECT_EQ(race_slot_finish_time(game::race_car_count + 1), 0) << "beyond the loaded ghosts";
  }
}

} // namespace
} // namespace tvl::neov
