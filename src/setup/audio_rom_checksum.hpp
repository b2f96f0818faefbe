// The audio ROMs of the older game's sound board, their checksums, and CRC-32 of files and bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "core/asset_types.hpp"

namespace tvl {

class TaskStatus;
class StatusMessageQueue;

struct AudioRomChecksum {
  AssetType type;
  std::string_view file_name;
  // CRC-32 of the older game's dump; absent while it is not known, and the ROM is then
  // recognised by size and name alone.
  std::optional<std::uint32_t> expected_crc;
  // CRC-32 of the first game's ROM in the same board position (which will not work).
  std::optional<std::uint32_t> first_game_crc;
};

using AudioRomChecksumTable = std::array<AudioRomChecksum, 4>;

// Rows audio.u62, audio.u61, audio.u53, audio.u49 in this order.
extern const AudioRomChecksumTable audio_rom_checksums;

using Crc32Result = std::optional<std::uint32_t>;

Crc32Result crc32_of_bytes(std::span<const std::byte> bytes);
// On a read failure pushes an Error for `declared_type`, sets the task Failed and returns none.
Crc32Result crc32_of_file(TaskStatus& status, StatusMessageQueue& queue, AssetType declared_type,
                          const std::filesystem::path& path);

} // namespace tvl
