// Builds the asset manifests from the name tables by crossing folders with file names.
#include "core/asset_manifest.hpp"

#include <algorithm>
#include <iterator>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "core/asset_manifest_tables.hpp"

namespace tvl {

namespace {

// Produces the lists of relative paths a set of game data consists of, each with a minimum size
// and a required flag. The two entry points choose by asset type: one returns the manifest of data
// files, the other the list of save files with size limits. Folder lists are built first, then
// crossed with file-name tables, so 2 folders and 3 names give 6 entries. The folder-based
// manifests end with a sort by path, so the order in which their parts are added does not matter.
// No state is kept between calls.
void add_folder_files(AssetManifest& out, std::span<const std::string> folders,
                      std::span<const std::string_view> files, std::uint8_t required, std::int32_t min_size) {
  for (const auto& folder : folders)
    for (auto file : files) out.push_back({fmt::format("{}/{}", folder, file), min_size, required});
}

void sort_by_path(AssetManifest& manifest) {
  // The comparison is by character, not by number, so a folder MOVIE10 sorts before MOVIE2. Equal
  // paths are kept: a name listed twice in the tables stays twice in the manifest.
  std::sort(manifest.begin(), manifest.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
}

// Makes owned strings through the vector's iterator-pair constructor, because add_folder_files
// takes folders as std::string and a string_view does not convert to one implicitly.
std::vector<std::string> to_strings(std::span<const std::string_view> names) {
  return {names.begin(), names.end()};
}

// Track n and its variant (mirror or development) alternate: TRACK1, MIRROR1, TRACK2, ...
std::vector<std::string> paired_track_folders(std::string_view second_prefix, int count) {
  // A count of 7 gives 14 folders, numbered from 1. The prefix goes after TRACKS/ and may hold a
  // slash itself: DEV/TRACK with n = 3 gives TRACKS/DEV/TRACK3.
  std::vector<std::string> folders;
  for (int n = 1; n <= count; ++n) {
    folders.push_back(fmt::format("TRACKS/TRACK{:d}", n));
    folders.push_back(fmt::format("TRACKS/{}{:d}", second_prefix, n));
  }
  return folders;
}

std::vector<std::string> names_with_suffix(std::span<const std::string_view> names, std::string_view suffix) {
  std::vector<std::string> out;
  for (auto name : names) out.push_back(fmt::format("{}{}", name, suffix));
  return out;
}

// For files in one fixed folder; each entry is required and has a minimum size of 0.
void add_files_in(AssetManifest& out, std::string_view folder, const std::vector<std::string>& files) {
  for (const auto& file : files) out.push_back({fmt::format("{}/{}", folder, file), 0, 1});
}

} // namespace

AssetManifest build_cgm_manifest() {
  using namespace manifest_tables;
  AssetManifest m;
  add_folder_files(m, to_strings(cgm_screen_folders), model_files, 1, 0);
  add_folder_files(m, paired_track_folders("MIRROR", 7), cgm_track_files, 1, 0);
  std::vector<std::string> cars;
  // Cars and colors both count from 0, and every car has the same eight colors, which makes 96
  // folders.
  for (int car = 0; car < 12; ++car)
    for (int color = 0; color < 8; ++color) cars.push_back(car_color_folder(car, color));
  add_folder_files(m, cars, model_files, 1, 0);
  m.push_back({"DRONETEST/temp0.rom", 0, 1});
  sort_by_path(m);
  return m;
}

AssetManifest build_hillrn_drone_manifest() {
  AssetManifest m;
  std::vector<std::string> drones;
  for (int n = 0; n < 8; ++n) drones.push_back(drone_folder(n));
  add_folder_files(m, drones, manifest_tables::model_files, 1, 0);
  sort_by_path(m);
  return m;
}

AssetManifest build_neov_manifest(bool arenaline) {
  using namespace manifest_tables;
  AssetManifest m;
  add_folder_files(m, to_strings(neov_screen_folders), model_files, 1, 0);

  std::vector<std::string> languages;
  // The loop counts from 0 but the folder names from 1, so each language folder gets LANG1 to
  // LANG6.
  for (auto folder : neov_language_folders)
    for (int language = 0; language < 6; ++language)
      languages.push_back(fmt::format("{}/LANG{:d}", folder, language + 1));
  add_folder_files(m, languages, model_files, 1, 0);

  std::vector<std::string> movies;
  // The one place where the flag matters: without it, clips marked arenaline_only are left out and
  // the rest of the manifest is the same.
  for (const auto& clip : neov_movie_clips)
    if (arenaline || !clip.arenaline_only) movies.push_back(fmt::format("MOVIES/MOVIE{:d}", clip.number));
  add_folder_files(m, movies, model_files, 1, 0);

  // The same 16 folders are crossed with three file tables; only the entries of the last are
  // marked as not required.
  const auto tracks = paired_track_folders("DEV/TRACK", 8);
  add_folder_files(m, tracks, neov_track_files, 1, 0);
  add_folder_files(m, tracks, neov_track_path_files, 1, 0);
  add_folder_files(m, tracks, neov_track_optional_files, 0, 0);

  std::vector<std::string> reflections;
  for (int n = 1; n <= 8; ++n) reflections.push_back(fmt::format("REFLECT{:d}", n));
  add_folder_files(m, reflections, model_files, 1, 0);

  std::vector<std::string> cars;
  // The number of colors differs by car, and the table index is the car number, so reordering the
  // counts would pair cars with the wrong folders.
  for (std::size_t car = 0; car < neov_car_color_counts.size(); ++car)
    for (int color = 0; color < neov_car_color_counts[car]; ++color)
      cars.push_back(car_color_folder(static_cast<int>(car), color));
  add_folder_files(m, cars, model_files, 1, 0);
  // These may be absent, and are the only entries here with a minimum size other than 0, namely 8.
  add_folder_files(m, cars, neov_car_optional_files, 0, 8);

  add_files_in(m, "AUDIO", names_with_suffix(neov_stream_names, ".str"));
  add_files_in(m, "AUDIO", names_with_suffix(neov_bank_names, ".bnk"));
  add_files_in(m, "AUDIO", names_with_suffix(neov_language_bank_names, ".bnk"));

  std::vector<std::string> clamps;
  for (int n = 1; n <= 7; ++n) clamps.push_back(fmt::format("clamp{:d}.rom", n));
  add_files_in(m, "PHAN", clamps);

  std::vector<std::string> xpaths;
  for (std::string_view prefix : {"", "dev_"})
    for (int n = 1; n <= 8; ++n) xpaths.push_back(fmt::format("{}xpath{:d}.rwm", prefix, n));
  add_files_in(m, "XPATH", xpaths);

  m.push_back({"DRONETEST/temp0.rom", 0, 1});
  sort_by_path(m);
  return m;
}

AssetManifest audio_rom_manifest() {
  AssetManifest m;
  // Entries stay in this order, as this manifest is not sorted by path.
  for (AssetType type : {AssetType::AudioU62, AssetType::AudioU61, AssetType::AudioU53, AssetType::AudioU49})
    m.push_back({std::string(audio_rom_file_name(type)), 0, 1});
  return m;
}

AssetManifest build_asset_manifest(AssetType type) {
  switch (type) {
    case AssetType::CragmoorDrive: return build_cgm_manifest();
    case AssetType::HillrnDrive: return build_hillrn_drone_manifest();
    case AssetType::NeovisteDrive:
    case AssetType::NeovisteDelta: return build_neov_manifest(true);
    case AssetType::NeovisseDrive:
    case AssetType::NeovisseDelta: return build_neov_manifest(false);
    case AssetType::AudioRomSet: return audio_rom_manifest();
    // A type without a manifest gives an empty list, not an error, so a caller has to tell that
    // case apart itself.
    default: return {};
  }
}

std::vector<SaveDataFileEntry> build_save_data_file_list(AssetType type) {
  // Serves as a filter: the four drive and delta types go on to one shared list, and any other
  // type returns an empty one.
  switch (type) {
    case AssetType::NeovisteDrive:
    case AssetType::NeovisseDrive:
    case AssetType::NeovisteDelta:
    case AssetType::NeovisseDelta: break;
    default: return {};
  }
  std::vector<SaveDataFileEntry> list;
  // Paired with player_files by index. The assertion below catches a differing count but not a
  // differing order, so both must be reordered together.
  const std::uint64_t player_file_limits[] = {drive_players_file_limit, drive_scores_file_size,
                                              drive_teams_file_size};
  static_assert(std::size(player_file_limits) == manifest_tables::player_files.size());
  for (std::size_t i = 0; i < manifest_tables::player_files.size(); ++i)
    list.push_back({fmt::format("PLAYERS/{}", manifest_tables::player_files[i]), 0, player_file_limits[i]});
  // Tracks and slots count from 1, giving 56 names from phan1_1.rom to phan7_8.rom, all under the
  // same size limit.
  for (int track = 1; track <= 7; ++track)
    for (int slot = 1; slot <= 8; ++slot)
      list.push_back({fmt::format("PHAN/phan{:d}_{:d}.rom", track, slot), 64, drive_phantom_file_limit});
  std::sort(list.begin(), list.end(),
            [](const SaveDataFileEntry& a, const SaveDataFileEntry& b) { return a.path < b.path; });
  return list;
}

} // namespace tvl
