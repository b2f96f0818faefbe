// Checksums of the arcade boards' audio ROM dumps.
#include "setup/audio_rom_checksum.hpp"

namespace tvl {

// The CRC-32 values of the real dumps are not known to this program, so no row carries one:
// each ROM is recognised by its exact size and its name, and its checksum is not verified.
// Fill in a value here to have that ROM checked (and the first game's ROM refused).
const AudioRomChecksumTable audio_rom_checksums = {{
    {AssetType::AudioU62, "audio.u62", std::nullopt, std::nullopt},
    {AssetType::AudioU61, "audio.u61", std::nullopt, std::nullopt},
    {AssetType::AudioU53, "audio.u53", std::nullopt, std::nullopt},
    {AssetType::AudioU49, "audio.u49", std::nullopt, std::nullopt},
}};

} // namespace tvl
