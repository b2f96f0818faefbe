// How the newer game's save files reach the disk: folders made on demand, whole-file writes
// through a temporary file renamed over the old one, backups before a file is replaced, and
// size-capped reads. A damaged file is kept aside by set_aside_damaged_save_file
// (core/save_data_folder.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tvl {
class SaveDataFolder;
}

namespace tvl::neov {

// The newer game's save sub-folder ("PLAYERS", "PHAN"), created with its parents when missing.
// Raises std::filesystem::filesystem_error ("exists", "create_directories").
std::filesystem::path save_subfolder(const SaveDataFolder& folder, std::string_view name);

// Replaces the file's content whole: a failure at any point leaves the previous file as it was.
// Writes nothing for a file left alone (save_file_left_alone). Raises
// std::filesystem::filesystem_error naming the failed step.
void write_save_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// One file's new content, for replace_save_files: the batch's own bytes, or bytes another owner
// keeps until the batch is written (a drive's file the save-data store holds), which are then not
// copied.
struct SaveFileWrite {
  std::filesystem::path path;
  std::vector<std::uint8_t> bytes;
  std::optional<std::span<const std::uint8_t>> borrowed = std::nullopt;

  std::span<const std::uint8_t> content() const { return borrowed ? *borrowed : std::span(bytes); }
};
using SaveFileBatch = std::vector<SaveFileWrite>;

// Replaces several files as one: every new content is written aside first, the files it replaces
// are then kept as .bak copies, and only then is each renamed into place. A failure before the
// renames leaves every file as it was; a failed rename puts the files already replaced back from
// their copies (or removes them when there was none). Raises std::runtime_error naming the file
// and the cause.
void replace_save_files(const SaveFileBatch& batch);

// Copies an existing file to path + suffix (replacing an older copy) before it is overwritten.
// True when there was nothing to keep or the copy is on disk; false (logged) when it failed.
bool keep_backup(const std::filesystem::path& path, std::string_view suffix);

// The file's first max_bytes at most; none when it is missing or cannot be read. A file larger
// than max_bytes is not read past it, so a huge or sparse file costs no more than that.
std::optional<std::vector<std::uint8_t>> read_save_file(const std::filesystem::path& path,
                                                        std::uint64_t max_bytes);

// Appends a value's bytes as they lie in memory (the save files are little-endian, as is the host).
template <class T>
void append_bytes(std::vector<std::uint8_t>& out, const T& value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

} // namespace tvl::neov
