// CHD images made by chdman read back byte-identical through ChdImage, and CHD failures
// come out as chd_file_error with the program's texts.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <tuple>

#include "disk_image_fixtures.hpp"
#include "setup/chd_file_error.hpp"
#include "setup/chd_image.hpp"
#include "support/allocation_watch.hpp"
#include "support/temp_dir.hpp"

namespace {

using tvl::test::TempDir;

constexpr std::uint64_t hunk = 4096; // chdman's default for hard disks
// 256 hunks of 4096 bytes make a drive of 1 MiB.
constexpr std::uint64_t drive_bytes = 256 * hunk;

// The parent is opened before it is handed over, and the image opened on top of it takes
// ownership.
std::unique_ptr<tvl::ChdImage> open_parent(const std::filesystem::path& path) {
  auto parent = std::make_unique<tvl::ChdImage>(path, nullptr);
  parent->open();
  return parent;
}

// Reads every range of the table and compares with the raw bytes.
void expect_ranges_match(tvl::DiskImage& image, const std::vector<std::uint8_t>& raw) {
  const std::uint64_t size = raw.size();
  // The ranges cover empty reads, single bytes, hunk edges and the drive's end. For example, {hunk
  // - 100, 200} joins the last 100 bytes of hunk 0 to the first 100 of hunk 1, and {5 * hunk - 5,
  // 9 * hunk + 10} starts in hunk 4 and ends five bytes into hunk 14. An empty read exactly at the
  // end is valid.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
      {0, 0},
      {0, 1},
      {0, 512},
      {hunk - 1, 1},
      {hunk - 1, 2},
      {hunk - 100, 200},
      {hunk, hunk},
      {3 * hunk + 17, 2 * hunk},
      {5 * hunk - 5, 9 * hunk + 10},
      {1, 40 * hunk},
      {7 * hunk, 60 * hunk},
      {size - 512, 512},
      {size - 1, 1},
      {size, 0},
      {0, size},
  };
  for (const auto& [offset, length] : ranges) {
    SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << length);
    std::vector<std::uint8_t> out(length + 8, 0xA5);
    ASSERT_TRUE(image.read(out, offset, length));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length),
                           raw.begin() + static_cast<std::ptrdiff_t>(offset)));
    // Nothing is written past the range.
    EXPECT_TRUE(std::all_of(out.end() - 8, out.end(), [](std::uint8_t b) { return b == 0xA5; }));
  }
  // An empty read past the end is refused too. In the last two pairs offset plus length wraps
  // round to 1, so a check that merely compared the sum with the size would let them through.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> outside = {
      {size - 1, 2}, {size, 1}, {size + 1, 0}, {0, size + 1}, {~std::uint64_t{0}, 2}, {2, ~std::uint64_t{0}}};
  for (const auto& [offset, length] : outside) {
    SCOPED_TRACE(testing::Message() << "outside offset " << offset << " length " << length);
    // The buffer is far smaller than some of the lengths, so read has to refuse the range before
    // it copies anything.
    std::vector<std::uint8_t> out(16, 0x5A);
    EXPECT_FALSE(image.read(out, offset, length));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0x5A; }));
  }
}

class ChdImageTest : public testing::Test {
protected:
  void SetUp() override {
    // Seed 7 starts with content kind 2. Each stretch is 12800 bytes, three hunks and 512 bytes,
    // so the kinds mostly change inside a hunk and many hunks hold a mixture.
    raw_ = tvl::test::varied_drive_bytes(drive_bytes, 7, 3 * hunk + 512);
    tvl::test::write_file(dir_ / "drive.img", raw_);
  }

  TempDir dir_{"chd"};
  std::vector<std::uint8_t> raw_;
};

TEST_F(ChdImageTest, EveryChdmanCodecReadsBackTheRawImage) {
  // Each string goes straight onto the chdman command line; the empty one leaves the choice of
  // codecs to chdman.
  for (const std::string codec :
       {"", "-c none", "-c zlib", "-c lzma", "-c huff", "-c flac", "-c lzma,huff"}) {
    SCOPED_TRACE(codec);
    tvl::test::chdman_createhd(dir_ / "drive.img", dir_ / "drive.chd", codec);
    // The image is closed at the end of each pass, before chdman overwrites the same file in the
    // next one.
    auto image = tvl::open_chd_image(dir_ / "drive.chd", nullptr);
    ASSERT_EQ(image->size(), raw_.size());
    std::vector<std::uint8_t> out(image->size());
    ASSERT_TRUE(image->read(out, 0, out.size()));
    EXPECT_TRUE(out == raw_);
  }
}

TEST_F(ChdImageTest, RangesAcrossHunkEdgesMatchTheRawImage) {
  for (const std::string codec : {"", "-c none"}) {
    SCOPED_TRACE(codec);
    tvl::test::chdman_createhd(dir_ / "drive.img", dir_ / "drive.chd", codec);
    auto image = tvl::open_chd_image(dir_ / "drive.chd", nullptr);
    expect_ranges_match(*image, raw_);
  }
}

TEST_F(ChdImageTest, SizeIsWholeHunksWhenTheDriveEndsInsideOne) {
  // The drive has 41984 bytes, ten hunks and 1024 bytes. The image reports eleven hunks, 45056
  // bytes, and the 3072 bytes of padding must read as zeros.
  std::vector<std::uint8_t> odd(raw_.begin(), raw_.begin() + 10 * hunk + 1024);
  tvl::test::write_file(dir_ / "odd.img", odd);
  tvl::test::chdman_createhd(dir_ / "odd.img", dir_ / "odd.chd", "-c zlib");
  auto image = tvl::open_chd_image(dir_ / "odd.chd", nullptr);
  ASSERT_EQ(image->size(), 11 * hunk);
  std::vector<std::uint8_t> out(image->size());
  ASSERT_TRUE(image->read(out, 0, out.size()));
  EXPECT_TRUE(std::equal(odd.begin(), odd.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(odd.size()), out.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

TEST_F(ChdImageTest, DeltaImageReadsThroughItsParent) {
  tvl::test::chdman_createhd(dir_ / "drive.img", dir_ / "parent.chd");
  auto changed = raw_;
  // The changes touch parts of hunks 1 and 2, and the fill below lies inside hunk 100. The other
  // hunks equal the parent's, so a correct read has to combine both files.
  for (std::uint64_t i = 5000; i < 9000; ++i) {
    changed[i] ^= 0x3C;
  }
  std::fill(changed.begin() + 100 * hunk + 7, changed.begin() + 100 * hunk + 300, std::uint8_t{0x42});
  tvl::test::write_file(dir_ / "changed.img", changed);
  tvl::test::chdman_createhd(dir_ / "changed.img", dir_ / "delta.chd",
                             "-op '" + (dir_ / "parent.chd").string() + "'");

  auto image = tvl::open_chd_image(dir_ / "delta.chd", open_parent(dir_ / "parent.chd"));
  expect_ranges_match(*image, changed);
}

TEST_F(ChdImageTest, FailuresCarryTheirCodeAndText) {
  tvl::test::chdman_createhd(dir_ / "drive.img", dir_ / "parent.chd");
  auto changed = raw_;
  // One flipped bit is enough to make the drive differ from its parent.
  changed[12345] ^= 1;
  tvl::test::write_file(dir_ / "changed.img", changed);
  tvl::test::chdman_createhd(dir_ / "changed.img", dir_ / "delta.chd",
                             "-op '" + (dir_ / "parent.chd").string() + "'");
  // A parent with other contents, so another SHA-1.
  tvl::test::write_file(dir_ / "other.img", tvl::test::varied_drive_bytes(drive_bytes, 99));
  tvl::test::chdman_createhd(dir_ / "other.img", dir_ / "other.chd");

  const auto good = tvl::test::read_whole_file(dir_ / "parent.chd");
  // Each variant starts from a fresh copy of the good image, so it carries one kind of damage and
  // its expected code can be traced to that.
  auto variant = [&](const std::string& name, auto change) {
    auto bytes = good;
    change(bytes);
    tvl::test::write_file(dir_ / name, bytes);
    return dir_ / name;
  };
  // The header survives the cut but the hunk map near the end of the file does not, so opening
  // fails with a read error instead of an invalid file.
  const auto truncated = variant("truncated.chd", [](auto& b) { b.resize(b.size() / 2); });
  const auto stub = variant("stub.chd", [](auto& b) { b.resize(60); });
  const auto bad_magic = variant("magic.chd", [](auto& b) { b[0] = 'X'; });
  // Header numbers are big-endian, so byte 15 is the low byte of the version field.
  const auto bad_version = variant("version.chd", [](auto& b) { b[15] = 4; });
  const auto empty = variant("empty.chd", [](auto& b) { b.clear(); });
  // The map's position is read from header bytes 40 to 47. The flipped byte lies past the map's
  // own 16-byte header, in its compressed data, so the damage shows up when the map is
  // decompressed.
  const auto bad_map = variant("map.chd", [](auto& b) {
    std::uint64_t map_offset = 0;
    for (int i = 40; i < 48; ++i) {
      map_offset = (map_offset << 8) | b[static_cast<std::size_t>(i)];
    }
    b[map_offset + 16 + 40] ^= 0x5A;
  });
  // Byte 56 is the top byte of the hunk size, which turns 4096 into 0x7F001000, nearly 2 GiB.
  const auto huge_hunks = variant("hunks.chd", [](auto& b) { b[56] = 0x7F; });
  // Logical sizes that would need gigabytes of hunk map: past any drive, and one that
  // the short compressed map on disk cannot describe.
  auto logical_bytes = [](std::uint64_t value) {
    // Writes the drive's size into header bytes 32 to 39, highest byte first: i = 0 shifts by 56
    // bits and i = 7 by none.
    return [value](auto& b) {
      for (int i = 0; i < 8; ++i) {
        b[static_cast<std::size_t>(32 + i)] = static_cast<std::uint8_t>(value >> (8 * (7 - i)));
      }
    };
  };
  // 2^44 bytes in hunks of 4096 would be 2^32 hunks.
  const auto huge_drive = variant("drive16t.chd", logical_bytes(std::uint64_t{1} << 44));
  // 2^26 hunks over a map made long enough to describe them: the file holds far too little for
  // such a drive, and nothing of the size of that map may be allocated.
  const auto long_map = variant("drive256g.chd", [&](auto& b) {
    logical_bytes(std::uint64_t{1} << 38)(b);
    std::uint64_t map_offset = 0;
    for (int i = 40; i < 48; ++i) {
      map_offset = (map_offset << 8) | b[static_cast<std::size_t>(i)];
    }
    // The map starts with its own length as four big-endian bytes. That length and the file both
    // grow by 40000, so the larger map is still backed by bytes in the file.
    std::uint32_t map_bytes = 0;
    for (int i = 0; i < 4; ++i) {
      map_bytes = (map_bytes << 8) | b[map_offset + static_cast<std::size_t>(i)];
    }
    map_bytes += 40000;
    b.resize(b.size() + 40000, 0);
    for (int i = 0; i < 4; ++i) {
      b[map_offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(map_bytes >> (8 * (3 - i)));
    }
  });
  // 2^36 bytes would be 2^24 hunks, while the map keeps the length written for 256.
  const auto short_map = variant("drive64g.chd", logical_bytes(std::uint64_t{1} << 36));

  struct Case {
    std::string name;
    std::function<void()> open;
    std::int32_t code;
    std::string text;
  };
  // The opens are wrapped in functions so that each one runs inside the try block below, under a
  // watch of its own.
  const std::vector<Case> cases = {
      {"missing file", [&] { tvl::open_chd_image(dir_ / "absent.chd", nullptr); }, 6, "CHD File not found"},
      {"delta without parent", [&] { tvl::open_chd_image(dir_ / "delta.chd", nullptr); }, 7,
       "CHD Requires parent"},
      {"delta over wrong parent",
       [&] { tvl::open_chd_image(dir_ / "delta.chd", open_parent(dir_ / "other.chd")); }, 12,
       "Delta CHD is associated with a different parent CHD"},
      {"plain image given a parent",
       [&] { tvl::open_chd_image(dir_ / "other.chd", open_parent(dir_ / "parent.chd")); }, 12,
       "Delta CHD is associated with a different parent CHD"},
      {"truncated", [&] { tvl::open_chd_image(truncated, nullptr); }, 9, "CHD read error"},
      {"truncated inside the header", [&] { tvl::open_chd_image(stub, nullptr); }, 3, "CHD Invalid file"},
      {"empty", [&] { tvl::open_chd_image(empty, nullptr); }, 3, "CHD Invalid file"},
      {"bad magic", [&] { tvl::open_chd_image(bad_magic, nullptr); }, 3, "CHD Invalid file"},
      {"bad version", [&] { tvl::open_chd_image(bad_version, nullptr); }, 21, "Unsupported CHD version"},
      {"damaged hunk map", [&] { tvl::open_chd_image(bad_map, nullptr); }, 14, "CHD Decompression error"},
      {"absurd hunk size", [&] { tvl::open_chd_image(huge_hunks, nullptr); }, 3, "CHD Invalid file"},
      {"drive past any real size", [&] { tvl::open_chd_image(huge_drive, nullptr); }, 3, "CHD Invalid file"},
      {"more hunks than the map holds", [&] { tvl::open_chd_image(short_map, nullptr); }, 3,
       "CHD Invalid file"},
      {"more hunks than the file can describe", [&] { tvl::open_chd_image(long_map, nullptr); }, 3,
       "CHD Invalid file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tvl::test::AllocationWatch watch;
    try {
      c.open();
      // Reaching this line means that the damaged image was accepted. An exception of another type
      // leaves the test body and fails it as well.
      ADD_FAILURE() << "opened";
    } catch (const tvl::chd_file_error& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    // A damaged header never makes the reader allocate more than the file could need.
    EXPECT_LT(watch.largest(), std::size_t{64} << 20);
  }
}

TEST_F(ChdImageTest, DamagedHunkDataFailsItsCrcOnRead) {
  tvl::test::chdman_createhd(dir_ / "drive.img", dir_ / "drive.chd", "-c none");
  // Plain images carry no CRCs, so damage a compressed one: flip a byte in the middle
  // of the hunk data, well before the map at the end.
  tvl::test::chdman_createhd(dir_ / "drive.img", dir_ / "zlib.chd", "-c zlib");
  auto bytes = tvl::test::read_whole_file(dir_ / "zlib.chd");
  // The header and the map stay intact, so opening succeeds and the damage is met only when the
  // hunk is read.
  bytes[bytes.size() / 3] ^= 0xFF;
  tvl::test::write_file(dir_ / "zlib.chd", bytes);
  auto image = tvl::open_chd_image(dir_ / "zlib.chd", nullptr);
  std::vector<std::uint8_t> out(image->size());
  try {
    // Damaged data makes read throw, whereas a range outside the drive makes it return false.
    image->read(out, 0, out.size());
    ADD_FAILURE() << "damage not noticed";
  } catch (const tvl::chd_file_error& e) {
    // The flipped byte may stop the decoder or let it finish with wrong output, so two codes are
    // accepted.
    EXPECT_TRUE(e.code() == 14 || e.code() == 11) << e.code();
  }
}

TEST(ChdFileError, MessageTable) {
  // Codes below, above and at the edge of the known range share the text for an unexpected error.
  const std::vector<std::tuple<std::int32_t, std::string>> cases = {
      {-1, "CHD Unexpected error"},
      {0, "CHD Unexpected error"},
      {1, "CHD Unexpected error"},
      {2, "CHD Out of memory"},
      {8, "File not writeable"},
      {9, "CHD read error"},
      {12, "Delta CHD is associated with a different parent CHD"},
      {21, "Unsupported CHD version"},
      {27, "CHD Unsupported format"},
      {28, "CHD Unexpected error"},
  };
  for (const auto& [code, text] : cases) {
    const tvl::chd_file_error error(code);
    // Exceptions may be copied while being thrown, so a copy has to keep both the code and the
    // text.
    const tvl::chd_file_error copy = error;
    EXPECT_EQ(copy.code(), code);
    EXPECT_EQ(std::string(copy.what()), text);
  }
}

} // namespace
