// worlds.rom as both games read it: the directory and its "TEMP" entry, the order records become
// objects, template tags, and damaged files refused whole.
#include "game/world_data.hpp"

#include "assets/asset_test_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/world_file_writer.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tvl::game {
namespace {

using test::build_worlds_rom;
using test::WorldRecordSpec;

// Builds small world files in memory, parses them and checks the resulting placements, then
// repeats the reading through an asset folder on disk. Records link to a first child and a next
// sibling by record number, and parse_world() turns these links into a flat list in which a parent
// comes before its children. Damaged variants are made by patching or cutting a good file, and
// each has to end in the one error text below. The file tests share the global world buffer, its
// size and the root object, which the fixture resets afterwards.
constexpr const char* invalid = "Invalid world data";

// Record 0 is the root; its children are records 3 and 1 (in that order), record 3 has child 2,
// and record 4 is the root's next sibling.
std::vector<WorldRecordSpec> small_world() {
  return {
      {.name = "ROOT", .next_sibling = 4, .first_child = 3},
      {.name = "LEAF_B"},
      {.name = "GRANDCHILD"},
      {.name = "LEAF_A", .next_sibling = 1, .first_child = 2},
      {.name = "SECOND_ROOT"},
  };
}

std::vector<std::string> placed_names(const std::vector<WorldPlacement>& placements) {
  std::vector<std::string> names;
  for (const WorldPlacement& p : placements) names.emplace_back(p.record.object_name());
  return names;
}

// Passes when parse_world() throws a std::runtime_error with exactly the shared text. A parse that
// returns adds a non-fatal failure, so a loop over many damaged inputs goes on to the next.
void expect_invalid(std::span<const std::uint8_t> bytes, const std::string& what) {
  try {
    parse_world(bytes);
    ADD_FAILURE() << what << ": accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), invalid) << what;
  }
}

void set_i16(std::vector<std::uint8_t>& bytes, std::size_t at, std::int16_t v) {
  std::memcpy(&bytes[at], &v, 2);
}
void set_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
  std::memcpy(&bytes[at], &v, 4);
}

TEST(WorldData, RecordsComeInBranchOrderWithTheirParents) {
  const std::vector<std::uint8_t> bytes = build_worlds_rom(small_world(), {"SKY", "TEMP"});
  const std::vector<WorldPlacement> placements = parse_world(bytes);
  EXPECT_EQ(placed_names(placements),
            (std::vector<std::string>{"ROOT", "LEAF_A", "GRANDCHILD", "LEAF_B", "SECOND_ROOT"}));
  std::vector<std::int32_t> parents;
  for (const WorldPlacement& p : placements) parents.push_back(p.parent);
  // A parent is a position in the returned list, not a record number: GRANDCHILD has parent 1
  // because LEAF_A, record 3 in the file, came out second.
  EXPECT_EQ(parents, (std::vector<std::int32_t>{-1, 0, 1, 0, -1}));
}

TEST(WorldData, TheWorldEntryIsNamedTempExactly) {
  EXPECT_NO_THROW(parse_world(build_worlds_rom(small_world(), {"TEMP"})));
  expect_invalid(build_worlds_rom(small_world(), {"TEMPX"}), "TEMPX");
  expect_invalid(build_worlds_rom(small_world(), {"TEM"}), "TEM");
  expect_invalid(build_worlds_rom(small_world(), {"SKY"}), "no TEMP");
}

TEST(WorldData, TemplateTagsMatchWholeNamesOfTheTracksList) {
  const WorldTemplateList track1 = world_templates_of(cgm_world_templates, 0);
  EXPECT_EQ(track1.size(), 64u);
  EXPECT_EQ(template_tag(track1, "TEMPL1051"), 32u);
  EXPECT_EQ(template_tag(track1, "TEMPL3293"), 32u);
  // Tag 0 means no match. A cut name and a lengthened name both give it, and so does a name asked
  // of another track's list.
  EXPECT_EQ(template_tag(track1, "TEMPL105"), 0u);
  EXPECT_EQ(template_tag(track1, "TEMPL10511"), 0u);
  EXPECT_EQ(template_tag(world_templates_of(cgm_world_templates, 1), "TEMPL1051"), 0u);
  EXPECT_EQ(world_templates_of(cgm_world_templates, 1).size(), 19u);
  EXPECT_EQ(template_tag(world_templates_of(cgm_world_templates, 1), "TEMPL1620"), 4u);
  EXPECT_EQ(template_tag(world_templates_of(cgm_world_templates, 2), "TEMPL3259"), 16u);
  EXPECT_TRUE(world_templates_of(cgm_world_templates, 6).empty());
  EXPECT_TRUE(world_templates_of(cgm_world_templates, 7).empty());
  EXPECT_TRUE(world_templates_of(cgm_world_templates, -1).empty());
  EXPECT_EQ(template_tag(world_templates_of(neov_world_templates, 0), "G31263"), 4u);
  EXPECT_TRUE(world_templates_of(neov_world_templates, 7).empty());
  EXPECT_TRUE(world_templates_of(neov_world_templates, 8).empty());
}

TEST(WorldData, DamagedFilesAreRefused) {
  const std::vector<std::uint8_t> good = build_worlds_rom(small_world(), {"SKY", "TEMP"});
  // The file has two directory entries, and this is where its record 3 starts. Records are 76
  // bytes apart, so the cases below reach record 2 at r3 - 76, record 1 at r3 - 2 * 76 and the
  // root at r3 - 3 * 76.
  const std::size_t record3 = test::world_record_offset(2, 3);
  const std::size_t next_at = 68;
  const std::size_t child_at = 70;
  struct Damage {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, so the offset of record 3
    // is passed in, while the constant field offsets can be used without a capture.
    void (*apply)(std::vector<std::uint8_t>&, std::size_t record3);
  };
  // The five records are numbered 0 to 4, which makes 5 the first child number out of range.
  // Giving record 2 the child 3 closes a circle because record 3 already has child 2, and giving
  // record 1 the sibling 3 does so because 3 is already followed by 1.
  const Damage damages[] = {
      {"no directory entry", [](auto& b, std::size_t) { set_u32(b, 0, 0); }},
      {"ten directory entries", [](auto& b, std::size_t) { set_u32(b, 0, 10); }},
      {"negative count", [](auto& b, std::size_t) { set_u32(b, 0, 0xFFFFFFFFu); }},
      {"entry offset past the end",
       [](auto& b, std::size_t) { set_u32(b, test::world_entry_offset(1), 0x7FFFFFF0u); }},
      {"entry offset at the end",
       [](auto& b, std::size_t) { set_u32(b, test::world_entry_offset(1), std::uint32_t(b.size())); }},
      {"child out of range", [](auto& b, std::size_t r3) { set_i16(b, r3 + child_at, 5); }},
      {"sibling out of range", [](auto& b, std::size_t r3) { set_i16(b, r3 + next_at, 32000); }},
      {"root is its own child", [](auto& b, std::size_t r3) { set_i16(b, r3 - 3 * 76 + child_at, 0); }},
      {"grandchild holds its grandparent",
       [](auto& b, std::size_t r3) { set_i16(b, r3 - 76 + child_at, 3); }},
      {"sibling loop", [](auto& b, std::size_t r3) { set_i16(b, r3 - 2 * 76 + next_at, 3); }},
      {"record shared by two parents", [](auto& b, std::size_t r3) { set_i16(b, r3 - 76 + child_at, 1); }},
  };
  for (const Damage& d : damages) {
    std::vector<std::uint8_t> bytes = good;
    d.apply(bytes, record3);
    expect_invalid(bytes, d.what);
  }
  // Every shorter file loses part of a record that the world reaches.
  for (std::size_t n = 0; n < good.size(); ++n) {
    expect_invalid(std::span(good).first(n), "cut to " + std::to_string(n));
  }
}

class WorldFileTest : public test::AssetFolderTest {
protected:
  void TearDown() override {
    world_data.fill(0);
    world_data_size = 0;
    world_root_object = -1;
    test::AssetFolderTest::TearDown();
  }
};

TEST_F(WorldFileTest, ReadsTheFileAndForgetsThePreviousTrack) {
  std::vector<std::uint8_t> first = build_worlds_rom(small_world());
  // The padding makes the first file longer than its records need, so stale 0xAB bytes would show
  // behind the shorter second file.
  first.resize(first.size() + 200, 0xAB);
  test::write_worlds_rom(dir_.path(), "TRACKS/TRACK1", first);
  test::write_worlds_rom(dir_.path(), "TRACKS/TRACK2", build_worlds_rom({{.name = "ONLY"}}));

  EXPECT_EQ(read_world_file(store_, 1, 0, "TRACKS/TRACK1").size(), 5u);
  EXPECT_EQ(world_data_size, first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), world_data.begin()));

  const std::vector<std::uint8_t> second = build_worlds_rom({{.name = "ONLY"}});
  EXPECT_EQ(read_world_file(store_, 1, 1, "TRACKS/TRACK2").size(), 1u);
  EXPECT_EQ(world_data_size, second.size());
  // Nothing of the longer first track is left behind the second.
  EXPECT_TRUE(std::all_of(world_data.begin() + std::ptrdiff_t(second.size()), world_data.end(),
                          [](std::uint8_t b) { return b == 0; }));

  // A damaged or missing file leaves no world at all.
  world_root_object = 12;
  std::vector<std::uint8_t> damaged = second;
  set_u32(damaged, 0, 0);
  test::write_worlds_rom(dir_.path(), "TRACKS/TRACK3", damaged);
  test::expect_runtime_error([this] { read_world_file(store_, 1, 2, "TRACKS/TRACK3"); },
                             std::string("TRACKS/TRACK3/worlds.rom: ") + invalid);
  EXPECT_EQ(world_data_size, 0u);
  // The value 12 set above is gone, so a failed read also clears the root left by an earlier
  // track.
  EXPECT_EQ(world_root_object, -1);
  EXPECT_TRUE(std::all_of(world_data.begin(), world_data.end(), [](std::uint8_t b) { return b == 0; }));
  // No file was written for this track; a missing one reports the same text as a damaged one, with
  // its own path in front.
  test::expect_runtime_error([this] { read_world_file(store_, 1, 3, "TRACKS/TRACK4"); },
                             std::string("TRACKS/TRACK4/worlds.rom: ") + invalid);
}

TEST_F(WorldFileTest, LongFileIsCutWithAWarning) {
  std::vector<std::uint8_t> bytes = build_worlds_rom(small_world());
  bytes.resize(world_data_capacity + 1, 0x55);
  test::write_worlds_rom(dir_.path(), "TRACKS/TRACK5", bytes);
  test::LogCapture log;
  // The records stand at the front of the file, so cutting the one surplus byte leaves all five
  // intact. Index 4 appears as track 5 in the message, which counts from one.
  EXPECT_EQ(read_world_file(store_, 2, 4, "TRACKS/TRACK5").size(), 5u);
  EXPECT_EQ(log.count("World data file size for track 5 was greater than expected. Only reading up to "
                      "maximum size."),
            1u);
  EXPECT_EQ(world_data_size, world_data_capacity);
  EXPECT_EQ(world_data.back(), 0x55);
}

} // namespace
} // namespace tvl::game
