// The fixed lists of files that extraction copies out of each arcade input, and of the save-data
// files imported from a newer-game drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/asset_types.hpp"

namespace tvl {

struct ManifestEntry {
  // "/"-separated, no leading "/"; the same relative path is used below the asset folder.
  std::string path;
  // A file found with a size above 0 but below this is skipped.
  std::int32_t min_size = 0;
  // 1: absence is an extraction error; 0: absence is skipped.
  std::uint8_t required = 1;

  friend bool operator==(const ManifestEntry&, const ManifestEntry&) = default;
};

struct SaveDataFileEntry {
  std::string path;
  // Imported only when the file on the drive holds at least this many bytes.
  std::int32_t min_size = 0;

  friend bool operator==(const SaveDataFileEntry&, const SaveDataFileEntry&) = default;
};

using AssetManifest = std::vector<ManifestEntry>;

// Sorted byte-wise by path; empty for types that have no files of their own.
AssetManifest build_asset_manifest(AssetType type);
AssetManifest build_cgm_manifest();
AssetManifest build_hillrn_drone_manifest();
AssetManifest build_neov_manifest(bool arenaline);
// audio.u62, audio.u61, audio.u53, audio.u49 in this order (not sorted).
AssetManifest audio_rom_manifest();
std::vector<SaveDataFileEntry> build_save_data_file_list(AssetType type);

} // namespace tvl
