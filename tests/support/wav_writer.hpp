// Mixed sound kept as a 16-bit stereo WAV file for a person to listen to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tvl::test {

// Interleaved left and right samples at `rate` frames a second (the newer game's board: 31250).
void write_wav(const std::filesystem::path& path, const std::vector<std::int16_t>& stereo,
               std::uint32_t rate = 31250);

} // namespace tvl::test
