// The manifests list exactly the files of each data set, sorted byte-wise.
#include "core/asset_manifest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tvl {
namespace {

// Checks the builders that list the files of each data set: exact counts, byte-wise order without
// duplicates, and the required and min_size values that entries carry. The lists run to hundreds
// of entries, so the tests pin the count, the ends and sample paths that must or must not be
// there, which catches a numbering that runs too far or stops too soon. The two helpers, a linear
// path lookup and a strict order check, are shared, while each test builds its own lists and
// depends on no other test.
bool has_path(const AssetManifest& m, std::string_view path) {
  return std::any_of(m.begin(), m.end(), [&](const ManifestEntry& e) { return e.path == path; });
}

// A template because manifests and save-data lists have different entry types; it needs only
// size(), indexing and a path member.
template <typename List>
bool sorted_unique(const List& list) {
  // The strict comparison covers duplicates too, since equal paths in a sorted list are
  // neighbours. Starting at 1 lets empty and one-entry lists pass without computing size() - 1.
  for (std::size_t i = 1; i < list.size(); ++i)
    if (!(list[i - 1].path < list[i].path)) return false;
  return true;
}

TEST(AssetManifest, CountsPerTypeAreExactAndSortedWithoutDuplicates) {
  struct Case {
    AssetType type;
    std::size_t count;
  };
  // The two editions differ by 499 - 489 = 10 entries, which is five movies with two files each.
  // The zero rows fix that a type without a list of its own, or a number such as 14 that has no
  // asset bit, yields an empty list rather than an error.
  const Case cases[] = {
      {AssetType::CragmoorDrive, 291}, {AssetType::HillrnDrive, 16},
      {AssetType::NeovisteDrive, 499}, {AssetType::NeovisteDelta, 499},
      {AssetType::NeovisseDrive, 489}, {AssetType::NeovisseDelta, 489},
      {AssetType::NeovisDrive, 0},     {AssetType::NeovisDelta, 0},
      {AssetType::AudioU62, 0},        {AssetType::AudioU61, 0},
      {AssetType::AudioU53, 0},        {AssetType::AudioU49, 0},
      {AssetType::Unknown, 0},         {AssetType::None, 0},
      {static_cast<AssetType>(14), 0},
  };
  for (const auto& c : cases) {
    const auto m = build_asset_manifest(c.type);
    EXPECT_EQ(m.size(), c.count) << static_cast<int>(c.type);
    EXPECT_TRUE(sorted_unique(m)) << static_cast<int>(c.type);
  }
}

// This set is left out of the count table above because its order runs downwards, from u62 to u49,
// and would fail sorted_unique.
TEST(AssetManifest, AudioRomSetKeepsHardwareOrder) {
  const auto m = build_asset_manifest(AssetType::AudioRomSet);
  // Must stop the test on a wrong size, because the loop below indexes four entries.
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m, audio_rom_manifest());
  const char* expected[] = {"audio.u62", "audio.u61", "audio.u53", "audio.u49"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m[i].path, expected[i]);
    EXPECT_EQ(m[i].required, 1);
    EXPECT_EQ(m[i].min_size, 0);
  }
}

TEST(AssetManifest, OlderGameListsEveryFolderOnce) {
  const auto m = build_cgm_manifest();
  EXPECT_TRUE(std::all_of(m.begin(), m.end(),
                          [](const ManifestEntry& e) { return e.required == 1 && e.min_size == 0; }));
  // The samples sit at the ends of the numbering: CAR12 and COL8 are present, while CAR13 and COL9
  // below must be absent. MOVIE8 has files although MOVIE6/objects.rom does not exist, so the
  // movie numbers have a gap.
  for (auto path : {"CARS/CAR12/COL8/textures.rom", "CARS/CAR1/COL1/objects.rom", "TRACKS/MIRROR7/worlds.rom",
                    "TRACKS/TRACK1/dpath.rom", "LANG/LANG7/objects.rom", "MOVIES/MOVIE8/textures.rom",
                    "DRONETEST/temp0.rom", "REFLECT/objects.rom"})
    EXPECT_TRUE(has_path(m, path)) << path;
  for (auto path : {"MOVIES/MOVIE6/objects.rom", "TRACKS/TRACK8/objects.rom", "CARS/CAR13/COL1/objects.rom",
                    "CARS/CAR1/COL9/objects.rom"})
    EXPECT_FALSE(has_path(m, path)) << path;
  EXPECT_EQ(m.front().path, "ATTRACT/objects.rom");
}

TEST(AssetManifest, DroneListCoversEightDrones) {
  const auto m = build_hillrn_drone_manifest();
  // Drone numbers have one digit, so byte order equals number order, and "objects" sorts before
  // "textures". The ends are therefore the first file of DRONE1 and the last of DRONE8.
  EXPECT_EQ(m.front().path, "CARS/DRONES/DRONE1/objects.rom");
  EXPECT_EQ(m.back().path, "CARS/DRONES/DRONE8/textures.rom");
}

TEST(AssetManifest, NewerGameOptionalFilesAndCars) {
  // With true the list includes MOVIE37, one of the five movies that only one edition has.
  const auto m = build_neov_manifest(true);
  std::size_t dobs_in_cars = 0, progress = 0;
  for (const auto& e : m) {
    const bool car = e.path.starts_with("CARS/");
    // The folder matters here: a dobs.rom below TRACKS falls through to the last branch and has to
    // be required.
    if (car && e.path.ends_with("/dobs.rom")) {
      ++dobs_in_cars;
      EXPECT_EQ(e.required, 0) << e.path;
      EXPECT_EQ(e.min_size, 8) << e.path;
    } else if (e.path.ends_with("/progress.rom")) {
      ++progress;
      EXPECT_EQ(e.required, 0) << e.path;
      EXPECT_EQ(e.min_size, 0) << e.path;
    } else {
      EXPECT_EQ(e.required, 1) << e.path;
      EXPECT_EQ(e.min_size, 0) << e.path;
    }
    EXPECT_FALSE(e.path.starts_with("CARS/CAR12/")) << e.path;
  }
  EXPECT_EQ(dobs_in_cars, 64u);
  EXPECT_EQ(progress, 16u);
  // Colors per car are irregular: CAR11 has COL2 but no COL3, and CAR2 has COL7 while CAR1 has
  // not. A plain loop of cars times colors would not give this list.
  for (auto path : {"CARS/CAR11/COL1/objects.rom", "CARS/CAR11/COL2/textures.rom", "CARS/CAR2/COL7/dobs.rom",
                    "TRACKS/DEV/TRACK8/vlut.rom", "REFLECT8/textures.rom", "HISCORE/LANG6/objects.rom",
                    "SELECT/LANG1/textures.rom", "AUDIO/orvex.str", "AUDIO/peelout12.str", "AUDIO/drone3.bnk",
                    "AUDIO/spanish.bnk", "PHAN/clamp7.rom", "XPATH/dev_xpath8.rwm", "XPATH/xpath1.rwm",
                    "DRONETEST/temp0.rom", "MOVIES/MOVIE37/objects.rom"})
    EXPECT_TRUE(has_path(m, path)) << path;
  // "AUDIO/.str" and "AUDIO/.bnk" would appear if an empty base name were joined with its
  // extension.
  for (auto path : {"CARS/CAR11/COL3/objects.rom", "CARS/CAR1/COL7/objects.rom", "AUDIO/japanese.bnk",
                    "AUDIO/.str", "AUDIO/.bnk", "MOVIES/MOVIE22/objects.rom", "PHAN/clamp8.rom"})
    EXPECT_FALSE(has_path(m, path)) << path;
  // Byte-wise order puts DEV before TRACK1 and MOVIE10 before MOVIE9.
  auto index_of = [&](std::string_view p) {
    // A path that is not found gives m.size(), so a missing left-hand path fails the comparisons
    // below.
    return std::find_if(m.begin(), m.end(), [&](const ManifestEntry& e) { return e.path == p; }) - m.begin();
  };
  EXPECT_LT(index_of("TRACKS/DEV/TRACK1/dobs.rom"), index_of("TRACKS/TRACK1/dobs.rom"));
  // The first differing byte decides, '1' before '9', whatever the length of the number.
  EXPECT_LT(index_of("MOVIES/MOVIE10/objects.rom"), index_of("MOVIES/MOVIE9/objects.rom"));
}

TEST(AssetManifest, EditionsDifferOnlyByFiveMovies) {
  const auto arenaline = build_asset_manifest(AssetType::NeovisteDrive);
  const auto brightline = build_asset_manifest(AssetType::NeovisseDrive);
  EXPECT_EQ(arenaline, build_asset_manifest(AssetType::NeovisteDelta));
  EXPECT_EQ(brightline, build_asset_manifest(AssetType::NeovisseDelta));
  std::set<std::string> extra;
  std::set<std::string> b;
  for (const auto& e : brightline) b.insert(e.path);
  for (const auto& e : arenaline)
    if (!b.count(e.path)) extra.insert(e.path);
  std::set<std::string> expected;
  for (int n : {32, 33, 34, 36, 37})
    for (auto f : {"objects.rom", "textures.rom"})
      expected.insert("MOVIES/MOVIE" + std::to_string(n) + "/" + f);
  // This looks in one direction only, but with the counts 499 and 489 it settles the other: ten
  // paths are extra, so 489 are shared, which is the whole smaller list.
  EXPECT_EQ(extra, expected);
}

TEST(AssetManifest, SaveDataListForEditionDrivesOnly) {
  for (AssetType t : {AssetType::NeovisteDrive, AssetType::NeovisseDrive, AssetType::NeovisteDelta,
                      AssetType::NeovisseDelta}) {
    const auto list = build_save_data_file_list(t);
    // Stops before front() and back() could be called on an empty list.
    ASSERT_EQ(list.size(), 59u);
    EXPECT_TRUE(sorted_unique(list));
    EXPECT_EQ(list.front().path, "PHAN/phan1_1.rom");
    EXPECT_EQ(list.front().min_size, 64);
    EXPECT_EQ(list.back().path, "PLAYERS/teams.rwm");
    EXPECT_EQ(list.back().min_size, 0);
    // 56 of the 59 entries have the 64-byte minimum; teams.rwm is among the three that do not.
    EXPECT_EQ(
        std::count_if(list.begin(), list.end(), [](const SaveDataFileEntry& e) { return e.min_size == 64; }),
        56);
  }
  for (AssetType t : {AssetType::CragmoorDrive, AssetType::NeovisDrive, AssetType::NeovisDelta,
                      AssetType::AudioRomSet, AssetType::None})
    EXPECT_TRUE(build_save_data_file_list(t).empty());
}

} // namespace
} // namespace tvl
