// Short synthesized sounds and music of the generated data set: the newer game's banks and
// streams, the older game's audio ROMs.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/cgm_audio_rom_writer.hpp"

namespace tvl::test::game_data {

// AUDIO/<name>.bnk of the newer game: "common", a language bank, "engine1".."engine7" or
// "drone1".."drone3".
std::vector<std::uint8_t> neov_bank(std::string_view name);
// AUDIO/<name>.str: a short tune that differs per name.
std::vector<std::uint8_t> neov_stream(std::string_view name);
// The older game's four audio ROM files, in the order audio.u62, audio.u61, audio.u53, audio.u49,
// each 0x200000 bytes: a short tone behind every one of the 256 sound records.
std::vector<std::vector<std::uint8_t>> cgm_audio_roms();
// The same image before it is split into the four files.
CgmAudioRomWriter cgm_audio_rom();

} // namespace tvl::test::game_data
