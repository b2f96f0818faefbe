// Asset-type and variant mappings, and the car and drone folder names.
#include "core/asset_types.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tvl {
namespace {

// Pins the fixed tables that tie asset types, game variants, bit masks and folder names together.
// Enumerators are compared as plain numbers, so renumbering one shows up here. Types are combined
// as masks, and a mask is turned back into a list in a fixed order that is not numeric. Numbers
// outside the enums are fed in as well and must give the fallback name and no bit.
TEST(AssetTypes, ExtractionOrderSkipsTheDroneSet) {
  const auto all = asset_types_in_extraction_order(0xFFFFFFFF);
  // Each newer-game drive is followed directly by its delta: 7 then 10, 9 then 12, 8 then 11.
  // Number 5 is the drone set and 13 the ROM group, whose members 1 to 4 are listed singly. Mask
  // bits without a type are ignored.
  const std::vector<int> expected = {0, 1, 2, 3, 4, 6, 7, 10, 9, 12, 8, 11};
  std::vector<int> got;
  for (auto t : all) got.push_back(static_cast<int>(t));
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(asset_types_in_extraction_order(0).empty());
  EXPECT_TRUE(asset_types_in_extraction_order(0x20).empty());
  // 0x800 is bit 11 and 0x1 is bit 0; the result follows the fixed order, not the way the mask was
  // put together.
  const auto two = asset_types_in_extraction_order(0x800 | 0x1);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], AssetType::CragmoorDrive);
  EXPECT_EQ(two[1], AssetType::NeovisteDelta);
}

TEST(AssetTypes, NamesBitsAndParentsAcrossTheWholeRange) {
  struct Row {
    int type;
    const char* set;
    std::uint32_t bit;
    int parent;
    int delta;
    int variant;
    const char* rom;
  };
  // For types 0 to 12 the bit is 1 shifted left by the number. Type 13 has the sum of its four
  // ROMs, 0x2 + 0x4 + 0x8 + 0x10 = 0x1E. A parent, delta or type of -1 means none, and the two
  // links mirror each other: 7 has delta 10, and 10 has parent 7.
  const Row rows[] = {
      {0, "cragmoor", 0x1, -1, -1, 2, ""},
      {1, "cragmoor", 0x2, 0, -1, 0, "audio.u62"},
      {2, "cragmoor", 0x4, 0, -1, 0, "audio.u61"},
      {3, "cragmoor", 0x8, 0, -1, 0, "audio.u53"},
      {4, "cragmoor", 0x10, 0, -1, 0, "audio.u49"},
      {5, "unknown", 0x20, -1, -1, 0, ""},
      {6, "hillrn", 0x40, -1, -1, 1, ""},
      {7, "neovis", 0x80, -1, 10, 3, ""},
      {8, "neoviste", 0x100, -1, 11, 4, ""},
      {9, "neovisse", 0x200, -1, 12, 5, ""},
      {10, "neovis", 0x400, 7, -1, 0, ""},
      {11, "neoviste", 0x800, 8, -1, 0, ""},
      {12, "neovisse", 0x1000, 9, -1, 0, ""},
      {13, "cragmoor", 0x1E, 0, -1, 0, ""},
      {14, "unknown", 0, -1, -1, 0, ""},
      {-1, "unknown", 0, -1, -1, 0, ""},
      {0x7FFF, "unknown", 0, -1, -1, 0, ""},
  };
  for (const auto& r : rows) {
    const auto t = static_cast<AssetType>(r.type);
    EXPECT_EQ(asset_type_set_name(t), r.set) << r.type;
    EXPECT_EQ(asset_type_bit(t), r.bit) << r.type;
    EXPECT_EQ(static_cast<int>(asset_type_parent(t)), r.parent) << r.type;
    EXPECT_EQ(static_cast<int>(delta_asset_type(t)), r.delta) << r.type;
    EXPECT_EQ(static_cast<int>(asset_type_variant(t)), r.variant) << r.type;
    EXPECT_EQ(audio_rom_file_name(t), r.rom) << r.type;
  }
}

TEST(AssetTypes, VariantsMapToTheirDriveFolderAndBit) {
  struct Row {
    int variant;
    int type;
    const char* folder;
    std::uint32_t bit;
  };
  const Row rows[] = {
      {0, -1, "unknown", 0},     {1, 6, "hillrn", 0x40},    {2, 0, "cragmoor", 0x1}, {3, 7, "neovis", 0x80},
      {4, 8, "neoviste", 0x100}, {5, 9, "neovisse", 0x200}, {6, -1, "unknown", 0},   {255, -1, "unknown", 0},
  };
  for (const auto& r : rows) {
    const auto v = static_cast<GameVariant>(r.variant);
    EXPECT_EQ(static_cast<int>(variant_asset_type(v)), r.type) << r.variant;
    EXPECT_EQ(variant_folder_name(v), r.folder) << r.variant;
    // A value that no row expects, so the check also proves that the output is written when the
    // variant has no bit.
    std::uint32_t out = 0xDEAD;
    EXPECT_EQ(variant_bit(v, out), r.bit) << r.variant;
    EXPECT_EQ(out, r.bit) << r.variant;
  }
}

TEST(AssetTypes, CarAndDroneFolders) {
  // Indexes count from 0 while folder numbers count from 1.
  EXPECT_EQ(drone_folder(0), "CARS/DRONES/DRONE1");
  EXPECT_EQ(drone_folder(7), "CARS/DRONES/DRONE8");
  EXPECT_EQ(car_color_folder(11, 7), "CARS/CAR12/COL8");
  // Color index 8 does not become COL9. It leads to a drone folder or to COL7, depending on the
  // car, with no arithmetic pattern: car 9 gives DRONE2, car 8 DRONE5, car 1 CAR2/COL7. Other
  // colors use the plain numbering, as (3, 2) shows.
  EXPECT_EQ(car_model_folder(9, 8), "CARS/DRONES/DRONE2");
  EXPECT_EQ(car_model_folder(1, 8), "CARS/CAR2/COL7");
  EXPECT_EQ(car_model_folder(7, 8), "CARS/CAR8/COL7");
  EXPECT_EQ(car_model_folder(8, 8), "CARS/DRONES/DRONE5");
  EXPECT_EQ(car_model_folder(10, 8), "CARS/DRONES/DRONE3");
  EXPECT_EQ(car_model_folder(11, 8), "CARS/DRONES/DRONE8");
  EXPECT_EQ(car_model_folder(3, 8), "CARS/DRONES/DRONE4");
  EXPECT_EQ(car_model_folder(3, 2), "CARS/CAR4/COL3");
  EXPECT_EQ(car_color_display_name(-1), "Unset");
  EXPECT_EQ(car_color_display_name(0), "Red");
  EXPECT_EQ(car_color_display_name(8), "White");
}

} // namespace
} // namespace tvl
