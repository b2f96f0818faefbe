// Copying verified audio ROMs, loose or from an archive, into the data set's folder.
#include "setup/asset_extractor.hpp"
#include "setup/zip_archive_reader.hpp"

#include "rom_fixtures.hpp"
#include "setup_task.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tvl {
namespace {

using test::audio_rom_names;
using test::drain_messages;
using test::errors_of;
using test::pattern_bytes;
using test::read_bytes;
using test::run_setup_task;
using test::write_bytes;
namespace fs = std::filesystem;

// The byte total handed to extract(), against which the progress of all four ROMs is weighed.
constexpr std::uint64_t four_roms = 4 * audio_rom_size;

// Each test first calls verify(), which makes the extractor remember where the valid ROMs are,
// then may change the sources on disk, and finally calls extract(), which works from what was
// remembered.
class AudioRomExtractionTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (std::size_t i = 0; i < 4; ++i) {
      // A different seed for each ROM gives four different contents, so swapped files would be
      // noticed.
      roms[i] = pattern_bytes(audio_rom_size, 500 + static_cast<std::uint32_t>(i));
      write_bytes(dir / "in" / audio_rom_names[i], roms[i]);
    }
  }

  // Uses a status of its own, so the errors and progress of validation do not mix with those that
  // the tests check after extraction.
  void verify(std::vector<fs::path> paths) {
    TaskStatus status;
    ASSERT_TRUE(
        run_setup_task(status, [&] { return extractor.validate(status, AssetType::AudioRomSet, paths); }));
    // Discards the messages of validation; otherwise the tests that count extraction messages
    // would count these too.
    drain_messages(extractor);
  }

  bool extract(std::uint32_t mask = 0x1E) {
    extractor.set_output_folder(AssetType::CragmoorDrive);
    return run_setup_task(status, [&] { return extractor.extract(status, mask, four_roms); });
  }

  // The folder that choosing CragmoorDrive as the output selects below the extractor's data
  // folder.
  fs::path out(const char* name) const { return dir / "data/cragmoor" / name; }

  // Must be declared before the extractor, whose initializer uses the path. Destruction runs in
  // reverse, so the extractor is gone before the folder is removed.
  test::TempDir dir{"tvl-romx"};
  std::array<std::vector<std::byte>, 4> roms;
  AssetExtractor extractor{dir / "data"};
  TaskStatus status;
};

TEST_F(AudioRomExtractionTest, LooseRomsAreCopiedInOrderWithByteWeightedProgress) {
  // audio.u62, the first of audio_rom_names, is passed last here, yet the messages below must
  // follow the order of audio_rom_names.
  verify({dir / "in/audio.u49", dir / "in/audio.u53", dir / "in/audio.u61", dir / "in/audio.u62"});
  // A stale file of the same name is replaced; other files stay.
  write_bytes(out("audio.u61"), pattern_bytes(10, 1));
  write_bytes(out("keep.txt"), pattern_bytes(10, 2));

  ASSERT_TRUE(extract());
  EXPECT_EQ(status.state.load(), TaskState::Succeeded);
  EXPECT_DOUBLE_EQ(status.progress.load(), 100.0);
  const auto messages = drain_messages(extractor);
  // Exactly one message for each ROM, and none for the replaced or the untouched file.
  ASSERT_EQ(messages.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(messages[i].kind, StatusMessageKind::Progress);
    EXPECT_EQ(messages[i].text, audio_rom_names[i]);
    EXPECT_EQ(read_bytes(out(audio_rom_names[i])), roms[i]) << audio_rom_names[i];
  }
  EXPECT_EQ(read_bytes(out("keep.txt")), pattern_bytes(10, 2));
}

TEST_F(AudioRomExtractionTest, RomsComeOutOfTheirArchiveByteIdentical) {
  test::make_zip(dir / "in", dir / "roms.zip", {"audio.u62", "audio.u61", "audio.u53", "audio.u49"}, false);
  verify({dir / "roms.zip"});
  ASSERT_TRUE(extract());
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(read_bytes(out(audio_rom_names[i])), roms[i]) << audio_rom_names[i];
  }
}

TEST_F(AudioRomExtractionTest, LooseRomDeletedSinceVerification) {
  verify({dir / "in/audio.u62", dir / "in/audio.u61", dir / "in/audio.u53", dir / "in/audio.u49"});
  fs::remove(dir / "in/audio.u53");
  EXPECT_FALSE(extract());
  EXPECT_EQ(status.state.load(), TaskState::Failed);
  // Comparing the whole list also shows that the failure is reported once, with the full path of
  // the missing file.
  EXPECT_EQ(errors_of(status),
            std::vector<std::string>{"Missing required file:\n" + (dir / "in/audio.u53").string()});
  // The ROMs copied before it are not left behind: the folder is as it was.
  EXPECT_TRUE(fs::is_empty(dir / "data/cragmoor"));
}

TEST_F(AudioRomExtractionTest, ArchiveChangedSinceVerification) {
  test::make_zip(dir / "in", dir / "roms.zip", {"audio.u62", "audio.u61", "audio.u53", "audio.u49"}, true);
  verify({dir / "roms.zip"});
  fs::remove(dir / "roms.zip");
  // The new archive has the same path but lacks audio.u61, so the remembered location is still
  // there while its entry is gone.
  test::make_zip(dir / "in", dir / "roms.zip", {"audio.u62", "audio.u53", "audio.u49"}, true);
  EXPECT_FALSE(extract());
  EXPECT_EQ(errors_of(status),
            std::vector<std::string>{"Missing required file in container:\n" + (dir / "roms.zip").string()});
  EXPECT_TRUE(fs::is_empty(dir / "data/cragmoor"));
}

// A crash during an earlier extraction left its hidden staging folder behind: the next import
// removes it, but not the folder of an import still running (which holds its lock), nor one made
// a moment ago, nor anything else beside them.
TEST_F(AudioRomExtractionTest, AnImportRemovesTheFoldersOfCrashedImportsOnly) {
  verify({dir / "in/audio.u49", dir / "in/audio.u53", dir / "in/audio.u61", dir / "in/audio.u62"});
  const fs::path crashed = dir / "data/.cragmoor.extracting-a1B2c3";
  const fs::path running = dir / "data/.cragmoor.extracting-d4E5f6";
  const fs::path fresh = dir / "data/.cragmoor.extracting-g7H8i9";
  // Just as old as the crashed folder and not locked, but it belongs to another data set, so only
  // its name protects it.
  const fs::path other = dir / "data/.neovista.extracting-j1K2l3";
  for (const fs::path& folder : {crashed, running, other}) {
    write_bytes(folder / "AUDIO/song.str", pattern_bytes(10, 3));
    // Set after the content is written, because creating AUDIO inside the folder updates the
    // folder's time. An hour back, age no longer protects any of these three.
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  // Has the same name pattern as the crashed folder and no lock; only its recent time keeps it.
  fs::create_directories(fresh);
  const int held = ::open(running.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  // An flock belongs to the open file description, so this lock also blocks the extractor when it
  // opens the folder again within the same process.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  ASSERT_TRUE(extract());
  EXPECT_FALSE(fs::exists(crashed)) << "the crashed import's folder stayed";
  EXPECT_TRUE(fs::exists(running / "AUDIO/song.str"));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(other / "AUDIO/song.str"));
  EXPECT_EQ(read_bytes(out("audio.u62")), roms[0]);
  ::close(held);
}

TEST_F(AudioRomExtractionTest, DamagedArchiveEntryFailsAndLeavesNothingBehind) {
  test::make_zip(dir / "in", dir / "roms.zip", {"audio.u62", "audio.u61", "audio.u53", "audio.u49"}, false);
  verify({dir / "roms.zip"});
  // Damage the compressed data of the third entry after it was verified.
  const auto size = fs::file_size(dir / "roms.zip");
  {
    // Opening for both reading and writing keeps the existing content; output mode alone would
    // truncate the archive.
    std::fstream f(dir / "roms.zip", std::ios::in | std::ios::out | std::ios::binary);
    // The four entries are about equal in size, so the third spans roughly 4/8 to 6/8 of the file
    // and 5/8 lands in its middle.
    f.seekp(static_cast<std::streamoff>(size * 5 / 8));
    const char junk[32] = {'\x11', '\x22', '\x33', '\x44', '\x55', '\x66', '\x77'};
    f.write(junk, sizeof(junk));
  }
  EXPECT_FALSE(extract());
  EXPECT_EQ(status.state.load(), TaskState::Failed);
  const auto errors = errors_of(status);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Exception occurred:");
  // The error must name the third entry, audio.u53, and not just the archive.
  EXPECT_NE(errors[1].find("audio.u53"), std::string::npos) << errors[1];
  EXPECT_TRUE(fs::is_empty(dir / "data/cragmoor"));
}

TEST_F(AudioRomExtractionTest, UnverifiedRomOrTypeStopsTheExtraction) {
  // Only one of the four ROMs is verified, so the whole set must be refused and not even this one
  // copied.
  verify({dir / "in/audio.u62"});
  EXPECT_FALSE(extract());
  EXPECT_TRUE(fs::is_empty(dir / "data/cragmoor"));

  TaskStatus other;
  // audio.u62 was verified as part of the set, yet asking for it as an asset of its own is
  // refused. A fresh status keeps the errors of the first attempt out of the comparison.
  EXPECT_FALSE(run_setup_task(other, [&] { return extractor.extract_asset(other, AssetType::AudioU62, 1); }));
  EXPECT_EQ(errors_of(other), std::vector<std::string>{"Invalid asset for extraction"});
  EXPECT_EQ(other.state.load(), TaskState::Failed);
}

} // namespace
} // namespace tvl
