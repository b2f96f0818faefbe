// Extraction: copies the audio ROMs and every manifest file of a verified drive into the
// output folder.
#include "setup/asset_extractor.hpp"

#include "core/ignore_case.hpp"
#include "platform/atomic_file.hpp"
#include "setup/arcade_file_system.hpp"
#include "core/asset_manifest.hpp"
#include "setup/chd_image.hpp"
#include "setup/raw_image.hpp"
#include "setup/task_status.hpp"
#include "setup/zip_archive_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvl {

namespace {

constexpr std::uint32_t audio_rom_bits = 0x1E;

bool has_extension(const std::filesystem::path& path, std::string_view wanted) {
  return equals_ignore_case(path.extension().string(), wanted);
}

double share_of(std::uint64_t bytes, std::uint64_t total) {
  return total == 0 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(total) * 100.0;
}

bool is_manifest_extractable(AssetType type) {
  const auto value = static_cast<std::uint16_t>(type);
  return type == AssetType::CragmoorDrive || (value >= 6 && value <= 12);
}

std::string staging_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".extracting-";
}

// A staging folder younger than this may have been made a moment ago by a run that has not
// locked it yet.
constexpr std::chrono::seconds staging_grace{10};

// A folder of one extraction run beside the folder it fills, under a name no other run shares.
// The run holds a lock on it while it lives, which the system lets go of should the program
// crash: a folder nobody holds is a crashed run's leftover. Whatever is in it when it is dropped
// is removed.
class StagingFolder {
public:
  explicit StagingFolder(const std::filesystem::path& target) {
    remove_abandoned(target);
    std::string name = (target.parent_path() / (staging_prefix(target) + "XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) {
      throw std::filesystem::filesystem_error("Could not create a folder to extract into", target,
                                              std::error_code(errno, std::generic_category()));
    }
    path_ = name;
    lock_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX | LOCK_NB);
  }
  ~StagingFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (lock_ >= 0) ::close(lock_);
  }

  // Removes the staging folders of target that no running extraction holds.
  static void remove_abandoned(const std::filesystem::path& target) {
    std::error_code ec;
    const std::string prefix = staging_prefix(target);
    std::vector<std::filesystem::path> abandoned;
    for (std::filesystem::directory_iterator it(target.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
      if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
      abandoned.push_back(it->path());
    }
    for (const std::filesystem::path& folder : abandoned) {
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat info {};
      const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
      const bool young =
          ::fstat(fd, &info) != 0 ||
          std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(info.st_mtime) <
              staging_grace;
      if (!held && !young) {
        std::error_code removed;
        std::filesystem::remove_all(folder, removed);
        if (removed)
          spdlog::warn("Setup: Could not remove the abandoned extraction folder {}: {}", folder.string(),
                       removed.message());
        else
          spdlog::info("Setup: Removed the folder an interrupted extraction left behind: {}",
                       folder.string());
      }
      ::close(fd);
    }
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Moves every file into target at the same place, replacing a file of that name; files of
  // target that this run did not write stay.
  void merge_into(const std::filesystem::path& target) const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
      if (!entry.is_directory()) files.push_back(entry.path());
    for (const std::filesystem::path& file : files) {
      const std::filesystem::path to = target / file.lexically_relative(path_);
      std::filesystem::create_directories(to.parent_path());
      std::filesystem::rename(file, to);
    }
  }

private:
  std::filesystem::path path_;
  // Held locked while the run lives.
  int lock_ = -1;
};

} // namespace

const std::filesystem::path& AssetExtractor::write_folder() const {
  return staging_folder.empty() ? output_folder : staging_folder;
}

bool AssetExtractor::extract(TaskStatus& status, std::uint32_t mask, std::uint64_t total) {
  // The files join the output folder only once every one of them is written: a cancel or a
  // failure leaves nothing half-extracted behind.
  const StagingFolder staging(output_folder);
  staging_folder = staging.path();
  struct Unset {
    std::filesystem::path& folder;
    ~Unset() { folder.clear(); }
  } unset{staging_folder};
  if ((mask & audio_rom_bits) != 0) {
    if (!extract_audio_roms(status, mask & audio_rom_bits, total)) {
      return false;
    }
    mask &= ~audio_rom_bits;
  }
  for (const AssetType type : asset_types_in_extraction_order(mask)) {
    if (!extract_asset(status, type, total)) {
      return false;
    }
  }
  if (status.cancel_requested()) {
    return false;
  }
  staging.merge_into(output_folder);
  status.set_state(TaskState::Succeeded);
  return true;
}

bool AssetExtractor::extract_audio_roms(TaskStatus& status, std::uint32_t audio_bits, std::uint64_t total) {
  // One archive holding all four ROMs is opened once.
  std::unique_ptr<ZipArchiveReader> reader;
  for (const AssetType type :
       {AssetType::AudioU62, AssetType::AudioU61, AssetType::AudioU53, AssetType::AudioU49}) {
    if ((audio_bits & asset_type_bit(type)) == 0) {
      continue;
    }
    if (status.cancel_requested()) {
      return false;
    }
    const std::optional<AssetSource> source = find_source(type);
    if (!source) {
      return false;
    }
    const std::string_view name = audio_rom_file_name(type);
    if (name.empty()) {
      throw std::invalid_argument("Invalid asset referenced");
    }
    push(type, StatusMessageKind::Progress, name);
    const std::filesystem::path target = write_folder() / name;
    if (!std::filesystem::exists(source->path)) {
      status.fail("Missing required file:\n" + source->path.string());
      return false;
    }
    if (source->container_entry.empty()) {
      platform::replace_file_with(target, [&](const std::filesystem::path& temp) {
        try {
          std::filesystem::copy_file(source->path, temp, std::filesystem::copy_options::overwrite_existing);
        } catch (const std::filesystem::filesystem_error& e) {
          throw platform::file_write_error(output_folder / name, e.code().message());
        }
      });
    } else {
      if (!reader || reader->path != source->path) {
        reader.reset();
        reader = std::make_unique<ZipArchiveReader>(source->path);
      }
      if (status.cancel_requested()) {
        return false;
      }
      const ZipEntry& entry = find_zip_entry(reader->entries, source->container_entry);
      if (&entry == &empty_zip_entry) {
        status.fail("Missing required file in container:\n" + source->path.string());
        return false;
      }
      if (status.cancel_requested()) {
        return false;
      }
      try {
        reader->extract_zip_entry(entry, target);
      } catch (const platform::file_write_error& e) {
        throw platform::file_write_error(output_folder / name, e.cause());
      }
    }
    status.add_progress(share_of(source->size, total));
  }
  return true;
}

bool AssetExtractor::extract_asset(TaskStatus& status, AssetType type, std::uint64_t total) {
  if (status.cancel_requested()) {
    return false;
  }
  if (!is_manifest_extractable(type)) {
    status.fail("Invalid asset for extraction");
    return false;
  }
  const AssetManifest manifest = build_asset_manifest(type);
  if (status.cancel_requested()) {
    return false;
  }
  return extract_manifest_files(status, type, total, manifest);
}

bool AssetExtractor::extract_manifest_files(TaskStatus& status, AssetType type, std::uint64_t total,
                                            std::span<const ManifestEntry> manifest) {
  const std::unique_ptr<ArcadeFileSystem> file_system = open_source_file_system(status, type);
  for (const ManifestEntry& entry : manifest) {
    if (status.cancel_requested() || !file_system) {
      return false;
    }
    const std::uint32_t size = file_system->file_size(entry.path);
    if (size == 0) {
      if (entry.required != 0) {
        status.fail("Missing required file:\n" + entry.path);
        return false;
      }
      continue;
    }
    if (size < static_cast<std::uint32_t>(entry.min_size)) {
      continue;
    }
    if (!file_system->fits_in_image(size)) {
      status.fail("File is larger than the drive image:\n" + entry.path);
      return false;
    }
    push_inline(type, StatusMessageKind::Progress, entry.path);
    // The host path is the manifest's own fixed path below the output folder; names read
    // from the drive never reach the host file system.
    const std::size_t slash = entry.path.rfind('/');
    const std::filesystem::path folder =
        slash == std::string::npos ? write_folder() : write_folder() / entry.path.substr(0, slash);
    const std::string file_name = slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
    // A write that fails (a full disk, a read-only folder) names the file as the user will
    // find it and the system's cause.
    try {
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      if (ec) throw platform::file_write_error(output_folder / entry.path, ec.message());
      file_system->extract_file(status, total, entry.path, folder / file_name);
    } catch (const platform::file_write_error& e) {
      throw platform::file_write_error(output_folder / entry.path, e.cause());
    }
  }
  return true;
}

std::unique_ptr<ArcadeFileSystem> AssetExtractor::open_source_file_system(TaskStatus& status,
                                                                          AssetType type) {
  const std::optional<AssetSource> source = find_source(type);
  if (!source) {
    throw std::invalid_argument("Invalid asset referenced");
  }
  std::unique_ptr<DiskImage> image;
  if (has_extension(source->path, ".chd")) {
    image = open_chd_image(source->path, nullptr);
  } else if (has_extension(source->path, ".dif")) {
    const std::optional<AssetSource> parent = find_source(asset_type_parent(type));
    if (!parent) {
      throw std::invalid_argument("Unable to find parent CHD");
    }
    if (!std::filesystem::exists(parent->path)) {
      throw std::runtime_error("Parent CHD is no longer accessible");
    }
    if (status.cancel_requested()) {
      return nullptr;
    }
    std::unique_ptr<DiskImage> parent_image = open_chd_image(parent->path, nullptr);
    std::unique_ptr<ChdImage> parent_chd(static_cast<ChdImage*>(parent_image.release()));
    image = open_chd_image(source->path, std::move(parent_chd));
  } else {
    image = open_raw_image(source->path);
  }
  return std::make_unique<ArcadeFileSystem>(std::move(image));
}

} // namespace tvl
