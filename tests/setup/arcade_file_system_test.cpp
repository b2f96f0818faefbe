// The arcade drive's file system read from raw and CHD images built by AfsImageWriter.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "support/afs_image_writer.hpp"
#include "disk_image_fixtures.hpp"
#include "setup/arcade_file_system.hpp"

#include "platform/atomic_file.hpp"
#include "setup/chd_image.hpp"
#include "setup/raw_image.hpp"
#include "support/allocation_watch.hpp"
#include "support/temp_dir.hpp"

namespace {

using tvl::ArcadeFileSystem;
using tvl::test::AfsImageWriter;
using tvl::test::TempDir;

// The bytes depend only on size and seed, so a test can call this again with the same arguments to
// get the expected content instead of keeping a copy.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint32_t seed) {
  return tvl::test::varied_drive_bytes(size, seed, 700);
}

// Captures what the file system logs while it is alive.
class LogCapture {
public:
  // The sink keeps the last 64 messages; older ones drop out, so a test that expects one early
  // line must not log more than that after it.
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
    // sinks() hands out the logger's own vector without a lock, so no other thread may log while a
    // capture is created or destroyed.
    spdlog::default_logger()->sinks().push_back(sink_);
  }
  // Removes only this capture's sink, found by pointer. Left in place, it would go on collecting
  // the messages of later tests.
  ~LogCapture() {
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  // Joins the formatted lines, oldest first. Each carries the logger's prefix, such as time and
  // level, so callers search the text for a fragment instead of comparing it whole.
  std::string text() const {
    std::string all;
    for (const auto& line : sink_->last_formatted()) {
      all += line;
    }
    return all;
  }

private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// Writes the image to disk first, since the reader opens a path. The file stays in dir afterwards,
// and a second call with the same name overwrites it.
ArcadeFileSystem open_raw(const TempDir& dir, const std::vector<std::uint8_t>& image,
                          const std::string& name = "d.img") {
  tvl::test::write_file(dir / name, image);
  return ArcadeFileSystem(tvl::open_raw_image(dir / name));
}

// A drive with nested folders, empty and odd-sized files, multi-extent files, files with
// two and three copies and a 255-character name.
struct SampleDrive {
  // Expected content by full path. The map's order is also the order in which files are added to
  // the writer and later read back.
  std::map<std::string, std::vector<std::uint8_t>> files;
  AfsImageWriter writer;

  // The image has 6000 blocks of 512 bytes, about 3 MB. A shift of 1 places the home block, and
  // every block after it, one physical block later.
  explicit SampleDrive(std::uint32_t shift = 0) : writer(6000, shift) {
    files["boot.bin"] = pattern(1, 1);
    // An empty file must still be listed and must extract to an empty output file.
    files["empty.dat"] = {};
    files["TRACKS/TRACK1/objects.rom"] = pattern(100000, 2);
    // 513, 512 and 511 bytes lie on either side of one 512-byte block, where a rounding mistake in
    // the block count would show.
    files["TRACKS/TRACK1/textures.rom"] = pattern(513, 3);
    files["TRACKS/TRACK2/roaddat.rom"] = pattern(512, 4);
    files["SOUND/bank0.bnk"] = pattern(511, 5);
    files["SOUND/stream.str"] = pattern(70000, 6);
    files["SAVE/players.rwm"] = pattern(2000, 7);
    files["SAVE/" + std::string(255, 'n')] = pattern(33, 8);
    // Deliberately not entered in files: a directory without files must not add to the reader's
    // list, whose size is compared with this map.
    writer.add_directory("EMPTYDIR");
    for (const auto& [path, data] : files) {
      int copies = 1;
      std::uint32_t extent_blocks = 0;
      if (path == "TRACKS/TRACK1/objects.rom") {
        // 100000 bytes need 196 blocks, which extents of 16 blocks split into 13 pieces, the last
        // holding 4 blocks.
        extent_blocks = 16;
      } else if (path == "SOUND/stream.str") {
        copies = 3;
        // 70000 bytes need 137 blocks, so each copy is split into extents of 40, 40, 40 and 17
        // blocks.
        extent_blocks = 40;
      } else if (path == "SAVE/players.rwm") {
        copies = 2;
      }
      writer.add_file(path, data, copies, extent_blocks);
    }
  }
};

// Checks listing, lookup, whole reads and extraction against the same expected bytes. An ASSERT
// here leaves only this helper, so the calling test carries on after a failure.
void expect_reads_everything(const ArcadeFileSystem& fs, const SampleDrive& drive, const TempDir& dir) {
  // Equal counts, together with every expected path existing below, rule out extra entries in the
  // reader's list.
  ASSERT_EQ(fs.files().size(), drive.files.size());
  std::uint64_t total = 0;
  for (const auto& [path, data] : drive.files) {
    // The total has to be known before the first extraction, because each file's share of the
    // progress is measured against it.
    total += data.size();
  }
  // One status serves all extractions, so the progress adds up from file to file.
  tvl::TaskStatus status;
  for (const auto& [path, data] : drive.files) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(fs.exists(path));
    EXPECT_EQ(fs.file_size(path), data.size());
    // The record's name is the last path component. For boot.bin there is no slash, and the
    // substring starts at 0.
    EXPECT_EQ(fs.find(path).name,
              path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
    EXPECT_TRUE(fs.read_file(path) == data);
    const double before = status.progress.load();
    // The same output file is reused, so extraction must replace it entirely: objects.rom with
    // 100000 bytes is followed by textures.rom with 513, and a leftover tail would make the
    // comparison fail.
    fs.extract_file(status, total, path, dir / "out.bin");
    EXPECT_TRUE(tvl::test::read_whole_file(dir / "out.bin") == data);
    // Equality is allowed because empty.dat contributes nothing to the progress.
    EXPECT_GE(status.progress.load(), before);
  }
  // The shares are summed in floating point, hence the small tolerance around 100.
  EXPECT_NEAR(status.progress.load(), 100.0, 1e-9);
}

TEST(ArcadeFileSystem, ListsAndExtractsEveryFileFromRawAndChdImages) {
  TempDir dir("afs");
  SampleDrive drive;
  const auto image = drive.writer.build();
  {
    SCOPED_TRACE("raw");
    const auto fs = open_raw(dir, image);
    EXPECT_EQ(fs.partition_shift(), 0u);
    EXPECT_EQ(fs.home_blocks().block_numbers[0], 1u);
    EXPECT_NE(fs.home_blocks().block_numbers[1], 0u);
    EXPECT_NE(fs.home_blocks().block_numbers[2], 0u);
    expect_reads_everything(fs, drive, dir);
    const auto& record = fs.find("SOUND/stream.str");
    EXPECT_EQ(record.copy_count, 3u);
    // These are the four extents of copy 1: 40, 40, 40 and 17 blocks.
    EXPECT_EQ(record.extent_counts[0], 4u);
    EXPECT_EQ(record.file_number, drive.writer.file_number("SOUND/stream.str"));
    EXPECT_EQ(record.header_bytes[0], 0xD0);
  }
  // The option "-c none" makes chdman store the data uncompressed; the drive must read the same
  // from that image as well.
  for (const std::string codec : {"", "-c none"}) {
    SCOPED_TRACE("chd " + codec);
    // The source is the d.img that open_raw wrote in the raw block above, so that block has to run
    // first.
    tvl::test::chdman_createhd(dir / "d.img", dir / "d.chd", codec);
    const ArcadeFileSystem fs(tvl::open_chd_image(dir / "d.chd", nullptr));
    expect_reads_everything(fs, drive, dir);
  }
}

TEST(ArcadeFileSystem, HomeBlockAtPhysicalBlockTwoShiftsEveryBlock) {
  TempDir dir("afs");
  SampleDrive drive(1);
  // Only the physical position differs from the first test. Reading every file proves that the
  // shift is applied to headers, index and data alike, not just to the home block.
  const auto fs = open_raw(dir, drive.writer.build());
  EXPECT_EQ(fs.partition_shift(), 1u);
  expect_reads_everything(fs, drive, dir);
}

TEST(ArcadeFileSystem, PathLookupsAreExact) {
  TempDir dir("afs");
  SampleDrive drive;
  const auto fs = open_raw(dir, drive.writer.build());
  // Directories are not files, whether they hold files or not. A leading slash, another letter
  // case and an empty path must miss too.
  for (const std::string path :
       {"TRACKS", "TRACKS/TRACK1", "EMPTYDIR", "/boot.bin", "BOOT.BIN", "tracks/track1/objects.rom", ""}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(fs.exists(path));
    // A missing path and an empty file both report size 0, so only exists() tells them apart.
    EXPECT_EQ(fs.file_size(path), 0u);
    try {
      fs.read_file(path);
      // Reached only when read_file did not throw; without it a wrong match would pass unnoticed.
      ADD_FAILURE() << "found";
    } catch (const std::filesystem::filesystem_error& e) {
      // what() of a filesystem_error also carries the text of the error code, so only the fragment
      // is searched for.
      EXPECT_NE(std::string(e.what()).find("File not found: " + path), std::string::npos);
      EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
  }
  tvl::TaskStatus status;
  EXPECT_THROW(fs.extract_file(status, 1, "absent", dir / "never.bin"), std::filesystem::filesystem_error);
  // The lookup has to fail before the output is opened, or an empty file would be left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "never.bin"));
  try {
    // The file exists on the drive but the target's parent folder does not. Extraction must report
    // that and not create the folders.
    fs.extract_file(status, 1, "boot.bin", dir / "no/such/folder/x.bin");
    ADD_FAILURE() << "written";
  } catch (const tvl::platform::file_write_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not write " + (dir / "no/such/folder/x.bin").string() + ": No such file or directory");
  }
}

TEST(ArcadeFileSystem, CopiesMergeByteByByte) {
  TempDir dir("afs");
  AfsImageWriter writer(400);
  // 3000 bytes take 6 blocks, 3072 bytes, which leaves 72 bytes of the last block beyond the
  // file's end.
  const auto data = pattern(3000, 11);
  writer.add_file("two", data, 2);
  writer.add_file("three", data, 3);
  writer.add_file("short", data, 1);
  auto image = writer.build();
  // Two copies that differ at byte 100 end there.
  image[writer.byte_offset(writer.data_block("two", 1)) + 100] ^= 0xFF;
  // Three copies: where only two agree their byte wins, whichever two they are.
  image[writer.byte_offset(writer.data_block("three", 0)) + 10] ^= 0xFF;
  // The flips hit a different copy at each of bytes 10, 20 and 30, so a reader that always
  // preferred one copy, or one fixed pair, would return a wrong byte.
  image[writer.byte_offset(writer.data_block("three", 1)) + 20] ^= 0xFF;
  image[writer.byte_offset(writer.data_block("three", 2)) + 30] ^= 0xFF;
  // All three differ at byte 2000: the data ends there.
  image[writer.byte_offset(writer.data_block("three", 0)) + 2000] = 1;
  // The three values 1, 2 and 3 differ pairwise, so no majority exists whatever the original byte
  // was.
  image[writer.byte_offset(writer.data_block("three", 1)) + 2000] = 2;
  image[writer.byte_offset(writer.data_block("three", 2)) + 2000] = 3;
  // A size beyond what the extents hold is padded with zeros.
  tvl::test::put_u32(image, writer.byte_offset(writer.header_block("short")) + 4, 5000);

  const auto fs = open_raw(dir, image);
  // Disagreement between two copies shortens the result to 100 bytes; it does not throw.
  EXPECT_TRUE(fs.read_file("two") == std::vector<std::uint8_t>(data.begin(), data.begin() + 100));
  // The single flips at 10, 20 and 30 are outvoted, so the first 2000 bytes equal the original.
  EXPECT_TRUE(fs.read_file("three") == std::vector<std::uint8_t>(data.begin(), data.begin() + 2000));
  auto padded = data;
  padded.resize(3072); // the extent holds whole blocks
  for (std::size_t i = 3000; i < 3072; ++i) {
    padded[i] = 0;
  }
  // The extent covers bytes up to 3072; the remaining 1928 bytes of the claimed 5000 have nothing
  // behind them and come back as zeros.
  padded.resize(5000, 0);
  EXPECT_TRUE(fs.read_file("short") == padded);
  // Extraction writes copy 1 as it stands.
  tvl::TaskStatus status;
  fs.extract_file(status, 3000, "three", dir / "three.bin");
  // Extraction does no voting: the flip at byte 10 survives, the damage to copies 2 and 3 is
  // absent, and the output keeps all 3000 bytes instead of stopping at 2000.
  auto copy1 = data;
  copy1[10] ^= 0xFF;
  copy1[2000] = 1;
  EXPECT_TRUE(tvl::test::read_whole_file(dir / "three.bin") == copy1);
}

TEST(ArcadeFileSystem, BackupHomeBlocksAreWhereTheReaderLooks) {
  // The expected values fit one rule: take one or two thirds of the block count, round down to a
  // multiple of 256 and add 1. For 700 blocks, 233 rounds to 0 and gives 1, while 466 rounds to
  // 256 and gives 257.
  EXPECT_EQ(AfsImageWriter::backup_home_block(700, 1), 1u);
  EXPECT_EQ(AfsImageWriter::backup_home_block(700, 2), 257u);
  // A third of 512000 is 170666, which rounds down to 170496 and gives 170497.
  EXPECT_EQ(AfsImageWriter::backup_home_block(512000, 1), 170497u);
  EXPECT_EQ(AfsImageWriter::backup_home_block(262144000 / 512, 2), 341249u);
  // Two million blocks give the same position as 512000, so the size used for the calculation is
  // capped there.
  EXPECT_EQ(AfsImageWriter::backup_home_block(2000000, 2), 341249u);

  TempDir dir("afs");
  AfsImageWriter writer(700);
  writer.add_file("a", pattern(10, 1));
  const auto fs = open_raw(dir, writer.build());
  // On a drive this small the first backup position falls on block 1, the same block as the
  // primary, and the reader must accept that.
  EXPECT_EQ(fs.home_blocks().block_numbers[1], 1u);
  EXPECT_EQ(fs.home_blocks().block_numbers[2], 257u);
}

TEST(ArcadeFileSystem, MissingHomeBlockAndTinyImagesFail) {
  TempDir dir("afs");
  AfsImageWriter writer(300);
  writer.add_file("a", pattern(10, 1));
  auto image = writer.build();
  // With 300 blocks, both 100 and 200 round down to 0, so the two backup positions are block 1 as
  // well. This one write therefore leaves no home block with a valid ID.
  tvl::test::put_u32(image, writer.byte_offset(1), 0x12345678);
  tvl::test::write_file(dir / "nohome.img", image);
  try {
    ArcadeFileSystem fs(tvl::open_raw_image(dir / "nohome.img"));
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Home block does not have expected ID");
  }
  // The 1024-byte image does contain block 1, filled with zeros, yet it must fail with the address
  // error and not with the ID error above.
  for (const std::size_t size : {0, 512, 1024}) {
    tvl::test::write_file(dir / "tiny.img", std::vector<std::uint8_t>(size, 0));
    try {
      ArcadeFileSystem fs(tvl::open_raw_image(dir / "tiny.img"));
      ADD_FAILURE() << "opened";
    } catch (const std::filesystem::filesystem_error& e) {
      EXPECT_NE(std::string(e.what()).find("Attempted to read from invalid address"), std::string::npos);
      EXPECT_EQ(e.code(), std::errc::invalid_seek);
    }
  }
}

TEST(ArcadeFileSystem, DamagedFirstHomeBlockCopyFallsBackToTheNext) {
  TempDir dir("afs");
  SampleDrive drive;
  // Gives each home block copy an index.sys of its own. If they shared one, the damage below would
  // reach all three and leave nothing to fall back on.
  drive.writer.set_separate_index_per_home_copy(true);
  auto image = drive.writer.build();
  // Copy 1's index.sys loses all three header IDs.
  const std::uint64_t home = drive.writer.byte_offset(1);
  // The home block stores the three header block numbers of its index.sys as consecutive 32-bit
  // values from byte 68.
  for (std::uint64_t j = 0; j < 3; ++j) {
    std::uint32_t header = 0;
    for (int b = 0; b < 4; ++b) {
      // Assembles the block number from its least significant byte upwards: bytes 34 12 00 00 give
      // 0x1234.
      header |= static_cast<std::uint32_t>(image[home + 68 + 4 * j + static_cast<std::uint64_t>(b)])
                << (8 * b);
    }
    // Clears the first word of the header, where its ID lies, so the block no longer counts as a
    // header.
    tvl::test::put_u32(image, drive.writer.byte_offset(header), 0);
  }
  // The capture must exist before the drive is opened, because the walk and its error messages
  // happen in the constructor.
  LogCapture log;
  const auto fs = open_raw(dir, image);
  expect_reads_everything(fs, drive, dir);
  // The message proves that copy 1 was tried and rejected; the successful reads alone would not
  // show which copy was used.
  EXPECT_NE(log.text().find("Error while reading data using home block #1: Block does not have expected "
                            "index.sys or file header"),
            std::string::npos);
}

TEST(ArcadeFileSystem, LaterCopyFailingMidwayKeepsTheCompleteList) {
  TempDir dir("afs");
  SampleDrive drive;
  drive.writer.set_separate_index_per_home_copy(true);
  auto image = drive.writer.build();
  // Copy 3's index.sys sends the SOUND folder to a block without a header, so its walk
  // stops after some files were already listed.
  const std::uint32_t sound = drive.writer.file_number("SOUND");
  // An index.sys entry takes 12 bytes, three header block numbers of 4 bytes each, and the file
  // number selects the entry. Index 2 is the third home block copy.
  const std::uint64_t entry =
      drive.writer.byte_offset(drive.writer.index_data_block(2)) + 12 * std::uint64_t{sound};
  // All three header numbers are cleared, otherwise the reader could reach SOUND through a
  // remaining header copy.
  for (std::uint64_t j = 0; j < 3; ++j) {
    tvl::test::put_u32(image, entry + 4 * j, 0);
  }
  LogCapture log;
  const auto fs = open_raw(dir, image);
  EXPECT_NE(log.text().find("home block #3: Block does not have expected index.sys or file header"),
            std::string::npos);
  // The partial list from copy 3 must neither replace the complete one nor add entries to it,
  // which the count check in the helper would catch.
  expect_reads_everything(fs, drive, dir);
}

// Damage applied to a built drive, and what must still hold afterwards.
struct Damage {
  std::string name;
  // Changes the tree before the writer lays it out, for damage that needs consistent blocks around
  // it, such as cycles or malformed records.
  std::function<void(AfsImageWriter&)> before_build;
  // Patches finished image bytes, for values the writer itself would not produce. Either function
  // may be left empty and is then skipped.
  std::function<void(AfsImageWriter&, std::vector<std::uint8_t>&)> after_build;
  std::string logged;    // expected in the log; empty when the tree itself reads fine
  std::string read_path; // a file whose read must fail, if any
};

TEST(ArcadeFileSystem, DamagedTreesEndInAClearError) {
  // Builds a patch for one 32-bit header field: byte 4 is the file size, 24 the first extent's
  // start block and 28 its block count. The count 0x00800000 used below times 512 is exactly 2^32
  // bytes, which wraps to zero in 32 bits.
  auto patch_header_u32 = [](const std::string& path, std::uint64_t at, std::uint32_t value) {
    // Captures by value, because the patch runs long after the builder's arguments are gone.
    return [=](AfsImageWriter& w, std::vector<std::uint8_t>& image) {
      // Every header copy is changed, or the reader could take the value from an intact one.
      for (int copy = 0; copy < 3; ++copy) {
        tvl::test::put_u32(image, w.byte_offset(w.header_block(path, copy)) + at, value);
      }
    };
  };
  // Lays out a directory record: a 24-bit file number, low byte first, a zero byte, the name
  // length and the name. The length counts the terminator and is passed separately, so a case can
  // make it disagree with the name.
  auto raw_record = [](std::uint32_t number, std::uint8_t length, std::string name) {
    std::vector<std::uint8_t> r = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                                   static_cast<std::uint8_t>(number >> 16), 0, length};
    r.insert(r.end(), name.begin(), name.end());
    return r;
  };
  const std::vector<Damage> cases = {
      {"directory containing its ancestor",
       [](auto& w) { w.add_link("A/B", "loop", "A"); },
       {},
       "Directory contains one of its own ancestors",
       ""},
      {"directory containing the root",
       [](auto& w) { w.add_link("A/B", "root", ""); },
       {},
       "Directory contains one of its own ancestors",
       ""},
      {"file number past index.sys",
       [&](auto& w) { w.append_directory_bytes("A", raw_record(0xFFFFFF, 2, std::string("x\0", 2))); },
       {},
       "Directory entry refers past the end of index.sys",
       ""},
      {"name without terminator",
       [&](auto& w) { w.append_directory_bytes("A", raw_record(3, 4, "ABCD")); },
       {},
       "Directory record name has no terminator",
       ""},
      {"record past the end of the directory",
       {},
       [](AfsImageWriter& w, std::vector<std::uint8_t>& image) {
         // Directory A's size ends in the middle of its last record.
         for (int copy = 0; copy < 3; ++copy) {
           tvl::test::put_u32(image, w.byte_offset(w.header_block("A", copy)) + 4, 30);
         }
       },
       "Directory record runs past the end of the directory",
       ""},
      // Past its extents a directory reads as zeros, which end it: the tree reads as it is.
      {"directory size past the image", {}, patch_header_u32("A", 4, 0xFFFFFFFF), "", ""},
      {"extent past the end", {}, patch_header_u32("A/B/f.bin", 24, 5000), "", "A/B/f.bin"},
      {"block count overflowing 32 bits", {}, patch_header_u32("A/B/f.bin", 28, 0xFFFFFFFF), "", "A/B/f.bin"},
      {"start block at the top of the range",
       {},
       patch_header_u32("A/B/f.bin", 24, 0xFFFFFFFF),
       "",
       "A/B/f.bin"},
      {"directory extent past the end",
       {},
       patch_header_u32("A/B", 28, 0x00800000),
       "Attempted to read from invalid address",
       ""},
      {"index.sys claiming gigabytes",
       {},
       [](AfsImageWriter& w, std::vector<std::uint8_t>& image) {
         for (int copy = 0; copy < 3; ++copy) {
           // 0xFFFFFFF0 is a multiple of 12, so the length check of the next case cannot trigger
           // here and the size limit has to.
           tvl::test::put_u32(image,
                              w.byte_offset(w.index_header_block(0) + static_cast<std::uint32_t>(copy)) + 4,
                              0xFFFFFFF0);
         }
       },
       "index.sys is larger than the file system can address",
       ""},
      {"index.sys of a length not a multiple of 12",
       {},
       [](AfsImageWriter& w, std::vector<std::uint8_t>& image) {
         for (int copy = 0; copy < 3; ++copy) {
           tvl::test::put_u32(
               image, w.byte_offset(w.index_header_block(0) + static_cast<std::uint32_t>(copy)) + 4, 13);
         }
       },
       "index.sys file size did not match expected size",
       ""},
      {"index.sys without a root entry",
       {},
       [](AfsImageWriter& w, std::vector<std::uint8_t>& image) {
         for (int copy = 0; copy < 3; ++copy) {
           // 24 bytes hold only entries 0 and 1, so looking up the root directory already runs
           // past the end.
           tvl::test::put_u32(
               image, w.byte_offset(w.index_header_block(0) + static_cast<std::uint32_t>(copy)) + 4, 24);
         }
       },
       "Directory entry refers past the end of index.sys",
       ""},
      {"folders nested past any real drive",
       [](auto& w) {
         std::string path = "A";
         // Together with A this makes 301 nested directories. Without a depth limit, a tree like
         // this could exhaust the stack of a recursive walk.
         for (int i = 0; i < 300; ++i) {
           path += "/d";
         }
         w.add_file(path + "/deep.bin", {1, 2, 3});
       },
       {},
       "Directory tree is nested too deeply",
       ""},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("afs");
    AfsImageWriter writer(3000);
    // top.bin lies outside A, the folder that most cases damage, so it can show that the rest of
    // the drive still reads.
    writer.add_file("top.bin", pattern(700, 1));
    writer.add_file("A/B/f.bin", pattern(1500, 2));
    writer.add_file("A/g.bin", pattern(10, 3));
    // Calling an empty std::function would throw, hence the test first.
    if (c.before_build) {
      c.before_build(writer);
    }
    auto image = writer.build();
    if (c.after_build) {
      c.after_build(writer, image);
    }
    LogCapture log;
    tvl::test::write_file(dir / "d.img", image);
    // Opening must not throw even when the directory walk fails; the failure shows only in the
    // log.
    const ArcadeFileSystem fs(tvl::open_raw_image(dir / "d.img"));
    if (!c.logged.empty()) {
      EXPECT_NE(log.text().find("Error while reading data using home block #1: "), std::string::npos);
      EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    } else {
      // Damage confined to a file's extents, or a directory size that reads as zeros, must not
      // produce any message while the tree is listed.
      EXPECT_TRUE(log.text().empty()) << log.text();
    }
    if (c.logged.empty()) {
      EXPECT_TRUE(fs.read_file("A/g.bin") == pattern(10, 3));
    }
    if (!c.read_path.empty()) {
      ASSERT_TRUE(fs.exists(c.read_path));
      // The exception type differs with the kind of damage, so only the failure itself is checked,
      // for reading and extraction alike.
      EXPECT_THROW(fs.read_file(c.read_path), std::exception);
      tvl::TaskStatus status;
      EXPECT_THROW(fs.extract_file(status, 1, c.read_path, dir / "x.bin"), std::exception);
      // The rest of the drive still reads.
      EXPECT_TRUE(fs.read_file("top.bin") == pattern(700, 1));
    }
  }
}

} // namespace

namespace {

// A directory reachable by two paths is no cycle: its files are listed under both.
TEST(ArcadeFileSystem, DirectoryReachableByTwoPathsIsListedUnderBoth) {
  TempDir dir("afs");
  AfsImageWriter writer(3000);
  writer.add_file("A/B/f.bin", pattern(1500, 2));
  writer.add_file("top.bin", pattern(700, 1));
  // A link adds a second entry for an existing file or directory under the given parent, without
  // another copy of its data.
  writer.add_link("", "SHARED", "A/B");
  writer.add_link("", "again.bin", "top.bin");
  const ArcadeFileSystem fs = open_raw(dir, writer.build());
  for (const char* path : {"A/B/f.bin", "SHARED/f.bin"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(fs.exists(path));
    EXPECT_TRUE(fs.read_file(path) == pattern(1500, 2));
  }
  EXPECT_TRUE(fs.read_file("again.bin") == pattern(700, 1));
  // Two files with two paths each make four entries; the directories are not counted.
  EXPECT_EQ(fs.files().size(), 4u);
}

// A header whose size passes what its extents hold, even past the whole image, reads and extracts
// as its data followed by zeros; extraction streams those zeros, and a read holds no more than
// the file it hands out. The size is a drive's to bound only by the whole image.
TEST(ArcadeFileSystem, SizeBeyondTheExtentsIsPaddedWithZeros) {
  if (!tvl::test::AllocationWatch::available()) GTEST_SKIP() << "allocations can only be watched under ASan";
  TempDir dir("afs");
  AfsImageWriter writer(3000);
  writer.add_file("small.bin", pattern(1500, 2));
  writer.add_file("big.bin", pattern(700, 1));
  auto image = writer.build();
  // 1500 bytes occupy 3 blocks, 1536 bytes, so the claimed size reaches 100 bytes past the extent.
  const std::uint32_t small_size = 1536 + 100;
  const std::uint32_t big_size = 64u << 20; // 40 times the whole image
  for (int copy = 0; copy < 3; ++copy) {
    tvl::test::put_u32(image, writer.byte_offset(writer.header_block("small.bin", copy)) + 4, small_size);
    tvl::test::put_u32(image, writer.byte_offset(writer.header_block("big.bin", copy)) + 4, big_size);
  }
  const ArcadeFileSystem fs = open_raw(dir, image);
  const std::vector<std::uint8_t> small = fs.read_file("small.bin");
  ASSERT_EQ(small.size(), small_size);
  EXPECT_TRUE(std::equal(small.begin(), small.begin() + 1500, pattern(1500, 2).begin()));
  // Checking starts at 1536, where the extent ends; bytes 1500 to 1535 are the unused rest of the
  // last block and are not compared.
  EXPECT_TRUE(std::all_of(small.begin() + 1536, small.end(), [](std::uint8_t b) { return b == 0; }));

  tvl::TaskStatus status;
  // Started after the drive is open, so only what extraction allocates is measured.
  tvl::test::AllocationWatch watch;
  fs.extract_file(status, big_size, "big.bin", dir / "big.out");
  // An 8 MiB limit against a 64 MiB file shows that the zeros are written in pieces and not built
  // up in memory first.
  EXPECT_LT(watch.largest(), std::size_t{8} << 20);
  EXPECT_EQ(std::filesystem::file_size(dir / "big.out"), big_size);
  std::ifstream in(dir / "big.out", std::ios::binary);
  std::vector<char> head(700);
  in.read(head.data(), 700);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), pattern(700, 1).begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  // Looks at the very last byte: get() would return the end-of-file value, not 0, if the output
  // were shorter.
  in.seekg(static_cast<std::streamoff>(big_size) - 1);
  EXPECT_EQ(in.get(), 0);
  EXPECT_NEAR(status.progress.load(), 100.0, 1e-9);

  tvl::test::AllocationWatch read_watch;
  const std::vector<std::uint8_t> big = fs.read_file("big.bin");
  // The returned vector alone needs 64 MiB, so the limit is the file size itself. A buffer that
  // grew by doubling could overshoot it.
  EXPECT_LE(read_watch.largest(), big_size);
  ASSERT_EQ(big.size(), big_size);
  EXPECT_TRUE(std::equal(big.begin(), big.begin() + 700, pattern(700, 1).begin()));
  // The 700 bytes occupy two blocks, so the padding proper begins at 1024.
  EXPECT_TRUE(std::all_of(big.begin() + 1024, big.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(fs.fits_in_image(image.size()));
  // The argument is a byte count held against the image: the image's own length fits, 64 MiB does
  // not.
  EXPECT_FALSE(fs.fits_in_image(big_size));
}

// What the walk holds follows what the drive holds: index.sys and directories claiming far more
// than their extents, and an index.sys over a sparse region, allocate only what is there.
TEST(ArcadeFileSystem, ClaimedSizesAllocateOnlyWhatTheDriveHolds) {
  if (!tvl::test::AllocationWatch::available()) GTEST_SKIP() << "allocations can only be watched under ASan";
  TempDir dir("afs");
  AfsImageWriter writer(3000);
  writer.add_file("A/B/f.bin", pattern(100, 2));
  auto image = writer.build();
  // 50331648 bytes are 4194304 entries of 12 bytes and also 98304 whole blocks, so neither the
  // length check nor a partial block gets in the way.
  const std::uint32_t claimed = 48u << 20; // a multiple of 12
  for (int copy = 0; copy < 3; ++copy) {
    for (const std::string path : {"A", "A/B"}) {
      tvl::test::put_u32(image, writer.byte_offset(writer.header_block(path, copy)) + 4, claimed);
    }
    const std::uint64_t index_header =
        writer.byte_offset(writer.index_header_block(0) + static_cast<std::uint32_t>(copy));
    tvl::test::put_u32(image, index_header + 4, claimed);
    // index.sys's one extent runs on over the (sparse) rest of a 64 MiB image.
    tvl::test::put_u32(image, index_header + 28, claimed / 512);
  }
  // Grown after patching, which leaves the offsets used above valid. The new region is zeros, so
  // the index entries read from it name no files.
  image.resize(std::size_t{64} << 20);
  tvl::test::write_file(dir / "sparse.img", image);
  // Started once the 64 MiB image has been built and written, so that buffer does not count.
  tvl::test::AllocationWatch watch;
  LogCapture log;
  const ArcadeFileSystem fs(tvl::open_raw_image(dir / "sparse.img"));
  // An empty log shows that the oversized claims were accepted and read, not rejected, before
  // memory use is judged.
  EXPECT_TRUE(log.text().empty()) << log.text();
  EXPECT_TRUE(fs.read_file("A/B/f.bin") == pattern(100, 2));
  EXPECT_LT(watch.largest(), std::size_t{8} << 20);
}

// Damage that would make the walk list, hold or read far more than the drive could.
TEST(ArcadeFileSystem, DamagedDirectoriesCannotMultiplyTheWork) {
  TempDir dir("afs");
  {
    SCOPED_TRACE("directories shared over and over");
    // Every level lists the next one twice: 2^40 paths to the file at the bottom. One home block
    // copy: each copy's walk is bounded alone, and a second or third walk would only repeat it.
    AfsImageWriter writer(3000);
    writer.set_home_copies(1);
    std::string path = "L0";
    for (int i = 1; i < 40; ++i) path += "/L" + std::to_string(i);
    writer.add_file(path + "/f.bin", pattern(10, 1));
    // Walks down the chain and adds a twin beside each real entry: first L0 gets a twin for L0/L1,
    // then L0/L1 gets one for L0/L1/L2. No directory contains its own ancestor, so the cycle check
    // cannot end this walk.
    std::string level = "L0";
    for (int i = 1; i < 40; ++i) {
      writer.add_link(level, "twin", level + "/L" + std::to_string(i));
      level += "/L" + std::to_string(i);
    }
    tvl::test::write_file(dir / "shared.img", writer.build());
    LogCapture log;
    const ArcadeFileSystem fs(tvl::open_raw_image(dir / "shared.img"));
    EXPECT_NE(log.text().find("Directories are larger than any drive holds"), std::string::npos)
        << log.text();
  }
  {
    SCOPED_TRACE("one file listed over and over");
    // The links need about 1.6 MB of directory records, over 3100 blocks, so the 3000-block drive
    // of the other cases would be too small.
    AfsImageWriter writer(20000);
    writer.set_home_copies(1);
    writer.add_file("top.bin", pattern(700, 1));
    // 131073 links plus top.bin itself list 131074 files in a single directory, so depth and
    // cycles play no part.
    for (int i = 0; i < (1 << 17) + 1; ++i) {
      writer.add_link("", "n" + std::to_string(i), "top.bin");
    }
    tvl::test::write_file(dir / "repeat.img", writer.build());
    LogCapture log;
    const ArcadeFileSystem fs(tvl::open_raw_image(dir / "repeat.img"));
    EXPECT_NE(log.text().find("Directories list more files than any drive holds"), std::string::npos)
        << log.text();
  }
}

} // namespace
