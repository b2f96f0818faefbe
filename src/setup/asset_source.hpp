// A verified input of the setup: the user's file for one asset type and what it contributes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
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
  // Save files read from a newer-game drive; none for other inputs. Shared, never changed once
  // read: the wizard's copies of a source and the save-data store's import all hold this one.
  std::shared_ptr<const FileContentsMap> drive_files;
};

} // namespace tvl
