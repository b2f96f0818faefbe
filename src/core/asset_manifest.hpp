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

// The most each of the newer game's save files holds by its format, which is also all the game
// reads of it, and so all the import reads of a longer one. players.rwm: the version byte, the
// count and 1024 profiles in the largest (version 24) record; scores.rwm and teams.rwm have one
// size; a phantom file holds a race's ghosts of the largest record and its end word. The game's
// own readers take the same sizes from its record layouts, and check that they agree with these.
inline constexpr std::uint64_t drive_players_file_limit = 585733;
inline constexpr std::uint64_t drive_scores_file_size = 59397;
inline constexpr std::uint64_t drive_teams_file_size = 6736;
inline constexpr std::uint64_t drive_phantom_file_limit = 11944255;

struct SaveDataFileEntry {
  std::string path;
  // Imported only when the file on the drive holds at least this many bytes.
  std::int32_t min_size = 0;
  // The most of the file that is read: all the game reads of it.
  std::uint64_t max_size = 0;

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
