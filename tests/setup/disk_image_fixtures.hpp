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

// Damages, in `chd` made by chdman from the drive image `raw`, the first whole hunk that lies
// inside raw[first, first + length), as a failing disk or a bad copy does: the hunk's bytes must
// be ones no codec shrinks, which chdman stores as they are, so one of them can be found and
// flipped, and the hunk then fails its CRC on every read. Throws when there is no such hunk.
void damage_chd_hunk_within(const std::filesystem::path& chd, const std::vector<std::uint8_t>& raw,
                            std::uint64_t first, std::uint64_t length);

} // namespace tvl::test
