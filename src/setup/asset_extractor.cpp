// The asset extractor's state and messages, and the validation of drive images and delta CHDs.
#include "setup/asset_extractor.hpp"

#include "core/ignore_case.hpp"
#include "setup/arcade_file_system.hpp"
#include "core/asset_manifest.hpp"
#include "setup/chd_file_error.hpp"
#include "setup/chd_image.hpp"
#include "setup/file_contents_map.hpp"
#include "setup/raw_image.hpp"
#include "setup/task_status.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <ios>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tvl {

namespace {

bool extension_is(const std::filesystem::path& path, std::string_view wanted) {
  return equals_ignore_case(path.extension().string(), wanted);
}

bool is_drive_type(AssetType type) {
  switch (type) {
    case AssetType::CragmoorDrive:
    case AssetType::HillrnDrive:
    case AssetType::NeovisDrive:
    case AssetType::NeovisteDrive:
    case AssetType::NeovisseDrive: return true;
    default: return false;
  }
}

bool is_delta_type(AssetType type) {
  return type == AssetType::NeovisDelta || type == AssetType::NeovisteDelta ||
         type == AssetType::NeovisseDelta;
}

bool is_audio_type(AssetType type) {
  switch (type) {
    case AssetType::AudioU62:
    case AssetType::AudioU61:
    case AssetType::AudioU53:
    case AssetType::AudioU49:
    case AssetType::AudioRomSet: return true;
    default: return false;
  }
}

void sort_by_first_block(std::vector<BlockRun>& runs) {
  std::sort(runs.begin(), runs.end(), [](const BlockRun& a, const BlockRun& b) { return a.first < b.first; });
}

// Whether every copy of a file lists each block of the image once: one that lists a block twice
// reads it twice, as a hostile entry does to read one stretch of the image over and over.
bool lists_each_block_once(const std::vector<std::vector<BlockRun>>& copies) {
  for (std::vector<BlockRun> runs : copies) {
    sort_by_first_block(runs);
    std::uint64_t end = 0;
    for (const BlockRun& run : runs) {
      if (run.count == 0) continue;
      if (run.first < end) return false;
      end = run.end();
    }
  }
  return true;
}

// The image blocks of the save files taken so far: no two files of a drive hold the same block.
class BlockClaims {
public:
  // Takes every block of the file's copies unless a file taken before holds one of them. The
  // copies of one file may share blocks: reading merges them, it does not add them up.
  bool claim(const std::vector<std::vector<BlockRun>>& copies) {
    std::vector<BlockRun> runs;
    for (const auto& copy : copies)
      for (const BlockRun& run : copy)
        if (run.count > 0) runs.push_back(run);
    sort_by_first_block(runs);
    // The file's blocks as runs apart from one another, as the claims are kept.
    std::vector<BlockRun> merged;
    for (const BlockRun& run : runs) {
      if (!merged.empty() && run.first <= merged.back().end()) {
        merged.back().count = std::max(merged.back().end(), run.end()) - merged.back().first;
      } else {
        merged.push_back(run);
      }
    }
    for (const BlockRun& run : merged) {
      const auto after = ends_.upper_bound(run.first);
      if (after != ends_.end() && after->first < run.end()) return false;
      if (after != ends_.begin() && std::prev(after)->second > run.first) return false;
    }
    for (const BlockRun& run : merged) ends_.emplace(run.first, run.end());
    return true;
  }

private:
  // First block -> the block after it, of runs apart from one another.
  std::map<std::uint64_t, std::uint64_t> ends_;
};

// "d.dd" at the start of a version file; its four characters, or nothing.
std::optional<std::string> read_version_file(const ArcadeFileSystem& file_system, std::string_view path) {
  if (file_system.file_size(path) < 4) {
    return std::nullopt;
  }
  // Only the four characters are read, whatever size the file claims.
  const std::vector<std::uint8_t> data = file_system.read_file(path, 4);
  if (data.size() < 4) {
    return std::nullopt;
  }
  const auto digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
  if (!digit(data[0]) || data[1] != '.' || !digit(data[2]) || !digit(data[3])) {
    return std::nullopt;
  }
  return std::string(data.begin(), data.begin() + 4);
}

} // namespace

std::string_view game_variant_display_name(GameVariant variant) {
  switch (static_cast<std::uint8_t>(variant)) {
    case 1: return "Hillrun";
    case 2: return "Cragmoor";
    case 3: return "Neovista";
    case 4: return "Neovista: Arenaline";
    case 5: return "Neovista: Brightline";
    default: return "Unknown";
  }
}

AssetType identify_drive(const ArcadeFileSystem& file_system) {
  if (read_version_file(file_system, "upd_vers")) {
    const auto game_version = read_version_file(file_system, "game_version");
    if (!game_version) {
      return AssetType::NeovisDrive;
    }
    return (*game_version)[0] == '0' ? AssetType::NeovisteDrive : AssetType::NeovisseDrive;
  }
  const bool drone = file_system.exists("CARS/DRONES/DRONE1/objects.rom");
  const bool mirror = file_system.exists("TRACKS/MIRROR4/objects.rom");
  if (drone && !mirror) {
    return AssetType::HillrnDrive;
  }
  if (mirror && !drone) {
    return AssetType::CragmoorDrive;
  }
  return AssetType::None;
}

AssetExtractor::AssetExtractor(std::filesystem::path root_folder_)
    : root_folder(std::move(root_folder_)),
      status_queue(std::make_unique<StatusMessageQueue>()),
      checksums(audio_rom_checksums) {}

AssetExtractor::~AssetExtractor() {
  StatusMessage discarded;
  while (status_queue->pop(discarded)) {
  }
}

std::filesystem::path AssetExtractor::asset_folder(AssetType type) const {
  return root_folder / asset_type_set_name(type);
}

void AssetExtractor::set_output_folder(AssetType type) {
  output_folder = asset_folder(type);
  // The throwing overloads report "exists" and "create_directories" on failure.
  if (!std::filesystem::exists(output_folder)) {
    std::filesystem::create_directories(output_folder);
  }
}

std::optional<AssetSource> AssetExtractor::find_source(AssetType type) const {
  std::lock_guard lock(sources_mutex);
  const auto it = sources.find(type);
  if (it == sources.end()) {
    return std::nullopt;
  }
  return it->second;
}

AssetExtractor::SourceMap AssetExtractor::sources_snapshot() const {
  std::lock_guard lock(sources_mutex);
  return sources;
}

void AssetExtractor::erase_source(AssetType type) {
  std::lock_guard lock(sources_mutex);
  sources.erase(type);
}

void AssetExtractor::set_audio_rom_checksums(const AudioRomChecksumTable& table) { checksums = table; }

void AssetExtractor::record_source(AssetType type, const std::filesystem::path& path,
                                   std::string container_entry, std::uint64_t size) {
  std::lock_guard lock(sources_mutex);
  AssetSource& source = sources[type];
  source.path = path;
  source.container_entry = std::move(container_entry);
  source.size = size;
}

void AssetExtractor::push(AssetType type, StatusMessageKind kind, std::string_view static_text) {
  status_queue->push(StatusMessage::with_view(type, kind, static_text));
}

void AssetExtractor::push_inline(AssetType type, StatusMessageKind kind, std::string_view text) {
  status_queue->push(StatusMessage::with_inline(type, kind, text));
}

bool AssetExtractor::validate(TaskStatus& status, AssetType type,
                              std::span<const std::filesystem::path> paths) {
  if (paths.empty() && (is_drive_type(type) || is_delta_type(type) || is_audio_type(type))) {
    status.set_state(TaskState::Failed);
    return false;
  }
  if (is_drive_type(type)) {
    const std::filesystem::path& path = paths.front();
    bool ok = false;
    if (extension_is(path, ".chd")) {
      std::unique_ptr<DiskImage> image = try_open_chd(type, path, nullptr);
      if (!image) {
        status.set_state(TaskState::Failed);
        return false;
      }
      if (status.cancel_requested()) {
        return false;
      }
      ok = validate_drive_image(status, type, path, std::move(image));
    } else {
      ok = validate_drive_image(status, type, path, nullptr);
    }
    if (!ok && !status.cancel_requested()) {
      status.set_state(TaskState::Failed);
    }
    return ok;
  }
  if (is_delta_type(type)) {
    const std::filesystem::path& path = paths.front();
    if (!extension_is(path, ".dif")) {
      status.set_state(TaskState::Failed);
      return false;
    }
    std::filesystem::path parent_path;
    {
      // A delta checked before its drive leaves an empty source for the drive.
      std::lock_guard lock(sources_mutex);
      parent_path = sources[asset_type_parent(type)].path;
    }
    std::unique_ptr<DiskImage> parent_image = try_open_chd(type, parent_path, nullptr);
    if (!parent_image) {
      status.set_state(TaskState::Failed);
      return false;
    }
    if (status.cancel_requested()) {
      return false;
    }
    std::unique_ptr<ChdImage> parent(dynamic_cast<ChdImage*>(parent_image.get()));
    if (!parent) {
      throw std::logic_error("CHD parent image is not a CHD image");
    }
    parent_image.release();
    std::unique_ptr<DiskImage> delta = try_open_chd(type, path, std::move(parent));
    if (!delta) {
      status.set_state(TaskState::Failed);
      return false;
    }
    if (status.cancel_requested()) {
      return false;
    }
    const bool ok = validate_drive_image(status, type, path, std::move(delta));
    if (!ok && !status.cancel_requested()) {
      status.set_state(TaskState::Failed);
    }
    return ok;
  }
  if (is_audio_type(type)) {
    bool all_passed = true;
    for (const std::filesystem::path& path : paths) {
      if (!validate_audio_rom_file(status, type, path)) {
        all_passed = false;
        if (status.cancel_requested()) {
          break;
        }
      }
    }
    return all_passed;
  }
  throw std::invalid_argument("Invalid asset type for extraction");
}

std::unique_ptr<DiskImage> AssetExtractor::try_open_chd(AssetType type, const std::filesystem::path& path,
                                                        std::unique_ptr<ChdImage> parent) {
  try {
    return open_chd_image(path, std::move(parent));
  } catch (const chd_file_error& e) {
    push_inline(type, StatusMessageKind::Error, e.what());
  } catch (const std::exception&) {
    push(type, StatusMessageKind::Error, "File was not a valid CHD file.");
  }
  return nullptr;
}

std::unique_ptr<ArcadeFileSystem> AssetExtractor::try_open_file_system(TaskStatus& status, AssetType type,
                                                                       const std::filesystem::path& path,
                                                                       std::unique_ptr<DiskImage> image) {
  try {
    if (!image) {
      image = open_raw_image(path);
    }
    if (status.cancel_requested()) {
      return nullptr;
    }
    return std::make_unique<ArcadeFileSystem>(std::move(image));
  } catch (const std::exception& e) {
    spdlog::error("Setup: {} has no readable arcade file system: {}", path.string(), e.what());
    push(type, StatusMessageKind::Error, "File did not have the correct file system.");
  }
  return nullptr;
}

bool AssetExtractor::validate_drive_image(TaskStatus& status, AssetType type,
                                          const std::filesystem::path& path,
                                          std::unique_ptr<DiskImage> image) {
  const std::unique_ptr<ArcadeFileSystem> file_system =
      try_open_file_system(status, type, path, std::move(image));
  if (!file_system || status.cancel_requested()) {
    return false;
  }
  std::uint64_t total = 0;
  if (!check_drive_contents(status, type, *file_system, total) || status.cancel_requested()) {
    return false;
  }
  if (!read_drive_save_files(status, type, *file_system) || status.cancel_requested()) {
    return false;
  }
  {
    std::lock_guard lock(sources_mutex);
    AssetSource& source = sources[type];
    source.path = path;
    source.size = total;
  }
  push(type, StatusMessageKind::Verified, "");
  status.set_state(TaskState::Succeeded);
  return true;
}

bool AssetExtractor::check_drive_contents(TaskStatus& status, AssetType expected_type,
                                          const ArcadeFileSystem& file_system, std::uint64_t& total) {
  const AssetType found = identify_drive(file_system);
  const AssetType parent = asset_type_parent(expected_type);
  const AssetType wanted = parent == AssetType::None ? expected_type : parent;
  if (found != wanted) {
    status.fail("Incorrect data found.\nAppears to be: " +
                std::string(game_variant_display_name(asset_type_variant(found))));
    return false;
  }

  const AssetManifest manifest = build_asset_manifest(expected_type);
  const double p0 = std::clamp(status.progress.load(), 0.0, 100.0);
  const double step = manifest.empty() ? 1.0 : (100.0 - p0) / static_cast<double>(manifest.size());
  std::uint64_t counted = 0;
  for (const ManifestEntry& entry : manifest) {
    if (status.cancel_requested()) {
      return false;
    }
    const std::uint64_t size = file_system.file_size(entry.path);
    if (size == 0) {
      if (entry.required != 0) {
        status.fail("Missing required file:\n" + entry.path);
        return false;
      }
      continue;
    }
    if (entry.required != 0 || static_cast<std::int64_t>(entry.min_size) <= static_cast<std::int64_t>(size)) {
      total += size;
    }
    ++counted;
    status.progress.store(p0 + static_cast<double>(counted) * step);
  }
  return true;
}

bool AssetExtractor::read_drive_save_files(TaskStatus& status, AssetType type,
                                           const ArcadeFileSystem& file_system) {
  const AssetType parent = asset_type_parent(type);
  if (type == AssetType::CragmoorDrive || type == AssetType::HillrnDrive ||
      parent == AssetType::CragmoorDrive || parent == AssetType::HillrnDrive) {
    return true;
  }
  {
    std::lock_guard lock(sources_mutex);
    sources[type].drive_files.reset();
  }

  // Save files left out as damaged, each reason told once on the drive's row with every file it
  // kept out.
  struct LeftOut {
    const char* one;
    const char* many;
    std::vector<std::string> paths;
  };
  LeftOut over_drive{"Save file is larger than the drive image and is left out as damaged:",
                     "Save files are larger than the drive image and are left out as damaged:",
                     {}};
  LeftOut past_end{"Save file lies past the end of the drive image and is left out as damaged:",
                   "Save files lie past the end of the drive image and are left out as damaged:",
                   {}};
  LeftOut shared{"Save file shares blocks of the drive image and is left out as damaged:",
                 "Save files share blocks of the drive image and are left out as damaged:",
                 {}};
  LeftOut over_stored{"Save file holds more than the drive image stores and is left out as damaged:",
                      "Save files hold more than the drive image stores and are left out as damaged:",
                      {}};
  LeftOut unreadable{"Save file cannot be read from the drive image and is left out as damaged:",
                     "Save files cannot be read from the drive image and are left out as damaged:",
                     {}};

  struct Wanted {
    std::string path;
    // What reading it costs: what its extents hold on the image, up to what the game reads of it.
    std::uint64_t held;
    std::vector<std::vector<BlockRun>> copies;
  };
  std::vector<Wanted> wanted;
  for (const SaveDataFileEntry& entry : build_save_data_file_list(type)) {
    if (status.cancel_requested()) {
      return false;
    }
    const std::uint32_t size = file_system.file_size(entry.path);
    if (size < static_cast<std::uint32_t>(entry.min_size)) {
      continue;
    }
    // A size beyond the drive itself, or an extent past its end, is a damaged entry. A file larger
    // than its format is read as the game reads one: its first bytes.
    if (!file_system.fits_in_image(size)) {
      over_drive.paths.push_back(entry.path);
      continue;
    }
    // An absent file with no minimum size ends the validation with "File not found: ".
    auto copies = file_system.copy_blocks(entry.path);
    if (!copies) {
      past_end.paths.push_back(entry.path);
      continue;
    }
    wanted.push_back(
        {entry.path, std::min(file_system.held_size(entry.path), entry.max_size), std::move(*copies)});
  }

  // All of a drive's save data together is no more than its image stores on the host, and each of
  // the image's blocks is read for one save file, once. Entries of a small image of a large, empty
  // drive can each claim stretches of its never-written blocks, which read as gigabytes of zeros,
  // and entries of any image can list the same blocks over and over: those past what the image
  // stores, and those reading blocks another save file or they themselves read already, stay out,
  // the smallest files taken first.
  std::vector<std::size_t> order(wanted.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return wanted[a].held < wanted[b].held; });
  std::uint64_t budget = file_system.image().stored_size();
  BlockClaims claims;
  std::vector<bool> taken(wanted.size(), false);
  for (const std::size_t i : order) {
    if (!lists_each_block_once(wanted[i].copies)) {
      shared.paths.push_back(wanted[i].path);
      continue;
    }
    if (wanted[i].held > budget) {
      over_stored.paths.push_back(wanted[i].path);
      continue;
    }
    if (!claims.claim(wanted[i].copies)) {
      shared.paths.push_back(wanted[i].path);
      continue;
    }
    budget -= wanted[i].held;
    taken[i] = true;
  }

  FileContentsMap files;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (!taken[i]) continue;
    if (status.cancel_requested()) {
      return false;
    }
    // A read error of the image itself (a CHD hunk that fails its check, a dump that ends early or
    // whose disk fails) spoils only what lies there: the save file stays out and the drive, whose
    // game data is read apart from it, stays usable. Nothing else is caught here.
    const auto leave_out = [&](const std::exception& e) {
      spdlog::warn("Setup: {} cannot be read from {}: {}", wanted[i].path,
                   file_system.image().path().string(), e.what());
      unreadable.paths.push_back(wanted[i].path);
    };
    try {
      files.emplace(wanted[i].path, file_system.read_file(wanted[i].path, wanted[i].held));
    } catch (const chd_file_error& e) {
      leave_out(e);
    } catch (const std::ios_base::failure& e) {
      leave_out(e);
    }
  }

  for (LeftOut* group : {&over_drive, &past_end, &shared, &over_stored, &unreadable}) {
    if (group->paths.empty()) continue;
    const std::string text = left_out_files_text(group->one, group->many, std::move(group->paths));
    spdlog::warn("Setup: {}", text);
    status.add_error(text);
  }
  std::lock_guard lock(sources_mutex);
  sources[type].drive_files = std::make_shared<const FileContentsMap>(std::move(files));
  return true;
}

} // namespace tvl
