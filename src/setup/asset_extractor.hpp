// The setup's engine: verifies the user's arcade inputs and extracts the game data from them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "setup/asset_source.hpp"
#include "core/asset_types.hpp"
#include "setup/audio_rom_checksum.hpp"
#include "setup/status_message.hpp"

namespace tvl {

class ArcadeFileSystem;
class ChdImage;
class DiskImage;
class TaskStatus;
struct ManifestEntry;

// Display name of a data set, as the wizard shows it ("Neovista: Arenaline").
std::string_view game_variant_display_name(GameVariant variant);

// Which drive a file system holds, from its version and marker files; AssetType::None when
// it cannot be told.
AssetType identify_drive(const ArcadeFileSystem& file_system);

class AssetExtractor {
public:
  using SourceMap = std::unordered_map<AssetType, AssetSource>;

  explicit AssetExtractor(std::filesystem::path root_folder);
  ~AssetExtractor();
  AssetExtractor(const AssetExtractor&) = delete;
  AssetExtractor& operator=(const AssetExtractor&) = delete;

  // root / set name of the type; creates nothing.
  std::filesystem::path asset_folder(AssetType type) const;
  // Points the extraction at the type's asset folder, creating it when needed.
  void set_output_folder(AssetType type);
  const std::filesystem::path& get_output_folder() const { return output_folder; }
  const std::filesystem::path& data_root() const { return root_folder; }

  // Verifies the input picked for `type` (the span holds at least one path) and records it.
  bool validate(TaskStatus& status, AssetType type, std::span<const std::filesystem::path> paths);
  // Copies the audio ROMs, then every manifest file of the types in `mask`, into the output
  // folder, which receives them only once all are written. `total` is the byte count that
  // progress shares are taken of.
  bool extract(TaskStatus& status, std::uint32_t mask, std::uint64_t total);

  // Access to the verified inputs; each call takes the sources lock.
  std::optional<AssetSource> find_source(AssetType type) const;
  SourceMap sources_snapshot() const;
  void erase_source(AssetType type);

  // Drains one message for the wizard; false when none is waiting.
  bool pop_status(StatusMessage& message) { return status_queue->pop(message); }
  StatusMessageQueue& queue() { return *status_queue; }

  // The checksums that audio ROMs are matched against; the built-in table by default.
  void set_audio_rom_checksums(const AudioRomChecksumTable& table);

  // Steps of validation and extraction, run by the two entry points above.
  std::unique_ptr<DiskImage> try_open_chd(AssetType type, const std::filesystem::path& path,
                                          std::unique_ptr<ChdImage> parent);
  bool validate_drive_image(TaskStatus& status, AssetType type, const std::filesystem::path& path,
                            std::unique_ptr<DiskImage> image);
  bool validate_audio_rom_file(TaskStatus& status, AssetType declared_type,
                               const std::filesystem::path& path);
  bool validate_audio_rom_zip(TaskStatus& status, AssetType declared_type, const std::filesystem::path& path);
  AssetType identify_audio_rom(AssetType declared_type, bool report, Crc32Result checksum,
                               const std::filesystem::path& path, std::string_view entry_name);
  bool extract_audio_roms(TaskStatus& status, std::uint32_t audio_bits, std::uint64_t total);
  bool extract_asset(TaskStatus& status, AssetType type, std::uint64_t total);
  bool extract_manifest_files(TaskStatus& status, AssetType type, std::uint64_t total,
                              std::span<const ManifestEntry> manifest);
  std::unique_ptr<ArcadeFileSystem> open_source_file_system(TaskStatus& status, AssetType type);

private:
  std::unique_ptr<ArcadeFileSystem> try_open_file_system(TaskStatus& status, AssetType type,
                                                         const std::filesystem::path& path,
                                                         std::unique_ptr<DiskImage> image);
  bool check_drive_contents(TaskStatus& status, AssetType expected_type, const ArcadeFileSystem& file_system,
                            std::uint64_t& total);
  bool read_drive_save_files(TaskStatus& status, AssetType type, const ArcadeFileSystem& file_system);
  void record_source(AssetType type, const std::filesystem::path& path, std::string container_entry,
                     std::uint64_t size);
  void push(AssetType type, StatusMessageKind kind, std::string_view static_text);
  void push_inline(AssetType type, StatusMessageKind kind, std::string_view text);

  // Where the extraction steps write: the running extraction's own folder, else the output folder.
  const std::filesystem::path& write_folder() const;

  std::filesystem::path root_folder;
  // Set by the UI thread from the storage step before the extraction task is posted.
  std::filesystem::path output_folder;
  // The running extraction's own folder, which joins the output folder once complete; empty
  // otherwise. Extraction task only.
  std::filesystem::path staging_folder;
  // Validation tasks on pool threads write their own entries, the UI thread reads and
  // erases entries, the extraction task reads them: every access holds sources_mutex.
  mutable std::mutex sources_mutex;
  SourceMap sources;
  std::unique_ptr<StatusMessageQueue> status_queue;
  // Set before any task runs; read-only afterwards.
  AudioRomChecksumTable checksums;
};

} // namespace tvl
