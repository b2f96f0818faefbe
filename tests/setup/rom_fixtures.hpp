// Test inputs for the audio ROM and ZIP code: ROM-like byte patterns and archives made by `zip`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvl::test {

// The older game's four audio ROMs, in the order the extractor reads them.
inline constexpr std::array<const char*, 4> audio_rom_names = {"audio.u62", "audio.u61", "audio.u53",
                                                               "audio.u49"};

// Deterministic bytes that differ per seed, so each fake ROM has its own checksum.
std::vector<std::byte> pattern_bytes(std::size_t size, std::uint32_t seed);

void write_bytes(const std::filesystem::path& file, const std::vector<std::byte>& bytes);
std::vector<std::byte> read_bytes(const std::filesystem::path& file);

// Runs `zip` in `folder` over the given relative paths, in that order (a folder adds its own
// entry only).
// `stored` keeps the data uncompressed (-0); otherwise it is deflated.
void make_zip(const std::filesystem::path& folder, const std::filesystem::path& archive,
              const std::vector<std::string>& members, bool stored);

} // namespace tvl::test
