// A verified input of the setup: the user's file for one asset type and what it contributes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "setup/file_contents_map.hpp"

namespace tvl {

struct AssetSource {
  // Drive image, delta CHD, loose ROM file or ZIP archive.
  std::filesystem::path path;
  // Name of the ROM inside a ZIP archive; empty for a plain file.
  std::string container_entry;
  // Bytes this source adds to an extraction.
  std::uint64_t size = 0;
  // Save files read from a newer-game drive.
  FileContentsMap drive_files;
};

} // namespace tvl
