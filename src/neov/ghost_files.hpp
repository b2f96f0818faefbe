// The newer game's ghost files: ghost records with their recorded paths, phantom files in the
// save folder, reference ghost (clamp) and reference path (xpath) files in the assets.
#pragma once

#include "neov/ghost_record.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {
class AssetStore;
class SaveDataFolder;
} // namespace tvl

namespace tvl::neov {

// A stored ghost record's fixed part, before its path.
inline constexpr std::size_t ghost_header_size = 38;
// The samples a ghost's path holds at most.
inline constexpr std::int32_t ghost_sample_limit =
    zpath_sample_bytes / static_cast<std::int32_t>(zpath_sample_size[1]);
// The largest stored ghost record the readers take: its header and a path of zpath_path_limit
// entries (version, count, kind, the start and state tables, sample count, tail) holding
// ghost_sample_limit samples in the largest file layout (100 bytes).
inline constexpr std::uint64_t largest_ghost_record =
    ghost_header_size + 4 + 4 + 1 + std::uint64_t{zpath_path_limit} * 8 + 4 +
    std::uint64_t{ghost_sample_limit} * zpath_sample_size[2] + 4;
// The most a ghost file holds: as many of the largest records as a race holds ghosts, and the
// end word. A larger file is damaged; its readers take no more of it.
inline constexpr std::uint64_t ghost_file_limit = ghost_table_size * largest_ghost_record + 4;

// Bounded reading over a file's bytes: every read is checked against what is left, and a read
// past the end raises std::runtime_error("Ghost file ends early").
class GhostReader {
public:
  explicit GhostReader(std::span<const std::uint8_t> bytes) : bytes(bytes) {}
  void read(void* out, std::size_t n);
  template <class T>
  T get() {
    T v;
    read(&v, sizeof v);
    return v;
  }
  void skip(std::size_t n);
  bool at_end() const { return pos >= bytes.size(); }
  std::size_t position() const { return pos; }
  std::size_t remaining() const { return bytes.size() - pos; }

private:
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

// "{}clamp{:d}.rom"
std::string format_clamp_file_name(std::string_view prefix, int number);
// "{}{}phan{:d}_{:d}.rom"
std::string format_phantom_file_name(std::string_view prefix, std::string_view middle, int number, int laps);
// "{}xpath{:d}.rwm"
std::string format_xpath_file_name(std::string_view prefix, int number);

std::filesystem::path clamp_file_path(const AssetStore& assets);
std::filesystem::path phantom_file_path(const SaveDataFolder& folder);
// The reference paths' file of ghost_track, in the asset folder.
std::string xpath_asset_name();
std::filesystem::path xpath_file_path(const AssetStore& assets);

// Time per lap scale etc. are not touched; the checksum covers header fields and the path.
std::uint64_t zpath_checksum(const ZPath& path);
std::uint64_t ghost_checksum(const GhostRecord& ghost);

// Appends the stored record (header and zpath, version 8) to out; nothing for null. The path is
// written as the reader reads it back: timed (kind 1) or position-only (kind 0, 28-byte samples).
void write_ghost_record(GhostRecord* ghost, std::vector<std::uint8_t>& out);
void write_zpath(const ZPath& path, std::vector<std::uint8_t>& out);
// True for a version-8 record whose checksum matches and whose path holds a path. A path too
// big for its limits or of an unknown sample kind raises std::runtime_error.
bool read_ghost_record(GhostRecord& ghost, GhostReader& in, std::size_t end);
void read_zpath(ZPath& path, GhostReader& in);
void read_reference_zpath(ZPath& path, GhostReader& in);
void read_xpath_file(ZPath& path, GhostReader& in);
void reserve_zpath(ZPath& path, std::int32_t paths, std::int32_t samples, std::int32_t hint,
                   std::uint8_t kind);
void reserve_reference_zpath(ZPath& path, std::int32_t paths, std::int32_t samples, std::int32_t hint);
void free_zpath(ZPath& path);
// Closes the recording's current path with the car's state word: one or two samples are dropped,
// more become a path whose rotations are made sign-continuous.
void close_recording_path(ZPath& path, std::uint32_t state = 0);

// The track's lap setting clamped to 1..9.
std::int32_t ghost_lap_count();
// Appends the acceptable ghosts of one file to the ghost table; a damaged record ends the file
// (logged), the ghosts read before stay. A save file (the player's phantom file, not the data
// set's) found damaged or unreadable is kept aside (set_aside_damaged_save_file) and rewritten
// at once with the records before the damage.
void load_ghost_file(const std::filesystem::path& path, bool save_file);
void load_track_ghosts(const AssetStore& assets, const SaveDataFolder& folder);
// After a solo race: ranks the recording among the loaded ghosts and rewrites the phantom file.
void save_track_ghosts(const SaveDataFolder& folder, std::uint32_t race_time, std::uint8_t laps);
// Empty phantom files for every track and lap count, where none exists yet.
void write_default_phantom_files();

} // namespace tvl::neov
