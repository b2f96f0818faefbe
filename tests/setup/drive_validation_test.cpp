// Verifying arcade drive images and delta CHDs: form, file system, game and edition, files.
#include "setup/asset_extractor.hpp"
#include "core/asset_manifest.hpp"
#include "setup/raw_image.hpp"

#include "disk_image_fixtures.hpp"
#include "drive_fixtures.hpp"
#include "setup_task.hpp"
#include "support/allocation_watch.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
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

// A save file whose entry claims more than the drive itself, or whose extent lies past the image's
// end, is damaged: it alone stays out of the import, named on the drive's row, and what it claims
// is never allocated. A file longer than its format is read as the game reads one, for its first
// bytes: a teams.rwm of 6800 bytes comes over as its 6736-byte table, an entry claiming more than
// its format holds as what its extents hold up to that. A small CHD can stand for a large, mostly
// empty drive, as a crafted one does.
TEST_F(DriveValidationTest, DamagedSaveFileEntriesAreLeftOutAndLongerFilesReadAsTheGameReadsThem) {
  enum class Edit { Claim, ExtentPastTheEnd, LongerFile };
  struct Case {
    const char* what;
    bool chd; // a CHD of a 64 MiB image, else the raw 4 MiB image
    const char* file;
    Edit edit;
    std::uint32_t value;  // the size claimed, or the first extent's start block
    const char* left_out; // the row's text before the file's name, or none when it comes over
  };
  const char* over_drive = "Save file is larger than the drive image and is left out as damaged:";
  const char* past_end = "Save file lies past the end of the drive image and is left out as damaged:";
  const Case cases[] = {
      {"scores.rwm of 48 MiB in a CHD", true, "PLAYERS/scores.rwm", Edit::Claim, 48u << 20, nullptr},
      {"players.rwm one byte over its format", false, "PLAYERS/players.rwm", Edit::Claim, 5 + 1024 * 572 + 1,
       nullptr},
      {"teams.rwm of 6800 bytes", false, "PLAYERS/teams.rwm", Edit::LongerFile, 6800, nullptr},
      {"scores.rwm of 4 GiB", false, "PLAYERS/scores.rwm", Edit::Claim, 0xFFFFFFF0u, over_drive},
      {"phantom file beyond the drive", false, "PHAN/phan7_8.rom", Edit::Claim, 8u << 20, over_drive},
      {"teams.rwm past the end of a raw image", false, "PLAYERS/teams.rwm", Edit::ExtentPastTheEnd, 0xFFFFFF,
       past_end},
      {"phantom file past the end of a CHD", true, "PHAN/phan7_8.rom", Edit::ExtentPastTheEnd, 0xFFFFFF,
       past_end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, std::vector<std::uint8_t>> replace;
    if (c.edit == Edit::LongerFile) {
      replace[c.file] = make_drive(DriveKind::Neoviste).files.at(c.file);
      replace[c.file].resize(c.value, 0xEE);
    }
    auto drive = make_drive(DriveKind::Neoviste, replace);
    auto bytes = drive.build();
    const std::uint64_t header = drive.writer.byte_offset(drive.writer.header_block(c.file));
    if (c.edit == Edit::Claim) test::put_u32(bytes, header + 4, c.value);
    if (c.edit == Edit::ExtentPastTheEnd) test::put_u32(bytes, header + 24, c.value);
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
    EXPECT_EQ(errors_of(*status), c.left_out
                                      ? std::vector<std::string>{std::string(c.left_out) + "\n" + c.file}
                                      : std::vector<std::string>{});
    const auto source = extractor.find_source(AssetType::NeovisteDrive);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->path, image);
    EXPECT_EQ(source->size, manifest_bytes(drive, AssetType::NeovisteDrive));
    std::vector<std::string> imported;
    ASSERT_TRUE(source->drive_files);
    for (const auto& [path, file_bytes] : *source->drive_files) {
      imported.push_back(path);
      const std::vector<std::uint8_t>& on_drive = drive.files.at(path);
      if (path != c.file) {
        EXPECT_EQ(file_bytes, on_drive) << path;
      } else if (c.edit == Edit::LongerFile) {
        EXPECT_EQ(file_bytes, std::vector<std::uint8_t>(on_drive.begin(), on_drive.begin() + 6736)) << path;
      } else {
        // What its extents hold: the file and the rest of its last block, within its format.
        ASSERT_GE(file_bytes.size(), on_drive.size()) << path;
        EXPECT_LT(file_bytes.size(), on_drive.size() + 512) << path;
        EXPECT_TRUE(std::equal(on_drive.begin(), on_drive.end(), file_bytes.begin())) << path;
      }
    }
    std::vector<std::string> expected = {"PHAN/phan1_1.rom", "PHAN/phan7_8.rom", "PLAYERS/players.rwm",
                                         "PLAYERS/scores.rwm", "PLAYERS/teams.rwm"};
    if (c.left_out) std::erase(expected, std::string(c.file));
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
// they do in a sparse raw dump, which stores only its written blocks). A raw dump that is not
// sparse stores all its blocks, but each is read for one save file, once: five entries over the
// same stretch of it leave the first one over it and stay out, named on the row, and so do
// entries that list that stretch over and over, twenty times their size. A version file is read
// for its four characters only. None costs more than an ordinary drive.
TEST_F(DriveValidationTest, SaveDataCostsWhatTheDriveImageHoldsNotWhatItsEntriesClaim) {
  enum class Claim { None, PhantomsOverOneBlock, PhantomsOverEmptyBlocks, FiveOverOneStretch, VersionFile };
  enum class Image { Chd, SparseRaw, FullRaw };
  struct Case {
    const char* what;
    Claim claim;
    Image image = Image::Chd;
    // Times the five entries list their stretch.
    std::uint32_t repeats = 1;
  };
  const Case cases[] = {
      {"an ordinary drive", Claim::None},
      {"phantom files claiming their most over one block", Claim::PhantomsOverOneBlock},
      {"phantom files claiming their most over empty blocks", Claim::PhantomsOverEmptyBlocks},
      {"the same in a sparse raw dump", Claim::PhantomsOverEmptyBlocks, Image::SparseRaw},
      {"a version file claiming 48 MiB", Claim::VersionFile},
      {"an ordinary drive in a raw dump that is not sparse", Claim::None, Image::FullRaw},
      {"five phantom files over one stretch of it", Claim::FiveOverOneStretch, Image::FullRaw},
      {"five phantom files over it twenty times", Claim::FiveOverOneStretch, Image::FullRaw, 20},
  };
  std::vector<std::string> phantoms;
  for (int track = 1; track <= 7; ++track)
    for (int slot = 1; slot <= 8; ++slot)
      phantoms.push_back(fmt::format("PHAN/phan{:d}_{:d}.rom", track, slot));
  const std::vector<std::string> five(phantoms.begin() + 16, phantoms.begin() + 21);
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
    const auto extents = [&](const std::string& path, std::uint32_t start, std::uint32_t count,
                             std::uint32_t repeats) {
      const std::uint64_t header = drive.writer.byte_offset(drive.writer.header_block(path));
      for (std::uint32_t i = 0; i < repeats; ++i) {
        test::put_u32(bytes, header + 24 + 8 * i, start);
        test::put_u32(bytes, header + 28 + 8 * i, count);
      }
    };
    // The blocks past the written 4 MiB of the 64 MiB drive, which no file uses.
    const std::uint32_t empty_block = 8192;
    const auto largest = static_cast<std::uint32_t>(drive_phantom_file_limit);
    for (const std::string& path : phantoms) {
      if (c.claim == Claim::PhantomsOverOneBlock || c.claim == Claim::PhantomsOverEmptyBlocks)
        claim(path, largest);
      if (c.claim == Claim::PhantomsOverEmptyBlocks) extents(path, empty_block, (largest + 511) / 512, 1);
    }
    // A twentieth of the most a phantom file holds, 597 KB: listed twenty times, it claims that most.
    const std::uint32_t stretch = (largest / 20 + 511) / 512;
    if (c.claim == Claim::FiveOverOneStretch)
      for (const std::string& path : five) {
        claim(path, std::min(largest, stretch * 512 * c.repeats));
        extents(path, empty_block, stretch, c.repeats);
      }
    if (c.claim == Claim::VersionFile) claim("upd_vers", 48u << 20);
    fs::path image = dir / "claims.img";
    if (c.image == Image::FullRaw) {
      // Every block written, so the dump stores all 64 MiB.
      bytes.resize(std::size_t{64} << 20, 0x5A);
      test::write_file(image, bytes);
      bytes = {};
    } else {
      test::write_file(image, bytes);
      bytes = {};
      fs::resize_file(image, std::uint64_t{64} << 20);
    }
    if (c.image == Image::Chd) {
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
      // The one file read over the stretch of the dump holds its 597 KB.
      EXPECT_LT(watch->peak(),
                ordinary_peak + (c.image == Image::FullRaw ? std::size_t{2} << 20 : std::size_t{16} << 20));
    }
    watch.reset();
    const auto source = extractor.find_source(AssetType::NeovisteDrive);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->drive_files);
    const FileContentsMap& files = *source->drive_files;
    const auto named = [](const std::vector<std::string>& paths, std::size_t from) {
      std::string text;
      for (std::size_t i = from; i < paths.size(); ++i) text += (text.empty() ? "" : ", ") + paths[i];
      return text;
    };
    if (c.claim == Claim::PhantomsOverEmptyBlocks) {
      EXPECT_EQ(errors_of(*status),
                std::vector<std::string>{
                    "Save files hold more than the drive image stores and are left out as damaged:\n" +
                    named(phantoms, 0)});
      EXPECT_EQ(files.size(), 3u);
    } else if (c.claim == Claim::FiveOverOneStretch) {
      EXPECT_EQ(errors_of(*status),
                std::vector<std::string>{
                    "Save files share blocks of the drive image and are left out as damaged:\n" +
                    named(five, c.repeats == 1 ? 1 : 0)});
      EXPECT_EQ(files.size(), c.repeats == 1 ? 54u : 53u);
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
      } else if (c.claim == Claim::FiveOverOneStretch && path == five[0]) {
        EXPECT_EQ(file_bytes, std::vector<std::uint8_t>(std::size_t{stretch} * 512, 0x5A)) << path;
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

// A dump whose disk gives out under the import: the first read that starts inside [from, to) finds
// the file cut short at `from`, as a failing or removed disk leaves it, after the drive's
// directories were read.
class DumpCutWhileRead : public RawImage {
public:
  DumpCutWhileRead(fs::path path, std::uint64_t from, std::uint64_t to)
      : RawImage(std::move(path)), from_(from), to_(to) {}

  bool read(std::span<std::uint8_t> destination, std::uint64_t offset, std::uint64_t length) override {
    if (!cut_ && offset >= from_ && offset < to_) {
      fs::resize_file(path(), from_);
      cut_ = true;
    }
    return RawImage::read(destination, offset, length);
  }

private:
  std::uint64_t from_;
  std::uint64_t to_;
  bool cut_ = false;
};

// A save file that cannot be read from the drive image, a CHD hunk of it failing its check or a
// dump ending under it, is left out of the import alone, named on the drive's row: the drive, its
// game data and its other save files are kept, and the image reads on after the failed read.
TEST_F(DriveValidationTest, UnreadableSaveFilesAreLeftOutAndTheDriveKept) {
  struct Case {
    const char* what;
    bool chd; // else a raw dump cut short at its first damaged file
    std::vector<std::string> damaged;
    const char* left_out;
  };
  const char* one = "Save file cannot be read from the drive image and is left out as damaged:";
  const char* many = "Save files cannot be read from the drive image and are left out as damaged:";
  const Case cases[] = {
      {"a hunk of scores.rwm in a CHD", true, {"PLAYERS/scores.rwm"}, one},
      {"a hunk of a phantom file in a CHD", true, {"PHAN/phan7_8.rom"}, one},
      {"a hunk of each in a CHD", true, {"PHAN/phan7_8.rom", "PLAYERS/scores.rwm"}, many},
      // The last file on the drive, read before the player files.
      {"a raw dump ending at a phantom file", false, {"PHAN/phan7_8.rom"}, one},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bytes no codec shrinks, which chdman stores as they are, over several hunks.
    std::map<std::string, std::vector<std::uint8_t>> replace;
    for (const std::string& path : c.damaged) replace[path] = test::drive_file_bytes(path, 5 * 4096);
    auto drive = make_drive(DriveKind::Neoviste, replace);
    const std::vector<std::uint8_t> bytes = drive.build();
    const auto offset = [&](const std::string& path) {
      return drive.writer.byte_offset(drive.writer.data_block(path));
    };
    fs::path image = dir / "unreadable.img";
    test::write_file(image, bytes);
    status = std::make_unique<TaskStatus>();
    const test::LogCapture log;
    bool verified = false;
    if (c.chd) {
      test::chdman_createhd(image, dir / "unreadable.chd");
      image = dir / "unreadable.chd";
      for (const std::string& path : c.damaged)
        test::damage_chd_hunk_within(image, bytes, offset(path), replace[path].size());
      verified = validate(AssetType::NeovisteDrive, image);
    } else {
      const std::uint64_t from = offset(c.damaged[0]);
      auto dump = std::make_unique<DumpCutWhileRead>(image, from, from + replace[c.damaged[0]].size());
      dump->open();
      verified = run_setup_task(*status, [&] {
        return extractor.validate_drive_image(*status, AssetType::NeovisteDrive, image, std::move(dump));
      });
      EXPECT_EQ(fs::file_size(image), from);
    }
    ASSERT_TRUE(verified) << ::testing::PrintToString(errors_of(*status));
    EXPECT_EQ(state(), TaskState::Succeeded);
    std::string named;
    for (const std::string& path : c.damaged) named += (named.empty() ? "" : ", ") + path;
    EXPECT_EQ(errors_of(*status), std::vector<std::string>{std::string(c.left_out) + "\n" + named});
    EXPECT_EQ(drain_messages(extractor), std::vector<SeenMessage>{verified_seen(AssetType::NeovisteDrive)});
    // The log names each file with the image's own error.
    for (const std::string& path : c.damaged) {
      const std::string line = path + " cannot be read from " + image.string() + ": ";
      EXPECT_EQ(log.count(c.chd ? line + "CHD Decompression error" : line), 1u) << log.text();
    }
    const auto source = extractor.find_source(AssetType::NeovisteDrive);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->path, image);
    EXPECT_EQ(source->size, manifest_bytes(drive, AssetType::NeovisteDrive));
    ASSERT_TRUE(source->drive_files);
    std::vector<std::string> imported;
    for (const auto& [path, file_bytes] : *source->drive_files) {
      imported.push_back(path);
      EXPECT_EQ(file_bytes, drive.files.at(path)) << path;
    }
    std::sort(imported.begin(), imported.end());
    std::vector<std::string> expected = {"PHAN/phan1_1.rom", "PHAN/phan7_8.rom", "PLAYERS/players.rwm",
                                         "PLAYERS/scores.rwm", "PLAYERS/teams.rwm"};
    for (const std::string& path : c.damaged) std::erase(expected, path);
    EXPECT_EQ(imported, expected);
    extractor.erase_source(AssetType::NeovisteDrive);
    fs::remove(dir / "unreadable.img");
    fs::remove(dir / "unreadable.chd");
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
