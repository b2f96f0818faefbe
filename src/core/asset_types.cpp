// Asset-type and game-variant mappings and the folder names of cars and drones.
#include "core/asset_types.hpp"

#include <array>
#include <bit>

#include <fmt/format.h>

namespace tvl {

namespace {

// Maps asset types and game variants to each other, to folder names and to bits in a mask, and
// builds the folder names of cars and drones. The numeric value of an AssetType is both its index
// into set_names and its bit position, so the order of that enum and these tables must stay in
// step. Variants have no table of their own: their folder and bit are found by going through
// variant_asset_type first.
constexpr std::uint16_t last_asset_type = 13;

// Several types share a folder: indices 7 and 10 both give "neovis", so data extracted for either
// ends up together.
constexpr std::array<std::string_view, 14> set_names = {
    "cragmoor", "cragmoor", "cragmoor", "cragmoor", "cragmoor", "unknown",  "hillrn",
    "neovis",   "neoviste", "neovisse", "neovis",   "neoviste", "neovisse", "cragmoor",
};

// Each parent comes before the types that asset_type_parent assigns to it: the Cragmoor drive
// before its audio ROMs, each newer drive before its delta.
constexpr std::array<AssetType, 12> extraction_order = {
    AssetType::CragmoorDrive, AssetType::AudioU62,      AssetType::AudioU61,      AssetType::AudioU53,
    AssetType::AudioU49,      AssetType::HillrnDrive,   AssetType::NeovisDrive,   AssetType::NeovisDelta,
    AssetType::NeovisseDrive, AssetType::NeovisseDelta, AssetType::NeovisteDrive, AssetType::NeovisteDelta,
};

constexpr std::array<std::string_view, 9> color_names = {
    "Red", "Green", "Blue", "Purple", "Yellow", "Teal", "Black", "Orange", "White",
};

std::uint16_t as_index(AssetType type) { return static_cast<std::uint16_t>(type); }

} // namespace

std::string_view asset_type_set_name(AssetType type) {
  const auto index = as_index(type);
  return index <= last_asset_type ? set_names[index] : std::string_view("unknown");
}

std::uint32_t asset_type_bit(AssetType type) {
  const auto index = as_index(type);
  // The ROM set has no bit of its own but stands for four: 0x1E is binary 11110, bits 1 to 4.
  // Below, index 12 gives 0x1000 and index 13 or more gives 0.
  if (index == as_index(AssetType::AudioRomSet)) return 0x1E;
  return index < last_asset_type ? 1u << index : 0u;
}

AssetTypeList asset_types_in_extraction_order(std::uint32_t mask) {
  // 0x1FFF keeps indices 0 to 12. Unknown is removed because extraction_order has no entry for it,
  // which keeps the reserved size exact.
  mask &= 0x1FFF & ~asset_type_bit(AssetType::Unknown);
  AssetTypeList types;
  types.reserve(static_cast<std::size_t>(std::popcount(mask)));
  for (AssetType type : extraction_order)
    if (mask & asset_type_bit(type)) types.push_back(type);
  return types;
}

AssetType asset_type_parent(AssetType type) {
  switch (type) {
    case AssetType::AudioU62:
    case AssetType::AudioU61:
    case AssetType::AudioU53:
    case AssetType::AudioU49:
    case AssetType::AudioRomSet: return AssetType::CragmoorDrive;
    case AssetType::NeovisDelta: return AssetType::NeovisDrive;
    case AssetType::NeovisteDelta: return AssetType::NeovisteDrive;
    case AssetType::NeovisseDelta: return AssetType::NeovisseDrive;
    default: return AssetType::None;
  }
}

AssetType delta_asset_type(AssetType type) {
  switch (type) {
    case AssetType::NeovisDrive: return AssetType::NeovisDelta;
    case AssetType::NeovisteDrive: return AssetType::NeovisteDelta;
    case AssetType::NeovisseDrive: return AssetType::NeovisseDelta;
    default: return AssetType::None;
  }
}

AssetType variant_asset_type(GameVariant variant) {
  switch (variant) {
    case GameVariant::hillrn: return AssetType::HillrnDrive;
    case GameVariant::cragmoor: return AssetType::CragmoorDrive;
    case GameVariant::neovis: return AssetType::NeovisDrive;
    case GameVariant::neoviste: return AssetType::NeovisteDrive;
    case GameVariant::neovisse: return AssetType::NeovisseDrive;
    default: return AssetType::None;
  }
}

// Only the five drive types map back to a variant; deltas and audio ROMs give none.
GameVariant asset_type_variant(AssetType type) {
  switch (type) {
    case AssetType::CragmoorDrive: return GameVariant::cragmoor;
    case AssetType::HillrnDrive: return GameVariant::hillrn;
    case AssetType::NeovisDrive: return GameVariant::neovis;
    case AssetType::NeovisteDrive: return GameVariant::neoviste;
    case AssetType::NeovisseDrive: return GameVariant::neovisse;
    default: return GameVariant::none;
  }
}

std::string_view variant_folder_name(GameVariant variant) {
  return asset_type_set_name(variant_asset_type(variant));
}

std::uint32_t variant_bit(GameVariant variant) {
  const AssetType type = variant_asset_type(variant);
  // A variant without a type gives 0, so adding it to a mask changes nothing.
  return type == AssetType::None ? 0u : asset_type_bit(type);
}

std::uint32_t variant_bit(GameVariant variant, std::uint32_t& out) {
  out = variant_bit(variant);
  return out;
}

std::string_view audio_rom_file_name(AssetType type) {
  switch (type) {
    case AssetType::AudioU62: return "audio.u62";
    case AssetType::AudioU61: return "audio.u61";
    case AssetType::AudioU53: return "audio.u53";
    case AssetType::AudioU49: return "audio.u49";
    default: return {};
  }
}

// Takes a number from 0 while the folders count from 1: drone_folder(4) is "CARS/DRONES/DRONE5".
std::string drone_folder(int n) { return fmt::format("CARS/DRONES/DRONE{:d}", n + 1); }

std::string car_color_folder(int car, int color) {
  return fmt::format("CARS/CAR{:d}/COL{:d}", car + 1, color + 1);
}

// Any slot but 8 is an ordinary paint. With slot 8, car type 1 gives "CARS/CAR2/COL7", type 8
// gives DRONE5, and a type not listed uses the drone of its own number, so type 0 gives DRONE1.
std::string car_model_folder(std::uint8_t car_type, std::int8_t color_slot) {
  if (color_slot != 8) return car_color_folder(car_type, color_slot);
  // Slot 8 swaps the body: some cars have a seventh paint, the rest borrow a drone model.
  switch (car_type) {
    case 1:
    case 2:
    case 4:
    case 7: return car_color_folder(car_type, 6);
    case 8: return drone_folder(4);
    case 9: return drone_folder(1);
    case 10: return drone_folder(2);
    case 11: return drone_folder(7);
    default: return drone_folder(car_type);
  }
}

std::string_view car_color_display_name(int color) {
  // Rejects values outside 0 to 8 before they can index the nine names.
  if (color < 0 || color > 8) return "Unset";
  return color_names[static_cast<std::size_t>(color)];
}

} // namespace tvl
