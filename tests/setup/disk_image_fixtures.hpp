// Raw drive contents and chdman-made CHD images for the setup tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// write_file comes from the shared asset-file writer.
#include "support/asset_rom_writer.hpp"

namespace tvl::test {

// Bytes that exercise every CHD codec: random, zero, repeated-pattern, text-like and
// 16-bit stereo audio-like stretches, each `stretch` bytes long, cycling until `size`.
std::vector<std::uint8_t> varied_drive_bytes(std::uint64_t size, std::uint32_t seed,
                                             std::uint64_t stretch = 16384);

std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path);

// Runs `chdman createhd -i raw -o chd` with the extra arguments (for example "-c none" or
// "-op parent.chd"); throws when chdman fails.
void chdman_createhd(const std::filesystem::path& raw, const std::filesystem::path& chd,
                     const std::string& extra = {});

} // namespace tvl::test
