// Recognising the older game's audio ROMs, loose or in a ZIP archive, and copying them out.
#include "setup/asset_extractor.hpp"
#include "setup/zip_archive_reader.hpp"

#include "rom_fixtures.hpp"
#include "setup_task.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <thread>
#include <fstream>
#include <string>

namespace tvl {
namespace {

using test::audio_rom_names;
using test::drain_messages;
using test::error_seen;
using test::errors_of;
using test::pattern_bytes;
using test::read_bytes;
using test::run_setup_task;
using test::SeenMessage;
using test::verified_seen;
using test::write_bytes;
namespace fs = std::filesystem;

// Index i means the same ROM here, in audio_rom_names, in the fixture's roms and first_game, and
// in the checksum table: 0 is u62, 1 is u61, 2 is u53 and 3 is u49. Keep the orders in step,
// because the tests index them together.
constexpr std::array<AssetType, 4> rom_types = {AssetType::AudioU62, AssetType::AudioU61, AssetType::AudioU53,
                                                AssetType::AudioU49};

constexpr const char* size_text = "Audio ROM did not match the expected file size.";
constexpr const char* checksum_text = "Audio ROM did not match the expected checksum.";
// Without known checksums only the size and the name were checked, and the name did not match.
constexpr const char* name_text =
    "Audio ROM has the expected size, but its name is not one of audio.u62, audio.u61, audio.u53, audio.u49.";
constexpr const char* first_game_text = "Audio ROM was from the original Hillrun and will not work.";
// Unlike the texts above, this one is expected among the errors of the TaskStatus and not in the
// extractor's message queue.
constexpr const char* missing_in_zip_text = "Unable to find all audio ROMs within the ZIP file.";

// The ROMs lie under loose/ with their proper names, while the first_game images stay in memory
// until a test writes them out. Since validate() reuses one status for the whole test, a test that
// needs a fresh task state makes its own TaskStatus.
class AudioRomTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (std::size_t i = 0; i < 4; ++i) {
      // The checksum tests tell the images apart by content alone, so the seeds must not overlap:
      // 100 to 103 here, 200 to 203 for first_game and 300 for the stranger.
      roms[i] = pattern_bytes(audio_rom_size, 100 + static_cast<std::uint32_t>(i));
      first_game[i] = pattern_bytes(audio_rom_size, 200 + static_cast<std::uint32_t>(i));
      write_bytes(dir / "loose" / audio_rom_names[i], roms[i]);
    }
    write_bytes(dir / "stranger.bin", pattern_bytes(audio_rom_size, 300));
  }

  // The table as it would read with the real dumps' checksums filled in.
  AudioRomChecksumTable known_table() const {
    // Working on a copy of the built-in table leaves the shared one untouched for the tests that
    // depend on it having no checksums.
    AudioRomChecksumTable table = audio_rom_checksums;
    for (std::size_t i = 0; i < 4; ++i) {
      table[i].expected_crc = *crc32_of_bytes(roms[i]);
      table[i].first_game_crc = *crc32_of_bytes(first_game[i]);
    }
    return table;
  }

  // The lambda borrows the by-value paths parameter and the fixture's status, so the task has to
  // be finished by the time this returns its result.
  bool validate(AssetType type, std::vector<fs::path> paths) {
    return run_setup_task(status, [&] { return extractor.validate(status, type, paths); });
  }

  // dir comes first because the extractor's initialiser uses it. Members are destroyed in reverse
  // order, so the directory also outlives the extractor.
  test::TempDir dir{"tvl-audio"};
  std::array<std::vector<std::byte>, 4> roms;
  std::array<std::vector<std::byte>, 4> first_game;
  TaskStatus status;
  AssetExtractor extractor{dir / "data"};
};

TEST(AudioRomChecksum, IsTheZipCrc32) {
  const std::string check = "123456789";
  // This is the standard CRC-32 check value for the nine digits; another polynomial or bit order
  // would give a different number. The span covers the string's nine characters without its
  // terminator.
  EXPECT_EQ(crc32_of_bytes(std::as_bytes(std::span(check))), 0xCBF43926u);
  // For empty input the initial value and the final inversion cancel out, which leaves 0.
  EXPECT_EQ(crc32_of_bytes({}), 0u);

  test::TempDir dir{"tvl-crc"};
  // Not a multiple of the 64 KiB read buffer.
  const auto bytes = pattern_bytes(audio_rom_size + 12345, 77);
  write_bytes(dir / "f.bin", bytes);
  TaskStatus status;
  StatusMessageQueue queue;
  // zlib sums the whole buffer in one call, so a mistake in carrying the checksum from one file
  // read to the next would show up as a difference.
  const auto expected = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  EXPECT_EQ(crc32_of_file(status, queue, AssetType::AudioU62, dir / "f.bin"), expected);
  // A read error is reported in three places: the empty result, a queued message and the Failed
  // state. The message popped below belongs to this call, so the successful call before it must
  // have queued nothing.
  EXPECT_EQ(crc32_of_file(status, queue, AssetType::AudioU62, dir / "absent.bin"), std::nullopt);
  StatusMessage message;
  ASSERT_TRUE(queue.pop(message));
  EXPECT_EQ(message.message_text(), "Failed to calculate checksum due to an error reading the file.");
  EXPECT_EQ(status.state.load(), TaskState::Failed);
}

// The built-in table knows no checksums: ROMs are taken by size and name, and the rest refused.
TEST_F(AudioRomTest, WithoutKnownChecksumsRomsAreRecognisedByName) {
  std::vector<fs::path> four;
  for (const char* name : audio_rom_names) {
    four.push_back(dir / "loose" / name);
  }
  // The item asked for is u62, yet each file is reported and recorded under the type its own name
  // gives.
  EXPECT_TRUE(validate(AssetType::AudioU62, four));
  EXPECT_EQ(
      drain_messages(extractor),
      (std::vector<SeenMessage>{verified_seen(AssetType::AudioU62), verified_seen(AssetType::AudioU61),
                                verified_seen(AssetType::AudioU53), verified_seen(AssetType::AudioU49)}));
  for (std::size_t i = 0; i < 4; ++i) {
    const auto source = extractor.find_source(rom_types[i]);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->path, dir / "loose" / audio_rom_names[i]);
    // An empty container_entry marks a loose file; for a ROM inside an archive it holds the
    // entry's path.
    EXPECT_EQ(source->container_entry, "");
    EXPECT_EQ(source->size, audio_rom_size);
  }

  // Right size, unknown name: nothing vouches for it, and the message says no checksum was compared.
  EXPECT_FALSE(validate(AssetType::AudioU53, {dir / "stranger.bin"}));
  // A file that cannot be identified is reported under the type that was asked for, here u53.
  EXPECT_EQ(drain_messages(extractor),
            (std::vector<SeenMessage>{error_seen(AssetType::AudioU53, name_text)}));
}

TEST_F(AudioRomTest, KnownChecksumsDecideWhichRomAFileIs) {
  extractor.set_audio_rom_checksums(known_table());
  // The u61 dump under a foreign name, picked for the u62 item.
  write_bytes(dir / "dump-b.bin", roms[1]);
  EXPECT_TRUE(validate(AssetType::AudioU62, {dir / "dump-b.bin"}));
  // roms[1] is the u61 image, so the checksum decides the reported type and neither the file name
  // nor the requested u62 matters.
  EXPECT_EQ(drain_messages(extractor), (std::vector<SeenMessage>{verified_seen(AssetType::AudioU61)}));
  // A true result means that the picked file was a good ROM, not that the requested item now has a
  // source.
  EXPECT_FALSE(extractor.find_source(AssetType::AudioU62));
  EXPECT_EQ(extractor.find_source(AssetType::AudioU61)->path, dir / "dump-b.bin");

  // The first game's u53, even named like ours and picked for another item.
  write_bytes(dir / "hr/audio.u53", first_game[2]);
  EXPECT_FALSE(validate(AssetType::AudioU49, {dir / "hr/audio.u53"}));
  // The error names u53, the table row whose first_game_crc matched, although u49 was requested.
  // That match also selects this text over the general checksum message.
  EXPECT_EQ(drain_messages(extractor),
            (std::vector<SeenMessage>{error_seen(AssetType::AudioU53, first_game_text)}));
  EXPECT_FALSE(extractor.find_source(AssetType::AudioU53));

  // With known checksums a matching name is not enough.
  write_bytes(dir / "bad/audio.u49", pattern_bytes(audio_rom_size, 301));
  EXPECT_FALSE(validate(AssetType::AudioU49, {dir / "bad/audio.u49"}));
  EXPECT_EQ(drain_messages(extractor),
            (std::vector<SeenMessage>{error_seen(AssetType::AudioU49, checksum_text)}));

  // With some checksums known, both checks are named.
  AudioRomChecksumTable some = audio_rom_checksums;
  // Only row 0 gets a checksum, so u62 can no longer be accepted by name. The expected message
  // therefore lists just the other three names.
  some[0].expected_crc = *crc32_of_bytes(roms[0]);
  extractor.set_audio_rom_checksums(some);
  EXPECT_FALSE(validate(AssetType::AudioU53, {dir / "stranger.bin"}));
  EXPECT_EQ(drain_messages(extractor),
            (std::vector<SeenMessage>{error_seen(AssetType::AudioU53,
                                                 "Audio ROM did not match the expected checksum, "
                                                 "and its name is not one of audio.u61, "
                                                 "audio.u53, audio.u49.")}));
}

TEST_F(AudioRomTest, WrongSizeAndUnreadableFiles) {
  // The size must match exactly: one byte short, one byte over and an empty file are all refused,
  // even under a correct name.
  for (const std::uint64_t size : {audio_rom_size - 1, audio_rom_size + 1, std::uint64_t{0}}) {
    write_bytes(dir / "odd/audio.u62", pattern_bytes(size, 5));
    EXPECT_FALSE(validate(AssetType::AudioU62, {dir / "odd/audio.u62"}));
    EXPECT_EQ(drain_messages(extractor),
              (std::vector<SeenMessage>{error_seen(AssetType::AudioU62, size_text)}));
  }
  EXPECT_FALSE(extractor.find_source(AssetType::AudioU62));
  // The loose-file check reports by message and keeps the task's state.
  EXPECT_EQ(status.state.load(), TaskState::Running);

  // A missing file takes another path than a wrong size: the task goes to Failed and the errors
  // land in the status. The size check of two comes first because the next line indexes the list.
  EXPECT_FALSE(validate(AssetType::AudioU61, {dir / "absent.u61"}));
  EXPECT_EQ(status.state.load(), TaskState::Failed);
  ASSERT_EQ(errors_of(status).size(), 2u);
  EXPECT_EQ(errors_of(status)[0], "Exception occurred:");
}

// The bad file sits in the middle, so the Verified message for u49 proves that checking goes on
// after a failure. The ROMs that passed stay recorded although the call as a whole returns false.
TEST_F(AudioRomTest, EveryPickedFileIsExaminedAndAllMustPass) {
  EXPECT_FALSE(validate(AssetType::AudioRomSet,
                        {dir / "loose/audio.u62", dir / "stranger.bin", dir / "loose/audio.u49"}));
  EXPECT_EQ(drain_messages(extractor),
            (std::vector<SeenMessage>{verified_seen(AssetType::AudioU62),
                                      error_seen(AssetType::AudioRomSet, name_text),
                                      verified_seen(AssetType::AudioU49)}));
  EXPECT_TRUE(extractor.find_source(AssetType::AudioU49));
}

// The bool parameter is handed to make_zip, so each case runs against both kinds of archive that
// the suite's name mentions.
class AudioRomZipTest : public AudioRomTest, public ::testing::WithParamInterface<bool> {
protected:
  // ROMs go into sub/ and extras into the archive's root. The order of which becomes the order of
  // the members, which lets a test shuffle the entries.
  void zip_roms(const std::string& zip_name, std::vector<std::size_t> which,
                std::vector<std::string> extra = {}) {
    const fs::path folder = dir / ("zsrc-" + zip_name);
    std::vector<std::string> members = {"sub"};
    for (const std::size_t i : which) {
      write_bytes(folder / "sub" / audio_rom_names[i], roms[i]);
      members.push_back(std::string("sub/") + audio_rom_names[i]);
    }
    for (const std::string& name : extra) {
      // Extras have the size of a ROM, so size alone cannot rule them out. The seed depends on the
      // name's length, for instance 413 for unrelated.bin, so two extras with names of equal
      // length would get the same content.
      write_bytes(folder / name,
                  pattern_bytes(audio_rom_size, 400 + static_cast<std::uint32_t>(name.size())));
      members.push_back(name);
    }
    test::make_zip(folder, dir / zip_name, members, GetParam());
  }
};

TEST_P(AudioRomZipTest, ArchiveOfAllFourRecordsEachEntry) {
  extractor.set_audio_rom_checksums(known_table());
  // The members are listed as u49, u62, u53, u61, so messages in table order cannot simply be
  // echoing the archive's order.
  zip_roms("set.zip", {3, 0, 2, 1}, {"unrelated.bin"});
  EXPECT_TRUE(validate(AssetType::AudioU53, {dir / "set.zip"}));
  EXPECT_EQ(status.state.load(), TaskState::Succeeded);
  // The unrelated entry is passed over in silence; Verified follows the table's order.
  EXPECT_EQ(
      drain_messages(extractor),
      (std::vector<SeenMessage>{verified_seen(AssetType::AudioU62), verified_seen(AssetType::AudioU61),
                                verified_seen(AssetType::AudioU53), verified_seen(AssetType::AudioU49)}));
  for (std::size_t i = 0; i < 4; ++i) {
    const auto source = extractor.find_source(rom_types[i]);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->path, dir / "set.zip");
    // The entry keeps its folder prefix, since the plain ROM name would not identify the member
    // inside the archive.
    EXPECT_EQ(source->container_entry, std::string("sub/") + audio_rom_names[i]);
  }
}

// No checksums are set here, so the entries are recognised by the file name after sub/. The three
// ROMs that are present get recorded even though the archive as a whole fails.
TEST_P(AudioRomZipTest, ArchiveMissingARomFailsUnlessItWasVerifiedBefore) {
  zip_roms("three.zip", {0, 1, 2});
  EXPECT_FALSE(validate(AssetType::AudioRomSet, {dir / "three.zip"}));
  EXPECT_EQ(status.state.load(), TaskState::Failed);
  EXPECT_EQ(errors_of(status), std::vector<std::string>{missing_in_zip_text});
  EXPECT_EQ(drain_messages(extractor),
            (std::vector<SeenMessage>{verified_seen(AssetType::AudioU62), verified_seen(AssetType::AudioU61),
                                      verified_seen(AssetType::AudioU53)}));
  EXPECT_EQ(extractor.find_source(AssetType::AudioU53)->container_entry, "sub/audio.u53");

  // The fixture's status is already Failed from the archive, so the loose u49 is validated under a
  // status of its own.
  TaskStatus loose_status;
  ASSERT_TRUE(run_setup_task(loose_status, [&] {
    return extractor.validate(loose_status, AssetType::AudioU49,
                              std::vector<fs::path>{dir / "loose/audio.u49"});
  }));
  // Emptying the queue here makes the final count cover the second pass over the archive alone.
  drain_messages(extractor);
  TaskStatus again;
  EXPECT_TRUE(run_setup_task(again, [&] {
    return extractor.validate(again, AssetType::AudioRomSet, std::vector<fs::path>{dir / "three.zip"});
  }));
  EXPECT_EQ(again.state.load(), TaskState::Succeeded);
  // The archive holds three ROMs but four messages arrive, because the u49 verified earlier from
  // the loose file counts towards the set.
  EXPECT_EQ(drain_messages(extractor).size(), 4u);
}

TEST_P(AudioRomZipTest, ArchiveWithoutRomSizedFiles) {
  write_bytes(dir / "small/readme.txt", pattern_bytes(100, 1));
  // The name is right but the file is one byte short, so it does not count as a candidate. Unlike
  // the same fault in a loose file, this sets the task to Failed.
  write_bytes(dir / "small/audio.u62", pattern_bytes(audio_rom_size - 1, 1));
  // The upper-case extension checks that such a file is still handled as an archive.
  test::make_zip(dir / "small", dir / "small.ZIP", {"readme.txt", "audio.u62"}, GetParam());
  EXPECT_FALSE(validate(AssetType::AudioU62, {dir / "small.ZIP"}));
  EXPECT_EQ(status.state.load(), TaskState::Failed);
  EXPECT_EQ(drain_messages(extractor),
            (std::vector<SeenMessage>{error_seen(
                AssetType::AudioU62,
                "Unable to find audio ROMs of the expected size when decompressed within the ZIP file.")}));
}

INSTANTIATE_TEST_SUITE_P(StoredAndDeflated, AudioRomZipTest, ::testing::Bool());

} // namespace
} // namespace tvl

namespace tvl {
namespace {

// Several validation tasks record their ROMs while the wizard's thread reads and erases sources.
TEST_F(AudioRomTest, SourcesSurviveConcurrentTasksAndWizardAccess) {
  std::atomic<bool> done{false};
  std::vector<std::thread> tasks;
  for (std::size_t i = 0; i < 4; ++i) {
    // i is captured by value because the loop changes it while the threads run. The other captures
    // are references to objects that outlive the joins below.
    tasks.emplace_back([&, i] {
      for (int round = 0; round < 8; ++round) {
        // Each round has its own status, which leaves the extractor as the object shared between
        // the threads.
        TaskStatus own;
        const std::vector<fs::path> paths{dir / "loose" / audio_rom_names[i]};
        run_setup_task(own, [&] { return extractor.validate(own, rom_types[i], paths); });
      }
    });
  }
  std::thread wizard([&] {
    while (!done.load()) {
      const auto snapshot = extractor.sources_snapshot();
      // Repeated validation replaces a ROM's source instead of adding another, so there is at most
      // one for each of the four types.
      EXPECT_LE(snapshot.size(), 4u);
      extractor.erase_source(AssetType::AudioU53);
      extractor.find_source(AssetType::AudioU61);
      drain_messages(extractor);
    }
  });
  // The tasks are joined before done is set, so the wizard thread overlaps with all of their work.
  // Joining the wizard before setting done would wait forever.
  for (auto& task : tasks) {
    task.join();
  }
  done = true;
  wizard.join();
  // u49 is the one to check because the wizard loop erases only u53, so its source must still be
  // there whatever the interleaving.
  EXPECT_EQ(extractor.find_source(AssetType::AudioU49)->path, dir / "loose/audio.u49");
}

} // namespace
} // namespace tvl
