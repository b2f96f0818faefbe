// Track progress: progress.rom read within its bytes and limits, the zone distance, every car's
// distance growing along the track with the lap wrap and its checks, and the wrong-way flag.
#include "neov/track_progress.hpp"

#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "game/camera_base.hpp"
#include "game/camera_control.hpp"
#include "game/car_dynamics.hpp"
#include "neov/ghost_record.hpp"
#include "neov/race_seams.hpp"
#include "race_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/shared_repro.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvl::neov {
namespace {

using tvl::test::ProgressRomWriter;

std::string error_of(const std::vector<std::uint8_t>& bytes) {
  try {
    parse_progress_file(bytes);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// An asset folder of its own whose first track's progress.rom a test writes.
struct FirstTrackFolder {
  tvl::test::TempDir dir{"tvl-progress"};
  Config config;
  AssetStore store;
  std::filesystem::path file = dir.path() / "unknown" / "TRACKS" / "TRACK1" / "progress.rom";

  static std::filesystem::path settings_file(const std::filesystem::path& folder) {
    std::ofstream(folder / "tarnvale.toml") << "[display]\n";
    return folder / "tarnvale.toml";
  }
  FirstTrackFolder() : config(settings_file(dir.path()), false), store(&config) {
    config.set_asset_folder(dir.path());
    std::filesystem::create_directories(file.parent_path());
  }
  ~FirstTrackFolder() { AssetStore::clear_instance(); }
};

TEST(ProgressFileTest, ReadsPlanesRecordsZonesAndLapLength) {
  ProgressRomWriter w;
  ProgressRomWriter::Zone z;
  z.planes = {{1, 1}};
  z.kind = 2;
  z.p = {5.0f, 6.0f, 0.0f, 7.0f, 8.0f};
  w.i32(2).u32(2).plane(1.0f, 0.0f, -3.0f).plane(0.0f, 1.0f, 4.0f);
  w.u32(1).zeros(12).u32(1).zone(z).f32(12345.0f);
  const ProgressFile f = parse_progress_file(w.bytes);
  ASSERT_EQ(f.planes.size(), 2u);
  EXPECT_EQ(f.planes[1].nz, 1.0f);
  EXPECT_EQ(f.planes[1].d, 4.0f);
  EXPECT_EQ(f.record_count, 1u);
  ASSERT_EQ(f.zones.size(), 1u);
  EXPECT_EQ(f.zones[0].plane_count, 1);
  EXPECT_EQ(f.zones[0].plane[0], 1);
  EXPECT_EQ(f.zones[0].p[4], 8.0f);
  EXPECT_EQ(f.lap_length, 12345.0f);

  ProgressRomWriter other;
  other.i32(3).u32(5000);
  EXPECT_TRUE(parse_progress_file(other.bytes).zones.empty()) << "another version loads nothing";
}

// Counts beyond the tables' limits and zones naming planes that are not there refuse the file;
// a file ending inside its tables is short, however large a count claims it is.
TEST(ProgressFileTest, RefusesDamagedCountsAndPlanesAndNeverReadsPastTheBytes) {
  const auto with_zone = [](ProgressRomWriter::Zone z, std::uint32_t planes) {
    ProgressRomWriter w;
    w.i32(2).u32(planes);
    for (std::uint32_t i = 0; i < planes; ++i) w.plane(1.0f, 0.0f, 0.0f);
    w.u32(0).u32(1).zone(z).f32(0.0f);
    return w.bytes;
  };
  ProgressRomWriter::Zone five;
  five.planes = {{0, 0}};
  five.plane_count_override = 5;
  ProgressRomWriter::Zone past;
  past.planes = {{0, 0}, {2, 0}};
  ProgressRomWriter::Zone negative;
  negative.planes = {{-1, 0}};
  ProgressRomWriter too_many_planes, too_many_records, too_many_zones;
  too_many_planes.i32(2).u32(1025);
  too_many_records.i32(2).u32(0).u32(1025);
  too_many_zones.i32(2).u32(0).u32(0).u32(257);
  for (const auto& bytes : {too_many_planes.bytes, too_many_records.bytes, too_many_zones.bytes,
                            with_zone(five, 1), with_zone(past, 2), with_zone(negative, 1)}) {
    EXPECT_EQ(error_of(bytes), "Invalid progress file");
  }

  const std::vector<std::uint8_t> whole = with_zone(ProgressRomWriter::Zone{}, 2);
  ASSERT_EQ(error_of(whole), "");
  for (const std::size_t cut : {std::size_t{2}, std::size_t{10}, std::size_t{50}, whole.size() - 1}) {
    EXPECT_EQ(error_of({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)}),
              "progress.rom ends early")
        << cut;
  }
  ProgressRomWriter claims;
  claims.i32(2).u32(1024);
  EXPECT_EQ(error_of(claims.bytes), "progress.rom ends early");
}

// A refused file is logged and the track runs without it; a short one reaches the race set-up.
TEST(ProgressFileTest, LoadingRefusedFileRunsWithoutItAndShortFileThrows) {
  FirstTrackFolder folder;
  AssetStore& store = folder.store;
  const std::filesystem::path& file = folder.file;
  const auto write = [&file](const std::vector<std::uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };

  write(one_zone_progress_rom(ProgressRomWriter::Zone{}, 500.0f));
  load_progress_file(store, 0);
  EXPECT_EQ(progress_file.zones.size(), 1u);

  ProgressRomWriter bad;
  bad.i32(2).u32(2000);
  write(bad.bytes);
  tvl::test::LogCapture log;
  load_progress_file(store, 0);
  EXPECT_TRUE(progress_file.zones.empty());
  EXPECT_EQ(progress_file.lap_length, 0.0f);
  EXPECT_EQ(log.count("refused"), 1u);

  const auto good = one_zone_progress_rom(ProgressRomWriter::Zone{}, 500.0f);
  write({good.begin(), good.begin() + 20});
  EXPECT_THROW(load_progress_file(store, 0), std::runtime_error);

  std::filesystem::remove(file);
  load_progress_file(store, 0);
  EXPECT_TRUE(progress_file.zones.empty());
}

// Values no track has refuse the file: a lap shorter than any track's or below nothing, and zone
// or plane numbers that are not numbers or far beyond any track's size.
TEST(ProgressFileTest, RefusesValuesNoTrackHas) {
  const auto with = [](float lap, auto change) {
    ProgressRomWriter::Zone z;
    change(z);
    return one_zone_progress_rom(z, lap);
  };
  const auto keep = [](ProgressRomWriter::Zone&) {};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(error_of(with(0.0f, keep)), "") << "0 keeps the track's own lap";
  EXPECT_EQ(error_of(with(19700.0f, keep)), "");
  for (const float lap : {1e-30f, -1.0f, 50.0f, 2e6f, nan, std::numeric_limits<float>::infinity()})
    EXPECT_EQ(error_of(with(lap, keep)), "Invalid progress file") << "lap " << lap;
  const auto offset = [nan](float v) { return [v](ProgressRomWriter::Zone& z) { z.offset = v; }; };
  for (const float v : {nan, 3e9f, 1e12f})
    EXPECT_EQ(error_of(with(0.0f, offset(v))), "Invalid progress file") << "offset " << v;
  EXPECT_EQ(error_of(with(0.0f, [](ProgressRomWriter::Zone& z) { z.scale = 1e30f; })),
            "Invalid progress file");
  EXPECT_EQ(error_of(with(0.0f, [nan](ProgressRomWriter::Zone& z) { z.p[2] = nan; })),
            "Invalid progress file");
  ProgressRomWriter plane;
  plane.i32(2).u32(1).plane(1.0f, 0.0f, nan).u32(0).u32(0).f32(0.0f);
  EXPECT_EQ(error_of(plane.bytes), "Invalid progress file");
}

// The damaged files that once stalled the race set-up or overflowed at the car placement are
// refused as the track loads, the log naming the file, and the track runs without them.
TEST(ProgressFileTest, TheDamagedFilesThatBrokeTheSetUpAreRefusedByName) {
  std::vector<std::filesystem::path> repros;
  for (const char* name :
       {"progress-hang-tiny-lap-length.rom", "progress-hang-zone-offset-1e12.rom",
        "progress-ub-nan-start-distance.rom", "progress-ub-start-distance-3e9-no-lap.rom"}) {
    repros.push_back(tvl::test::shared_repro_file(name));
    if (repros.back().empty()) GTEST_SKIP() << "the shared damaged-file folder is not above the source tree";
  }
  FirstTrackFolder folder;
  for (const std::filesystem::path& repro : repros) {
    SCOPED_TRACE(repro.filename().string());
    std::filesystem::copy_file(repro, folder.file, std::filesystem::copy_options::overwrite_existing);
    tvl::test::LogCapture log;
    load_progress_file(folder.store, 0);
    EXPECT_EQ(log.count("TRACKS/TRACK1/progress.rom refused"), 1u);
    EXPECT_TRUE(progress_file.zones.empty());
    EXPECT_EQ(progress_file.lap_length, 0.0f);
  }
}

class TrackProgressTest : public tvl::test::RaceTest {};

// A start line many laps away, or a lap of next to nothing, is taken off in one step: the set-up
// ends, and the start line lies within half a lap.
TEST_F(TrackProgressTest, AFarStartLineOrATinyLapNeverStallsTheSetUp) {
  struct Case {
    float offset, lap;
  };
  for (const Case c : {Case{1e12f, 0.0f}, Case{2.7e11f, 0.0f}, Case{100.0f, 1e-30f}, Case{3e9f, 15900.0f}}) {
    ProgressFile file = parse_progress_file(one_zone_progress_rom(ProgressRomWriter::Zone{}, 0.0f));
    file.zones[0].offset = c.offset;
    file.lap_length = c.lap;
    set_up_track_progress(0, file);
    const float l = lap_length();
    EXPECT_LE(std::fabs(start_line_distance()), 0.5f * l) << c.offset << " " << c.lap;
  }
}

TEST_F(TrackProgressTest, ZonesMeasureLinesAndArcsAndPlanesExcludeSides) {
  ProgressRomWriter w;
  ProgressRomWriter::Zone arc;
  arc.kind = 2;
  arc.p = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  arc.scale = 100.0f;
  arc.offset = 10.0f;
  arc.x_min = -10.0f;
  arc.x_max = 10.0f;
  arc.z_min = 0.0f;
  arc.z_max = 10.0f;
  // Only the side where x <= 0 of plane 0 is accepted (the inner side is excluded when the byte is 0).
  arc.planes = {{0, 0}};
  ProgressRomWriter::Zone line;
  line.p = {0.0f, 2.0f, -20.0f};
  w.i32(2).u32(1).plane(1.0f, 0.0f, 0.0f).u32(0).u32(2).zone(arc).zone(line).f32(0.0f);
  set_up_track_progress(0, parse_progress_file(w.bytes));

  // (x, z) = (-1, 1): angle 135 degrees from the reference (1, 0); the plane's inner side.
  EXPECT_NEAR(zone_track_distance({-1.0f, 0.0f, 1.0f}), 10.0f + 100.0f * 2.3561945f, 1e-3f);
  // (1, 1) lies outside the plane: the next zone, |2 z - 20| times the normal's length 2.
  EXPECT_NEAR(zone_track_distance({1.0f, 0.0f, 1.0f}), 36.0f, 1e-5f);
  progress_file.zones.clear();
  EXPECT_EQ(zone_track_distance({1.0f, 0.0f, 1.0f}), off_track_distance);
}

TEST_F(TrackProgressTest, DistancesGrowAlongTheTrackAndWrapAtTheLap) {
  EXPECT_EQ(start_line_distance(), 0.0f);
  for (const float x : {100.0f, 300.0f, 500.0f, 700.0f, 900.0f}) EXPECT_EQ(drive_to(0, x), x);
  EXPECT_EQ(drive_to(0, 50.0f), 1050.0f) << "over the line: one lap more";
  EXPECT_EQ(car_progress[0].laps, 1);
  EXPECT_EQ(game::car_race_records[0].track_distance, 1050.0f);
  // One update per displayed frame however many ask.
  game::car_race_records[0].position = {200.0f, 0.0f, 0.0f};
  EXPECT_EQ(update_car_track_distance(0), 1050.0f);

  // Backwards over the line the lap counts down and the distance stays continuous.
  EXPECT_EQ(drive_to(0, 250.0f), 1250.0f);
  EXPECT_EQ(drive_to(0, 50.0f), 1050.0f);
  EXPECT_EQ(drive_to(0, 950.0f), 950.0f);
  EXPECT_EQ(car_progress[0].laps, 0);
}

// A race slot's distance: a car's measured along the track, a ghost's where its replay has
// brought it, and unknown past the race's ghosts.
TEST_F(TrackProgressTest, GhostSlotsTakeTheirDistanceFromTheirReplay) {
  EXPECT_EQ(track_distance_of_slot(0), drive_to(0, 300.0f));
  const std::int32_t saved = ghost_table.count;
  auto ghost = std::make_unique<GhostRecord>();
  ghost->track_distance = 420.0f;
  std::unique_ptr<GhostRecord> kept = std::move(ghost_table.ghosts[0]);
  ghost_table.ghosts[0] = std::move(ghost);
  ghost_table.count = 1;
  EXPECT_EQ(track_distance_of_slot(game::race_car_count), 420.0f);
  EXPECT_EQ(track_distance_of_slot(game::race_car_count + 1), off_track_distance);
  ghost_table.ghosts[0] = std::move(kept);
  ghost_table.count = saved;
}

TEST_F(TrackProgressTest, JumpsAndPositionsOffTheTrackRequestAResetAndKeepTheDistance) {
  drive_to(0, 100.0f);
  drive_to(0, 150.0f);
  EXPECT_EQ(drive_to(0, 600.0f), 150.0f);
  EXPECT_EQ(game::car_sim_records[0].off_path, 1);

  game::car_sim_records[0].off_path = 0;
  progress_file.zones.clear();
  EXPECT_EQ(drive_to(0, 160.0f), 150.0f);
  EXPECT_EQ(game::car_sim_records[0].off_path, 1);
  EXPECT_EQ(player_off_track, 1);

  // Outside the race no reset is asked for.
  game::car_sim_records[0].off_path = 0;
  game::game_mode = mode_attract;
  drive_to(0, 170.0f);
  EXPECT_EQ(game::car_sim_records[0].off_path, 0);
}

// A jump is a step of more than the last frame's time (at most an arcade frame's) and 300 from
// the distance before: a step within it stands however fast the reading runs ahead of the car, one
// past it keeps the distance and puts the car back.
TEST_F(TrackProgressTest, AJumpIsAStepOfMoreThanTheFrameTimeAndThreeHundred) {
  struct Case {
    double frame_ms;
    float step;
    bool put_back;
  };
  const double saved = game::frame_time_ms.load();
  for (const Case c : {Case{10.0, 309.0f, false}, Case{10.0, 311.0f, true}, Case{50.0, 333.0f, false},
                       Case{50.0, 334.0f, true}}) {
    SCOPED_TRACE(testing::Message() << c.frame_ms << " ms, " << c.step);
    neov_progress(ProgressRomWriter::Zone{}, 1000.0f);
    game::car_sim_records[0].off_path = 0;
    game::frame_time_ms = c.frame_ms;
    drive_to(0, 100.0f);
    EXPECT_EQ(drive_to(0, 100.0f + c.step), c.put_back ? 100.0f : 100.0f + c.step);
    EXPECT_EQ(game::car_sim_records[0].off_path != 0, c.put_back);
  }
  game::frame_time_ms = saved;
}

// The track's function may read more than the car drives (the inside of a bend, or ground between
// two stretches of a road it was not made for): the distance follows it frame by frame as long as
// no step is a jump, however far ahead of the car's path that takes it.
TEST_F(TrackProgressTest, AReadingRunningAheadOfTheCarStandsFrameByFrame) {
  ProgressRomWriter::Zone zone;
  zone.scale = 3.0f;
  neov_progress(zone, 1e6f);
  // Two seconds at 120 ft/s, 60 frames a second.
  float x = 10.0f;
  drive_to(0, x);
  for (int frame = 0; frame < 120; ++frame) {
    x += 2.0f;
    clock_.advance_ms(1000.0 / 60.0);
    game::advance_clocks();
    EXPECT_EQ(drive_to(0, x), 3.0f * x) << frame;
  }
  EXPECT_EQ(game::car_sim_records[0].off_path, 0);
}

// While the locator holds the check off, any reading stands, back or forward, and the largest
// distance follows the car; once the hold time has passed it is cleared and jumps count again.
TEST_F(TrackProgressTest, WhileTheLocatorHoldsAnyReadingStandsAndTheLargestFollowsTheCar) {
  drive_to(0, 100.0f);
  drive_to(0, 200.0f);
  CarLocation& location = car_locations[0];
  location.hold_until_ms = game::now_ms() + 15000;
  EXPECT_EQ(drive_to(0, 650.0f), 650.0f);
  EXPECT_EQ(drive_to(0, 150.0f), 150.0f);
  EXPECT_EQ(location.largest, 150.0f);
  EXPECT_EQ(game::car_sim_records[0].off_path, 0);

  clock_.advance_ms(15001.0);
  game::advance_clocks();
  EXPECT_EQ(drive_to(0, 170.0f), 170.0f);
  EXPECT_EQ(location.hold_until_ms, 0);
  EXPECT_EQ(location.largest, 170.0f);
  EXPECT_EQ(drive_to(0, 650.0f), 170.0f);
  EXPECT_EQ(game::car_sim_records[0].off_path, 1);
}

// While a reset runs the distance waits; the first reading after it is taken within half a lap of
// the distance before, however far the car was put.
TEST_F(TrackProgressTest, AfterAResetTheFirstReadingIsNotCheckedForJumps) {
  drive_to(0, 100.0f);
  drive_to(0, 200.0f);
  game::car_sim_records[0].reset_countdown = 10;
  EXPECT_EQ(drive_to(0, 600.0f), 200.0f);
  EXPECT_EQ(car_progress[0].resync, 1);
  game::car_sim_records[0].reset_countdown = -1;
  EXPECT_EQ(drive_to(0, 600.0f), 600.0f);
  EXPECT_EQ(car_progress[0].resync, 0);
  EXPECT_EQ(game::car_sim_records[0].off_path, 0);
  EXPECT_EQ(drive_to(0, 990.0f), 600.0f) << "checked again";
}

// With the physics cheat on, the player drives off the track and on again without being put back;
// the computer cars are still put back.
TEST_F(TrackProgressTest, ThePhysicsCheatSparesThePlayerTheOffTrackReset) {
  game::physics_effect = true;
  game::car_sim_records[1].driven_here = 1;
  drive_to(0, 100.0f);
  drive_to(1, 100.0f);
  progress_file.zones.clear();
  drive_to(0, 160.0f);
  drive_to(1, 160.0f);
  EXPECT_EQ(game::car_sim_records[0].off_path, 0);
  EXPECT_EQ(game::car_sim_records[1].off_path, 1);
  game::physics_effect = false;
  drive_to(0, 170.0f);
  EXPECT_EQ(game::car_sim_records[0].off_path, 1) << "the cheat off, the reset comes";
}

TEST_F(TrackProgressTest, NoLapLengthFreezesTheRaceRecordDistanceAndRemoteCarsTakeTheirs) {
  neov_progress(ProgressRomWriter::Zone{}, 0.0f);
  set_up_track_progress(5, progress_file);
  game::car_race_records[0].track_distance = 77.0f;
  EXPECT_EQ(drive_to(0, 400.0f), 77.0f);

  neov_progress(ProgressRomWriter::Zone{}, 1000.0f);
  set_car_track_distance(3, 2300.0f);
  EXPECT_EQ(car_progress[3].laps, 2);
  EXPECT_EQ(game::car_race_records[3].track_distance, 2300.0f);
  set_car_track_distance(3, -10.0f);
  EXPECT_EQ(car_progress[3].laps, -1);
}

TEST_F(TrackProgressTest, WrongWayOnceTheCarFellBack200FacingBackwards) {
  game::car_sim_records[0].active = 1;
  for (const float x : {100.0f, 300.0f, 500.0f, 600.0f}) drive_to(0, x);
  // Facing down the track: no flag, the anchor follows the car.
  // The camera's rows: side, up, forward.
  const auto face = [](float forward_x) {
    game::set_camera(game::camera_base_position, {0, 0, 1, 0, 1, 0, forward_x, 0, 0});
  };
  game::camera_base_position = {600.0f, 0.0f, 0.0f};
  face(1.0f);
  update_wrong_way();
  EXPECT_EQ(wrong_way, 0);
  EXPECT_EQ(wrong_way_anchor, 600.0f);

  face(-1.0f);
  for (const float x : {550.0f, 450.0f, 390.0f}) {
    drive_to(0, x);
    game::camera_base_position = {x, 0.0f, 0.0f};
    update_wrong_way();
  }
  EXPECT_EQ(wrong_way, 1);
  face(1.0f);
  update_wrong_way();
  EXPECT_EQ(wrong_way, 0);
}

} // namespace
} // namespace tvl::neov
