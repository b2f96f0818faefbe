// Verifying arcade drive images and delta CHDs: form, file system, game and edition, files.
#include "setup/asset_extractor.hpp"
#include "core/asset_manifest.hpp"

#include "disk_image_fixtures.hpp"
#include "drive_fixtures.hpp"
#include "setup_task.hpp"
#include "support/allocation_watch.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <optional>

namespace tvl {
namespace {

using test::drain_messages;
using test::DriveKind;
using test::error_seen;
using test::errors_of;
using test::make_drive;
using test::run_setup_task;
using test::SeenMessage;
using test::verified_seen;
namespace fs = std::filesystem;

std::uint64_t manifest_bytes(const test::DriveFixture& drive, AssetType type) {
  std::uint64_t total = 0;
  for (const ManifestEntry& entry : build_asset_manifest(type)) {
    const auto it = drive.files.find(entry.path);
    if (it != drive.files.end() && !it->second.empty() &&
        (entry.required != 0 || it->second.size() >= static_cast<std::size_t>(entry.min_size))) {
      total += it->second.size();
    }
  }
  return total;
}

class DriveValidationTest : public ::testing::Test {
protected:
  fs::path write_raw(const std::string& name, test::DriveFixture& drive) {
    test::write_file(dir / name, drive.build());
    return dir / name;
  }

  fs::path write_chd(const std::string& name, test::DriveFixture& drive) {
    const fs::path raw = write_raw(name + ".raw", drive);
    test::chdman_createhd(raw, dir / name);
    return dir / name;
  }

  bool validate(AssetType type, const fs::path& path) {
    status = std::make_unique<TaskStatus>();
    const std::vector<fs::path> paths{path};
    return run_setup_task(*status, [&] { return extractor.validate(*status, type, paths); });
  }

  TaskState state() const { return status->state.load(); }

  test::TempDir dir{"tvl-drive"};
  AssetExtractor extractor{dir / "data"};
  std::unique_ptr<TaskStatus> status;
};

TEST_F(DriveValidationTest, OlderGameDriveAsRawDumpAndAsChd) {
  auto drive = make_drive(DriveKind::Cragmoor);
  const std::uint64_t expected = manifest_bytes(drive, AssetType::CragmoorDrive);
  for (const fs::path& image : {write_raw("cragmoor.img", drive), write_chd("cragmoor.CHD", drive)}) {
    ASSERT_TRUE(validate(AssetType::CragmoorDrive, image))
        << image << " " << ::testing::PrintToString(errors_of(*status));
    EXPECT_EQ(state(), TaskState::Succeeded);
    EXPECT_DOUBLE_EQ(status->progress.load(), 100.0);
    EXPECT_EQ(drain_messages(extractor), std::vector<SeenMessage>{verified_seen(AssetType::CragmoorDrive)});
    const auto source = extractor.find_source(AssetType::CragmoorDrive);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->path, image);
    EXPECT_EQ(source->size, expected);
    EXPECT_FALSE(source->drive_files);
  }
}

TEST_F(DriveValidationTest, WrongGameOrEditionNamesWhatTheDriveHolds) {
  struct Case {
    DriveKind kind;
    AssetType picked_as;
    const char* appears_to_be;
  };
  const Case cases[] = {
      {DriveKind::Cragmoor, AssetType::NeovisteDrive, "Cragmoor"},
      {DriveKind::Hillrn, AssetType::CragmoorDrive, "Hillrun"},
      {DriveKind::Neovis, AssetType::NeovisteDrive, "Neovista"},
      {DriveKind::Neovisse, AssetType::NeovisteDrive, "Neovista: Brightline"},
      {DriveKind::Neoviste, AssetType::NeovisseDrive, "Neovista: Arenaline"},
  };
  for (const Case& c : cases) {
    auto drive = make_drive(c.kind);
    EXPECT_FALSE(validate(c.picked_as, write_raw("wrong.img", drive)));
    EXPECT_EQ(state(), TaskState::Failed);
    EXPECT_EQ(
        errors_of(*status),
        std::vector<std::string>{std::string("Incorrect data found.\nAppears to be: ") + c.appears_to_be});
    EXPECT_FALSE(extractor.find_source(c.picked_as));
  }
  // Both marker files: no telling which game it is.
  auto both = make_drive(DriveKind::Cragmoor);
  both.add("CARS/DRONES/DRONE1/objects.rom", test::drive_file_bytes("d", 10));
  EXPECT_FALSE(validate(AssetType::CragmoorDrive, write_raw("both.img", both)));
  EXPECT_EQ(errors_of(*status), std::vector<std::string>{"Incorrect data found.\nAppears to be: Unknown"});
}

TEST_F(DriveValidationTest, MissingManifestFileIsNamed) {
  test::DriveFixture partial;
  for (const ManifestEntry& entry : build_asset_manifest(AssetType::CragmoorDrive)) {
    if (entry.path != "TRACKS/TRACK3/dpath.rom") {
      partial.add(entry.path, test::drive_file_bytes(entry.path, 100));
    }
  }
  EXPECT_FALSE(validate(AssetType::CragmoorDrive, write_raw("partial.img", partial)));
  EXPECT_EQ(state(), TaskState::Failed);
  EXPECT_EQ(errors_of(*status), std::vector<std::string>{"Missing required file:\nTRACKS/TRACK3/dpath.rom"});
  EXPECT_FALSE(extractor.find_source(AssetType::CragmoorDrive));
}

TEST_F(DriveValidationTest, FilesThatAreNoDriveOrNoChd) {
  test::write_file(dir / "noise.img", test::varied_drive_bytes(1 << 20, 3));
  EXPECT_FALSE(validate(AssetType::CragmoorDrive, dir / "noise.img"));
  EXPECT_EQ(state(), TaskState::Failed);
  EXPECT_EQ(drain_messages(extractor),
            (std::vector<SeenMessage>{
                error_seen(AssetType::CragmoorDrive, "File did not have the correct file system.")}));

  EXPECT_FALSE(validate(AssetType::CragmoorDrive, dir / "absent.img"));
  EXPECT_EQ(drain_messages(extractor),
            (std::vector<SeenMessage>{
                error_seen(AssetType::CragmoorDrive, "File did not have the correct file system.")}));

  EXPECT_FALSE(validate(AssetType::NeovisteDrive, dir / "absent.chd"));
  EXPECT_EQ(state(), TaskState::Failed);
  EXPECT_EQ(drain_messages(extractor),
            (std::vector<SeenMessage>{error_seen(AssetType::NeovisteDrive, "CHD File not found")}));

  test::write_file(dir / "noise.chd", test::varied_drive_bytes(1 << 16, 4));
  EXPECT_FALSE(validate(AssetType::NeovisteDrive, dir / "noise.chd"));
  const auto messages = drain_messages(extractor);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, StatusMessageKind::Error);
  EXPECT_EQ(messages[0].text.rfind("CHD", 0), 0u) << messages[0].text;

  // A delta file must be named as one.
  EXPECT_FALSE(validate(AssetType::NeovisteDelta, dir / "noise.chd"));
  EXPECT_EQ(state(), TaskState::Failed);
  EXPECT_TRUE(drain_messages(extractor).empty());

  EXPECT_FALSE(validate(AssetType::Unknown, dir / "noise.chd"));
  EXPECT_EQ(errors_of(*status),
            (std::vector<std::string>{"Exception occurred:", "Invalid asset type for extraction"}));
}

TEST_F(DriveValidationTest, NewerGameDriveIsIdentifiedAndItsSaveFilesRead) {
  auto drive = make_drive(DriveKind::Neoviste);
  const fs::path image = write_raw("neoviste.img", drive);
  ASSERT_TRUE(validate(AssetType::NeovisteDrive, image)) << ::testing::PrintToString(errors_of(*status));
  const auto source = extractor.find_source(AssetType::NeovisteDrive);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->size, manifest_bytes(drive, AssetType::NeovisteDrive));
  // Optional files count; the 4-byte dobs.rom under its minimum of 8 does not.
  EXPECT_EQ(source->size, std::accumulate(drive.files.begin(), drive.files.end(), std::uint64_t{0},
                                          [](std::uint64_t sum, const auto& file) {
                                            const bool extra = file.first.find('/') == std::string::npos ||
                                                               file.first.starts_with("PLAYERS/") ||
                                                               file.first.starts_with("PHAN/phan") ||
                                                               file.first == "CARS/CAR1/COL1/dobs.rom";
                                            return extra ? sum : sum + file.second.size();
                                          }));
  std::vector<std::string> imported;
  ASSERT_TRUE(source->drive_files);
  for (const auto& [path, bytes] : *source->drive_files) {
    imported.push_back(path);
    EXPECT_EQ(bytes, drive.files.at(path)) << path;
  }
  std::sort(imported.begin(), imported.end());
  EXPECT_EQ(imported, (std::vector<std::string>{"PHAN/phan1_1.rom", "PHAN/phan7_8.rom", "PLAYERS/players.rwm",
                                                "PLAYERS/scores.rwm", "PLAYERS/teams.rwm"}));

  auto brightline = make_drive(DriveKind::Neovisse);
  EXPECT_TRUE(validate(AssetType::NeovisseDrive, write_raw("neovisse.img", brightline)));
  EXPECT_EQ(extractor.find_source(AssetType::NeovisseDrive)->drive_files->size(), 5u);
}

TEST_F(DriveValidationTest, SaveFileWithoutMinimumMustExist) {
  auto drive = make_drive(DriveKind::Neovisse);
  test::DriveFixture without;
  for (const auto& [path, bytes] : drive.files) {
    if (path != "PLAYERS/teams.rwm") {
      without.add(path, bytes);
    }
  }
  EXPECT_FALSE(validate(AssetType::NeovisseDrive, write_raw("noteams.img", without)));
  EXPECT_EQ(state(), TaskState::Failed);
  const auto errors = errors_of(*status);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find("File not found: PLAYERS/teams.rwm"), std::string::npos) << errors[1];
}

// A save file whose entry claims more than its format holds, or more than the drive itself, is
// damaged: it alone stays out of the import, named on the drive's row, and what it claims is never
// allocated. A small CHD can stand for a large, mostly empty drive, as a crafted one does.
TEST_F(DriveValidationTest, SaveFilesClaimingMoreThanTheyCanHoldAreLeftOutAsDamaged) {
  struct Case {
    const char* what;
    bool chd;                // a CHD of a 64 MiB image, else the raw 4 MiB image
    const char* file;        // the entry that claims
    std::uint32_t claim;     // bytes
    const char* larger_than; // the message's reason
  };
  const Case cases[] = {
      {"scores.rwm of 48 MiB in a CHD", true, "PLAYERS/scores.rwm", 48u << 20, "its format holds"},
      {"scores.rwm of 4 GiB", false, "PLAYERS/scores.rwm", 0xFFFFFFF0u, "its format holds"},
      {"players.rwm one byte over", false, "PLAYERS/players.rwm", 5 + 1024 * 572 + 1, "its format holds"},
      {"phantom file beyond the drive", false, "PHAN/phan7_8.rom", 8u << 20, "the drive image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto drive = make_drive(DriveKind::Neoviste);
    auto bytes = drive.build();
    test::put_u32(bytes, drive.writer.byte_offset(drive.writer.header_block(c.file)) + 4, c.claim);
    fs::path image = dir / "claims.img";
    test::write_file(image, bytes);
    bytes = {};
    if (c.chd) {
      fs::resize_file(image, std::uint64_t{64} << 20);
      test::chdman_createhd(image, dir / "claims.chd");
      EXPECT_LT(fs::file_size(dir / "claims.chd"), std::uintmax_t{1} << 20);
      image = dir / "claims.chd";
    }
    std::optional<test::AllocationWatch> watch;
    if (test::AllocationWatch::available()) watch.emplace();
    ASSERT_TRUE(validate(AssetType::NeovisteDrive, image)) << ::testing::PrintToString(errors_of(*status));
    if (watch) EXPECT_LT(watch->largest(), std::size_t{8} << 20);
    EXPECT_EQ(errors_of(*status),
              std::vector<std::string>{std::string("Save file is larger than ") + c.larger_than +
                                       " and is left out as damaged:\n" + c.file});
    const auto source = extractor.find_source(AssetType::NeovisteDrive);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->path, image);
    EXPECT_EQ(source->size, manifest_bytes(drive, AssetType::NeovisteDrive));
    std::vector<std::string> imported;
    ASSERT_TRUE(source->drive_files);
    for (const auto& [path, file_bytes] : *source->drive_files) {
      imported.push_back(path);
      EXPECT_EQ(file_bytes, drive.files.at(path)) << path;
    }
    std::vector<std::string> expected = {"PHAN/phan1_1.rom", "PHAN/phan7_8.rom", "PLAYERS/players.rwm",
                                         "PLAYERS/scores.rwm", "PLAYERS/teams.rwm"};
    std::erase(expected, std::string(c.file));
    std::sort(imported.begin(), imported.end());
    EXPECT_EQ(imported, expected);
    drain_messages(extractor);
    fs::remove(dir / "claims.img");
    fs::remove(dir / "claims.chd");
  }
}

// What a drive's save data costs follows what its entries hold on the image, not what they claim.
// A small CHD stands for a large, mostly empty drive whose every phantom entry claims the most its
// format holds: over one block each, each is read as that block; run over the drive's never-written
// blocks, together they hold far more than the image stores and all stay out, named on the row (so
// they do in a sparse raw dump, which stores only its written blocks). A version file is read for
// its four characters only. None costs more than an ordinary drive.
TEST_F(DriveValidationTest, SaveDataCostsWhatTheDriveImageHoldsNotWhatItsEntriesClaim) {
  enum class Claim { None, PhantomsOverOneBlock, PhantomsOverEmptyBlocks, VersionFile };
  struct Case {
    const char* what;
    Claim claim;
    bool chd = true; // else a sparse raw dump
  };
  const Case cases[] = {
      {"an ordinary drive", Claim::None},
      {"phantom files claiming their most over one block", Claim::PhantomsOverOneBlock},
      {"phantom files claiming their most over empty blocks", Claim::PhantomsOverEmptyBlocks},
      {"the same in a sparse raw dump", Claim::PhantomsOverEmptyBlocks, false},
      {"a version file claiming 48 MiB", Claim::VersionFile},
  };
  std::vector<std::string> phantoms;
  for (int track = 1; track <= 7; ++track)
    for (int slot = 1; slot <= 8; ++slot)
      phantoms.push_back(fmt::format("PHAN/phan{:d}_{:d}.rom", track, slot));
  std::size_t ordinary_peak = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto drive = make_drive(DriveKind::Neoviste);
    for (const std::string& path : phantoms)
      if (!drive.files.contains(path)) drive.add(path, test::drive_file_bytes(path, 64));
    auto bytes = drive.build();
    const auto claim = [&](const std::string& path, std::uint32_t size) {
      test::put_u32(bytes, drive.writer.byte_offset(drive.writer.header_block(path)) + 4, size);
    };
    // The blocks past the written 4 MiB of the 64 MiB drive, which no file uses.
    const std::uint32_t empty_block = 8192;
    for (const std::string& path : phantoms) {
      if (c.claim == Claim::PhantomsOverOneBlock || c.claim == Claim::PhantomsOverEmptyBlocks)
        claim(path, static_cast<std::uint32_t>(drive_phantom_file_limit));
      if (c.claim == Claim::PhantomsOverEmptyBlocks) {
        const std::uint64_t header = drive.writer.byte_offset(drive.writer.header_block(path));
        test::put_u32(bytes, header + 24, empty_block);
        test::put_u32(bytes, header + 28, static_cast<std::uint32_t>((drive_phantom_file_limit + 511) / 512));
      }
    }
    if (c.claim == Claim::VersionFile) claim("upd_vers", 48u << 20);
    test::write_file(dir / "claims.img", bytes);
    bytes = {};
    fs::resize_file(dir / "claims.img", std::uint64_t{64} << 20);
    fs::path image = dir / "claims.img";
    if (c.chd) {
      test::chdman_createhd(image, dir / "claims.chd");
      fs::remove(image);
      image = dir / "claims.chd";
      EXPECT_LT(fs::file_size(image), std::uintmax_t{1} << 20);
    }

    std::optional<test::AllocationWatch> watch;
    if (test::AllocationWatch::available()) watch.emplace();
    ASSERT_TRUE(validate(AssetType::NeovisteDrive, image)) << ::testing::PrintToString(errors_of(*status));
    if (watch) {
      if (c.claim == Claim::None) ordinary_peak = watch->peak();
      EXPECT_LT(watch->peak(), ordinary_peak + (std::size_t{16} << 20));
    }
    watch.reset();
    const auto source = extractor.find_source(AssetType::NeovisteDrive);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->drive_files);
    const FileContentsMap& files = *source->drive_files;
    if (c.claim == Claim::PhantomsOverEmptyBlocks) {
      std::string named;
      for (const std::string& path : phantoms) named += (named.empty() ? "" : ", ") + path;
      EXPECT_EQ(
          errors_of(*status),
          std::vector<std::string>{
              "Save files hold more than the drive image stores and are left out as damaged:\n" + named});
      EXPECT_EQ(files.size(), 3u);
    } else {
      EXPECT_EQ(errors_of(*status), std::vector<std::string>{});
      // Every phantom file but the one of 63 bytes, under its minimum until it claims more.
      EXPECT_EQ(files.size(), c.claim == Claim::PhantomsOverOneBlock ? 59u : 58u);
    }
    for (const auto& [path, file_bytes] : files) {
      if (c.claim == Claim::PhantomsOverOneBlock && path.starts_with("PHAN/")) {
        // The block its extent holds, not the zeros up to its claim.
        ASSERT_EQ(file_bytes.size(), 512u) << path;
        EXPECT_TRUE(std::equal(drive.files.at(path).begin(), drive.files.at(path).end(), file_bytes.begin()))
            << path;
      } else {
        EXPECT_EQ(file_bytes, drive.files.at(path)) << path;
      }
    }
    drain_messages(extractor);
    // Freed inside the next case's watch, this case's files would hide what that one holds.
    extractor.erase_source(AssetType::NeovisteDrive);
    fs::remove(image);
  }
}

TEST_F(DriveValidationTest, DeltaChdOverItsVerifiedParent) {
  auto base = make_drive(DriveKind::Neoviste);
  const fs::path parent = write_chd("neoviste.chd", base);
  // The same drive after more play: only the player file differs.
  test::DriveFixture changed;
  for (const auto& [path, bytes] : base.files) {
    changed.add(path, path == "PLAYERS/players.rwm" ? test::drive_file_bytes("later", 1032) : bytes);
  }
  test::write_file(dir / "changed.raw", changed.build());
  test::chdman_createhd(dir / "changed.raw", dir / "neoviste.dif", "-op '" + parent.string() + "'");

  // Before its parent: the parent's (empty) path cannot be opened, and an empty parent
  // source is left behind.
  EXPECT_FALSE(validate(AssetType::NeovisteDelta, dir / "neoviste.dif"));
  EXPECT_EQ(state(), TaskState::Failed);
  ASSERT_EQ(drain_messages(extractor).size(), 1u);
  ASSERT_TRUE(extractor.find_source(AssetType::NeovisteDrive));
  EXPECT_TRUE(extractor.find_source(AssetType::NeovisteDrive)->path.empty());

  ASSERT_TRUE(validate(AssetType::NeovisteDrive, parent));
  ASSERT_TRUE(validate(AssetType::NeovisteDelta, dir / "neoviste.dif"))
      << ::testing::PrintToString(errors_of(*status));
  drain_messages(extractor);
  const auto delta = extractor.find_source(AssetType::NeovisteDelta);
  ASSERT_TRUE(delta);
  EXPECT_EQ(delta->drive_files->at("PLAYERS/players.rwm"), changed.files.at("PLAYERS/players.rwm"));

  fs::remove(parent);
  EXPECT_FALSE(validate(AssetType::NeovisteDelta, dir / "neoviste.dif"));
  EXPECT_EQ(drain_messages(extractor),
            (std::vector<SeenMessage>{error_seen(AssetType::NeovisteDelta, "CHD File not found")}));
}

} // namespace
} // namespace tvl
