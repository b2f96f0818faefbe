// Reading dobs.rom: the dynamic objects of a track's world and of a car model,
// from their records (model name, token text, transform) to spawned, triggered
// and animated instances.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tvl {
class AssetStore;
}

namespace tvl::neov {

// What is read ahead of a dobs.rom; a longer one read ahead is refused.
inline constexpr std::uint64_t dob_file_limit = std::uint64_t(64) << 20;

// Reads "dobs.rom" of the newer game's track folder (read ahead, or from the
// store); a missing file loads
// nothing. Throws std::runtime_error for a damaged file or an unknown token
// (dobs finished before stay), and std::filesystem::filesystem_error ("exists",
// "file_size") when the file cannot be checked.
void load_world_dobs(AssetStore& store, std::string_view folder);
// The same for a car model folder: the dobs go under the car's parent object.
void load_car_dobs(AssetStore& store, std::string_view folder, std::int32_t parent, std::int32_t car);

// The readers over a file already in memory (the loads above, and tests).
void read_world_dobs(std::span<const std::uint8_t> file);
void read_car_dobs(std::span<const std::uint8_t> file, std::int32_t parent, std::int32_t car);

} // namespace tvl::neov
