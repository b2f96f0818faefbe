// Extracting verified inputs: audio ROMs first, then every manifest file, into the set's folder.
#include "setup/asset_extractor.hpp"
#include "core/asset_manifest.hpp"
#include "setup/zip_archive_reader.hpp"

#include "disk_image_fixtures.hpp"
#include "drive_fixtures.hpp"
#include "rom_fixtures.hpp"
#include "setup_task.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <sys/resource.h>

#include <csignal>

namespace tvl {
namespace {

using test::audio_rom_names;
using test::drain_messages;
using test::DriveKind;
using test::errors_of;
using test::make_drive;
using test::run_setup_task;
namespace fs = std::filesystem;

std::set<std::string> files_below(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (item.is_regular_file()) {
      found.insert(item.path().lexically_relative(folder).generic_string());
    }
  }
  return found;
}

class DriveExtractionTest : public ::testing::Test {
protected:
  fs::path write_raw(const std::string& name, test::DriveFixture& drive) {
    test::write_file(dir / name, drive.build());
    return dir / name;
  }

  void verify(AssetType type, std::vector<fs::path> paths) {
    TaskStatus status;
    ASSERT_TRUE(run_setup_task(status, [&] { return extractor.validate(status, type, paths); }))
        << ::testing::PrintToString(errors_of(status));
    drain_messages(extractor);
  }

  void verify_roms() {
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < 4; ++i) {
      test::write_bytes(dir / "roms" / audio_rom_names[i],
                        test::pattern_bytes(audio_rom_size, 40 + static_cast<std::uint32_t>(i)));
      paths.push_back(dir / "roms" / audio_rom_names[i]);
    }
    verify(AssetType::AudioRomSet, paths);
  }

  // What the storage step adds up for an extraction.
  std::uint64_t total_of(std::initializer_list<AssetType> types) const {
    std::uint64_t total = 0;
    for (const AssetType type : types) {
      total += extractor.find_source(type)->size;
    }
    return total;
  }

  bool extract(std::uint32_t mask, std::uint64_t total) {
    return run_setup_task(status, [&] { return extractor.extract(status, mask, total); });
  }

  void expect_extracted(const test::DriveFixture& drive, AssetType type, const fs::path& folder) {
    for (const ManifestEntry& entry : build_asset_manifest(type)) {
      const auto it = drive.files.find(entry.path);
      if (it == drive.files.end() || it->second.size() < static_cast<std::size_t>(entry.min_size)) {
        EXPECT_FALSE(fs::exists(folder / entry.path)) << entry.path;
        continue;
      }
      EXPECT_EQ(test::read_whole_file(folder / entry.path), it->second) << entry.path;
    }
  }

  test::TempDir dir{"tvl-extract"};
  AssetExtractor extractor{dir / "data"};
  TaskStatus status;
};

TEST_F(DriveExtractionTest, OlderGameRomsThenDrivesInTypeOrder) {
  auto cragmoor = make_drive(DriveKind::Cragmoor);
  auto hillrn = make_drive(DriveKind::Hillrn);
  // Names on the drive outside the manifest never reach the host.
  cragmoor.add("ESCAPE/evil.rom", test::drive_file_bytes("evil", 100));
  cragmoor.add("STATIC/notes.txt", test::drive_file_bytes("notes", 100));
  verify_roms();
  verify(AssetType::CragmoorDrive, {write_raw("cragmoor.img", cragmoor)});
  verify(AssetType::HillrnDrive, {write_raw("hillrn.img", hillrn)});
  extractor.set_output_folder(AssetType::CragmoorDrive);
  const fs::path out = dir / "data/cragmoor";
  EXPECT_EQ(extractor.get_output_folder(), out);

  const std::uint64_t total =
      total_of({AssetType::AudioU62, AssetType::AudioU61, AssetType::AudioU53, AssetType::AudioU49,
                AssetType::CragmoorDrive, AssetType::HillrnDrive});
  ASSERT_TRUE(extract(0x5F, total)) << ::testing::PrintToString(errors_of(status));
  EXPECT_EQ(status.state.load(), TaskState::Succeeded);
  EXPECT_DOUBLE_EQ(status.progress.load(), 100.0);

  // The queue keeps the first 64 messages: the ROMs, then the older game's files in order.
  const auto messages = drain_messages(extractor);
  ASSERT_EQ(messages.size(), StatusMessageQueue::capacity);
  const AssetManifest cgm = build_asset_manifest(AssetType::CragmoorDrive);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].kind, StatusMessageKind::Progress);
    EXPECT_EQ(messages[i].text, i < 4 ? std::string(audio_rom_names[i]) : cgm[i - 4].path);
    EXPECT_EQ(messages[i].type, i < 4 ? static_cast<AssetType>(i + 1) : AssetType::CragmoorDrive);
  }

  std::set<std::string> expected(audio_rom_names.begin(), audio_rom_names.end());
  for (const AssetType type : {AssetType::CragmoorDrive, AssetType::HillrnDrive}) {
    for (const ManifestEntry& entry : build_asset_manifest(type)) {
      expected.insert(entry.path);
    }
  }
  EXPECT_EQ(files_below(out), expected);
  EXPECT_EQ(files_below(dir / "data"), [&] {
    std::set<std::string> under_root;
    for (const auto& path : expected) {
      under_root.insert("cragmoor/" + path);
    }
    return under_root;
  }());
  expect_extracted(cragmoor, AssetType::CragmoorDrive, out);
  expect_extracted(hillrn, AssetType::HillrnDrive, out);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(test::read_bytes(out / audio_rom_names[i]),
              test::read_bytes(dir / "roms" / audio_rom_names[i]));
  }

  // A second run over the same folder replaces what it writes and keeps the rest.
  test::write_bytes(out / "STATIC/objects.rom", test::pattern_bytes(5, 5));
  test::write_bytes(out / "mine.txt", test::pattern_bytes(5, 6));
  TaskStatus again;
  ASSERT_TRUE(run_setup_task(again, [&] { return extractor.extract(again, 0x5F, total); }));
  expect_extracted(cragmoor, AssetType::CragmoorDrive, out);
  EXPECT_TRUE(fs::exists(out / "mine.txt"));
}

TEST_F(DriveExtractionTest, ProgressFollowsTheBytesWritten) {
  auto cragmoor = make_drive(DriveKind::Cragmoor);
  verify_roms();
  verify(AssetType::CragmoorDrive, {write_raw("cragmoor.img", cragmoor)});
  extractor.set_output_folder(AssetType::CragmoorDrive);
  const std::uint64_t drive_bytes = extractor.find_source(AssetType::CragmoorDrive)->size;
  const std::uint64_t total = 4 * audio_rom_size + drive_bytes;

  ASSERT_TRUE(extractor.extract_audio_roms(status, 0x1E, total));
  EXPECT_NEAR(status.progress.load(), 100.0 * 4 * audio_rom_size / static_cast<double>(total), 1e-9);
  ASSERT_TRUE(extractor.extract_asset(status, AssetType::CragmoorDrive, total));
  EXPECT_NEAR(status.progress.load(), 100.0, 1e-6);
  EXPECT_EQ(status.state.load(), TaskState::Idle);
}

TEST_F(DriveExtractionTest, NewerGameFromDeltaSkipsFilesUnderTheirMinimum) {
  auto base = make_drive(DriveKind::Neoviste);
  test::write_file(dir / "base.raw", base.build());
  test::chdman_createhd(dir / "base.raw", dir / "neoviste.chd");
  test::DriveFixture changed;
  for (const auto& [path, bytes] : base.files) {
    changed.add(path, path == "STATIC/objects.rom" ? test::drive_file_bytes("patched", bytes.size()) : bytes);
  }
  test::write_file(dir / "changed.raw", changed.build());
  test::chdman_createhd(dir / "changed.raw", dir / "neoviste.dif",
                        "-op '" + (dir / "neoviste.chd").string() + "'");
  verify(AssetType::NeovisteDrive, {dir / "neoviste.chd"});
  verify(AssetType::NeovisteDelta, {dir / "neoviste.dif"});
  extractor.set_output_folder(AssetType::NeovisteDelta);
  const fs::path out = dir / "data/neoviste";

  ASSERT_TRUE(extract(asset_type_bit(AssetType::NeovisteDelta), total_of({AssetType::NeovisteDelta})))
      << ::testing::PrintToString(errors_of(status));
  expect_extracted(changed, AssetType::NeovisteDelta, out);
  EXPECT_FALSE(fs::exists(out / "CARS/CAR1/COL1/dobs.rom"));
  EXPECT_TRUE(fs::exists(out / "CARS/CAR1/COL2/dobs.rom"));
  EXPECT_FALSE(fs::exists(out / "TRACKS/TRACK2/progress.rom"));
  EXPECT_FALSE(fs::exists(out / "PLAYERS"));

  fs::rename(dir / "neoviste.chd", dir / "moved.chd");
  TaskStatus moved;
  EXPECT_FALSE(run_setup_task(moved, [&] { return extractor.extract(moved, 0x800, 1); }));
  EXPECT_EQ(errors_of(moved),
            (std::vector<std::string>{"Exception occurred:", "Parent CHD is no longer accessible"}));
}

// The user cancels as soon as the first file is under way. A cancel that comes while files are
// still being written leaves the folder as it was; one that a busy machine holds up until the last
// file is in comes too late to stop anything, and the drive is installed whole. Each run is judged
// by how it ended, and the run is tried again until a cancel has come in time.
TEST_F(DriveExtractionTest, CancelStopsWithinTheCurrentFileAndLeavesTheFolderAsItWas) {
  auto cragmoor = make_drive(DriveKind::Cragmoor);
  verify(AssetType::CragmoorDrive, {write_raw("cragmoor.img", cragmoor)});
  extractor.set_output_folder(AssetType::CragmoorDrive);
  const std::uint64_t total = total_of({AssetType::CragmoorDrive});
  const std::vector<std::uint8_t> earlier(5, 9);

  bool stopped = false;
  for (int run = 0; run < 10 && !stopped; ++run) {
    SCOPED_TRACE(run);
    fs::remove_all(dir / "data");
    // A file of an earlier installation.
    test::write_file(dir / "data/cragmoor/ATTRACT/objects.rom", earlier);
    TaskStatus task_status;
    bool result = true;
    std::thread task([&] {
      result = run_setup_task(task_status, [&] { return extractor.extract(task_status, 0x1, total); });
    });
    StatusMessage message;
    while (!extractor.pop_status(message)) {
      std::this_thread::yield();
    }
    task_status.request_cancel();
    task.join();
    drain_messages(extractor);

    EXPECT_TRUE(task_status.errors.empty());
    const TaskState state = task_status.state.load();
    if (result) {
      EXPECT_EQ(state, TaskState::Succeeded);
      expect_extracted(cragmoor, AssetType::CragmoorDrive, dir / "data/cragmoor");
      continue;
    }
    stopped = true;
    // Within a file the cancel ends the task as cancelled; between files it just stops.
    EXPECT_TRUE(state == TaskState::Cancelled || state == TaskState::Running) << static_cast<int>(state);
    EXPECT_EQ(files_below(dir / "data"), std::set<std::string>{"cragmoor/ATTRACT/objects.rom"});
    EXPECT_EQ(test::read_whole_file(dir / "data/cragmoor/ATTRACT/objects.rom"), earlier);
  }
  EXPECT_TRUE(stopped) << "no cancel stopped the extraction in 10 runs";
}

TEST_F(DriveExtractionTest, DamagedImageFailsClearlyAndLeavesNothingBehind) {
  auto cragmoor = make_drive(DriveKind::Cragmoor);
  const std::string damaged = "TRACKS/MIRROR2/objects.rom";
  auto bytes = cragmoor.build();
  // Its data now lies far beyond the end of the drive; sizes, and so validation, are intact.
  test::put_u32(bytes, cragmoor.writer.byte_offset(cragmoor.writer.header_block(damaged)) + 24, 0x00F00000u);
  test::write_file(dir / "damaged.img", bytes);
  verify(AssetType::CragmoorDrive, {dir / "damaged.img"});
  extractor.set_output_folder(AssetType::CragmoorDrive);

  EXPECT_FALSE(extract(0x1, total_of({AssetType::CragmoorDrive})));
  EXPECT_EQ(status.state.load(), TaskState::Failed);
  const auto errors = errors_of(status);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Exception occurred:");
  EXPECT_NE(errors[1].find("Attempted to read from invalid address"), std::string::npos) << errors[1];
  // More than a hundred files were written before the damaged one; none of them is left.
  EXPECT_TRUE(files_below(dir / "data").empty());
}

// A damaged CHD hunk costs what lies in it: inside a game file it fails the extraction with the
// image's error and leaves nothing behind; inside a save file it leaves that file out of the import
// and the drive's game data extracts whole.
TEST_F(DriveExtractionTest, ADamagedChdHunkFailsTheExtractionOnlyInAGameFile) {
  for (const std::string damaged : {"STATIC/objects.rom", "PLAYERS/scores.rwm"}) {
    SCOPED_TRACE(damaged);
    // Bytes no codec shrinks, which chdman stores as they are, over several hunks.
    const std::vector<std::uint8_t> plain = test::drive_file_bytes(damaged, 5 * 4096);
    auto drive = make_drive(DriveKind::Neoviste, {{damaged, plain}});
    const std::vector<std::uint8_t> bytes = drive.build();
    test::write_file(dir / "neoviste.raw", bytes);
    test::chdman_createhd(dir / "neoviste.raw", dir / "neoviste.chd");
    test::damage_chd_hunk_within(dir / "neoviste.chd", bytes,
                                 drive.writer.byte_offset(drive.writer.data_block(damaged)), plain.size());
    verify(AssetType::NeovisteDrive, {dir / "neoviste.chd"});
    extractor.set_output_folder(AssetType::NeovisteDrive);
    TaskStatus run;
    const std::uint64_t total = total_of({AssetType::NeovisteDrive});
    const bool extracted = run_setup_task(
        run, [&] { return extractor.extract(run, asset_type_bit(AssetType::NeovisteDrive), total); });
    if (damaged.starts_with("PLAYERS/")) {
      ASSERT_TRUE(extracted) << ::testing::PrintToString(errors_of(run));
      expect_extracted(drive, AssetType::NeovisteDrive, dir / "data/neoviste");
    } else {
      EXPECT_FALSE(extracted);
      EXPECT_EQ(errors_of(run), (std::vector<std::string>{"Exception occurred:", "CHD Decompression error"}));
      EXPECT_TRUE(files_below(dir / "data").empty());
    }
  }
}

TEST_F(DriveExtractionTest, AFailedWriteNamesTheFileAndItsCause) {
  auto cragmoor = make_drive(DriveKind::Cragmoor);
  verify(AssetType::CragmoorDrive, {write_raw("cragmoor.img", cragmoor)});
  verify_roms();
  extractor.set_output_folder(AssetType::CragmoorDrive);
  // As on a full disk: no file may grow beyond 100 bytes.
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = 100;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const bool drive_ok = extract(0x1, total_of({AssetType::CragmoorDrive}));
  TaskStatus roms;
  const bool roms_ok = run_setup_task(roms, [&] { return extractor.extract(roms, 0x1E, 1); });
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  const std::string folder = (dir / "data" / "cragmoor").string();
  for (const auto& [ok, errors] :
       {std::pair{drive_ok, errors_of(status)}, std::pair{roms_ok, errors_of(roms)}}) {
    EXPECT_FALSE(ok);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Exception occurred:");
    EXPECT_EQ(errors[1].rfind("Could not write " + folder + "/", 0), 0u) << errors[1];
  }
  EXPECT_NE(errors_of(status)[1].find(": File too large"), std::string::npos) << errors_of(status)[1];
  // A copied ROM gives the system's cause of its copy.
  EXPECT_EQ(errors_of(roms)[1].rfind("Could not write " + folder + "/audio.u62: ", 0), 0u)
      << errors_of(roms)[1];
  EXPECT_TRUE(files_below(dir / "data").empty());
}

TEST_F(DriveExtractionTest, ImageCutShortOrFileLargerThanTheDrive) {
  auto cragmoor = make_drive(DriveKind::Cragmoor);
  auto bytes = cragmoor.build();
  test::put_u32(bytes, cragmoor.writer.byte_offset(cragmoor.writer.header_block("HUD/textures.rom")) + 4,
                0xFFFFFF00u);
  test::write_file(dir / "huge.img", bytes);
  verify(AssetType::CragmoorDrive, {dir / "huge.img"});
  extractor.set_output_folder(AssetType::CragmoorDrive);
  EXPECT_FALSE(extract(0x1, total_of({AssetType::CragmoorDrive})));
  EXPECT_EQ(errors_of(status),
            std::vector<std::string>{"File is larger than the drive image:\nHUD/textures.rom"});
  EXPECT_TRUE(files_below(dir / "data").empty());

  // The image is cut short in the middle of its files after it was verified.
  auto whole = make_drive(DriveKind::Cragmoor);
  const fs::path image = write_raw("cut.img", whole);
  verify(AssetType::CragmoorDrive, {image});
  fs::resize_file(image, whole.writer.byte_offset(whole.writer.data_block("TRACKS/TRACK1/dpath.rom")));
  TaskStatus cut;
  EXPECT_FALSE(run_setup_task(cut, [&] { return extractor.extract(cut, 0x1, 1000); }));
  EXPECT_EQ(cut.state.load(), TaskState::Failed);
  EXPECT_FALSE(cut.errors.empty());
}

} // namespace
} // namespace tvl
