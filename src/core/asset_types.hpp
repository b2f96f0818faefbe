// The arcade inputs (asset types) and installed data sets (game variants), with their set names,
// bits, extraction order and the car and drone folder names inside an extracted set.
#pragma once

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings_codecs.hpp"

namespace tvl {

// Values are compared as unsigned 16-bit numbers, so None (-1) counts as above 13.
enum class AssetType : std::int16_t {
  None = -1,
  CragmoorDrive = 0,
  AudioU62 = 1,
  AudioU61 = 2,
  AudioU53 = 3,
  AudioU49 = 4,
  Unknown = 5,
  HillrnDrive = 6,
  NeovisDrive = 7,
  NeovisteDrive = 8,
  NeovisseDrive = 9,
  NeovisDelta = 10,
  NeovisteDelta = 11,
  NeovisseDelta = 12,
  AudioRomSet = 13,
};

using AssetTypeList = boost::container::small_vector<AssetType, 2>;

std::string_view asset_type_set_name(AssetType type);
std::uint32_t asset_type_bit(AssetType type);
AssetTypeList asset_types_in_extraction_order(std::uint32_t mask);
AssetType asset_type_parent(AssetType type);
AssetType delta_asset_type(AssetType type);
AssetType variant_asset_type(GameVariant variant);
GameVariant asset_type_variant(AssetType type);
std::string_view variant_folder_name(GameVariant variant);
std::uint32_t variant_bit(GameVariant variant);
std::uint32_t variant_bit(GameVariant variant, std::uint32_t& out);
std::string_view audio_rom_file_name(AssetType type);

// n is 0-based: drone_folder(0) is "CARS/DRONES/DRONE1".
std::string drone_folder(int n);
// car and colour are 0-based: car_color_folder(0, 0) is "CARS/CAR1/COL1".
std::string car_color_folder(int car, int color);
// Colour slot 8 picks a substitute body instead of a paint colour.
std::string car_model_folder(std::uint8_t car_type, std::int8_t color_slot);
// Defined for -1 ("Unset") to 8; other values give "Unset" too.
std::string_view car_color_display_name(int color);

} // namespace tvl
