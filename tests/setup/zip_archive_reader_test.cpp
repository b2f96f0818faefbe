// ZIP archives of audio ROMs: listing, lookups, reads and copies, entry limits and damage.
#include "setup/zip_archive_reader.hpp"

#include "platform/atomic_file.hpp"

#include "rom_fixtures.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <string>

namespace tvl {
namespace {

using test::make_zip;
using test::pattern_bytes;
using test::read_bytes;
using test::write_bytes;

// Writes an archive of `count` empty stored entries with libzip (zip(1) would need the files).
void write_many_entry_zip(const std::filesystem::path& file, int count) {
  int err = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_NE(za, nullptr);
  for (int i = 0; i < count; ++i) {
    zip_source_t* src = zip_source_buffer(za, nullptr, 0, 0);
    ASSERT_NE(src, nullptr);
    const std::string name = "e" + std::to_string(i);
    ASSERT_GE(zip_file_add(za, name.c_str(), src, 0), 0);
    // The archive starts out truncated and entries are appended in order, so the loop counter is
    // also the entry's index.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  // libzip writes the archive on close, so a failure to write it shows up here.
  ASSERT_EQ(zip_close(za), 0);
}

class ZipArchiveReaderTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    rom_a = pattern_bytes(audio_rom_size, 1);
    rom_b = pattern_bytes(audio_rom_size, 2);
    write_bytes(dir / "src/roms/audio.u62", rom_a);
    write_bytes(dir / "src/roms/audio.u61", rom_b);
    // One byte short and one byte long bracket the ROM size, so a size filter that isn't exact
    // would let one of them through. The differing pattern seeds let the tests notice swapped
    // contents.
    write_bytes(dir / "src/short.bin", pattern_bytes(audio_rom_size - 1, 3));
    write_bytes(dir / "src/long.bin", pattern_bytes(audio_rom_size + 1, 4));
    make_zip(dir / "src", dir / "roms.zip",
             {"roms", "roms/audio.u62", "roms/audio.u61", "short.bin", "long.bin"}, GetParam());
  }

  test::TempDir dir{"tvl-zip"};
  std::vector<std::byte> rom_a;
  std::vector<std::byte> rom_b;
};

TEST_P(ZipArchiveReaderTest, ListsFindsReadsAndExtractsRoms) {
  ZipArchiveReader reader(dir / "roms.zip");
  // The folder counts as an entry of its own, listed with a trailing slash, which makes five with
  // the four files.
  ASSERT_EQ(reader.entries.size(), 5u);
  EXPECT_EQ(reader.entries[0].get_name(), "roms/");

  const auto roms = rom_sized_zip_entries(reader.entries);
  ASSERT_EQ(roms.size(), 2u);
  EXPECT_EQ(roms[0]->get_name(), "roms/audio.u62");
  EXPECT_EQ(roms[1]->get_name(), "roms/audio.u61");

  const ZipEntry& u61 = find_zip_entry(reader.entries, "roms/audio.u61");
  // Comparing addresses shows that the lookup returns a reference into reader.entries, not a copy,
  // so it is usable only as long as that list is.
  EXPECT_EQ(&u61, roms[1]);
  // Lookups match case and the full path. A miss returns the shared empty_zip_entry instead of
  // throwing, and callers can recognise it by address.
  EXPECT_EQ(&find_zip_entry(reader.entries, "ROMS/AUDIO.U61"), &empty_zip_entry);
  EXPECT_EQ(&find_zip_entry(reader.entries, "audio.u61"), &empty_zip_entry);

  EXPECT_EQ(reader.read_zip_entry(*roms[0]), rom_a);
  EXPECT_EQ(reader.read_zip_entry(u61), rom_b);
  EXPECT_TRUE(reader.read_zip_entry(empty_zip_entry).empty());

  reader.extract_zip_entry(u61, dir / "out.u61");
  EXPECT_EQ(read_bytes(dir / "out.u61"), rom_b);
  // An existing file is replaced whole.
  write_bytes(dir / "out.u62", pattern_bytes(audio_rom_size + 100, 9));
  // The file already there is 100 bytes longer than the ROM, so writing over it in place would
  // leave a tail that the comparison catches.
  reader.extract_zip_entry(*roms[0], dir / "out.u62");
  EXPECT_EQ(read_bytes(dir / "out.u62"), rom_a);
}

// Both readers open the same file, so names and sizes agree, yet an entry works only with the
// reader that listed it. Reading reports the mismatch as an empty result; extracting throws and
// leaves no file behind.
TEST_P(ZipArchiveReaderTest, EntriesOfAnotherArchiveAreNotRead) {
  ZipArchiveReader first(dir / "roms.zip");
  ZipArchiveReader second(dir / "roms.zip");
  const ZipEntry& entry = find_zip_entry(first.entries, "roms/audio.u62");
  EXPECT_TRUE(second.read_zip_entry(entry).empty());
  EXPECT_THROW(second.extract_zip_entry(entry, dir / "x"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

INSTANTIATE_TEST_SUITE_P(StoredAndDeflated, ZipArchiveReaderTest, ::testing::Bool());

TEST(ZipArchiveReader, MissingOrForeignFileHasNoEntries) {
  test::TempDir dir{"tvl-zip"};
  // Opening doesn't throw for an absent file or for one that isn't an archive; callers see an
  // empty list in both cases.
  EXPECT_TRUE(ZipArchiveReader(dir / "absent.zip").entries.empty());
  write_bytes(dir / "not.zip", test::pattern_bytes(5000, 7));
  EXPECT_TRUE(ZipArchiveReader(dir / "not.zip").entries.empty());
}

TEST(ZipArchiveReader, EntryLimitIsOneHundredThousand) {
  test::TempDir dir{"tvl-zip"};
  write_many_entry_zip(dir / "limit.zip", 100000);
  EXPECT_EQ(ZipArchiveReader(dir / "limit.zip").entries.size(), 100000u);
  write_many_entry_zip(dir / "over.zip", 100001);
  try {
    // The limit is inclusive: 100000 entries open, 100001 make the constructor throw, so FAIL is
    // reached only if that check is lost.
    ZipArchiveReader reader(dir / "over.zip");
    FAIL() << "an archive over the limit was opened";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ZIP file had more entries than expected");
  }
}

TEST(ZipArchiveReader, DamagedEntryIsNeverWrittenFromAShortRead) {
  test::TempDir dir{"tvl-zip"};
  const auto rom = pattern_bytes(audio_rom_size, 5);
  write_bytes(dir / "src/audio.u53", rom);
  make_zip(dir / "src", dir / "bad.zip", {"audio.u53"}, false);
  // Flip bytes in the middle of the compressed data; the directory stays intact.
  {
    std::fstream f(dir / "bad.zip", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(20000);
    // Five bytes are given and the other 59 are zero. The enclosing block closes the stream, so
    // the damage is on disk before the reader opens the archive.
    const char junk[64] = {'\x55', '\x13', '\x7f', '\x00', '\x42'};
    f.write(junk, sizeof(junk));
  }
  ZipArchiveReader reader(dir / "bad.zip");
  const ZipEntry& entry = find_zip_entry(reader.entries, "audio.u53");
  // The listed size still looks right, so damage shows only once the data is read.
  ASSERT_EQ(entry.get_size(), audio_rom_size);
  EXPECT_TRUE(reader.read_zip_entry(entry).empty());

  // This neighbour proves that the folder exists, so the throw below can't come from a missing
  // folder, and that a failed extraction leaves other files alone.
  write_bytes(dir / "out/keep.bin", rom);
  EXPECT_THROW(reader.extract_zip_entry(entry, dir / "out/audio.u53"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "out/audio.u53"));
  EXPECT_EQ(read_bytes(dir / "out/keep.bin"), rom);
}

TEST(ZipArchiveReader, UnwritableTargetNamesTheFileAndTheCause) {
  test::TempDir dir{"tvl-zip"};
  write_bytes(dir / "src/audio.u49", pattern_bytes(audio_rom_size, 6));
  make_zip(dir / "src", dir / "one.zip", {"audio.u49"}, true);
  ZipArchiveReader reader(dir / "one.zip");
  try {
    // Extraction doesn't create missing parent folders; the error carries the full target path and
    // the system's reason.
    reader.extract_zip_entry(reader.entries.at(0), dir / "no/such/folder/audio.u49");
    ADD_FAILURE() << "written";
  } catch (const platform::file_write_error& e) {
    EXPECT_EQ(std::string(e.what()), "Could not write " + (dir / "no/such/folder/audio.u49").string() +
                                         ": No such file or directory");
  }
}

} // namespace
} // namespace tvl
