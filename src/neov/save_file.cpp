// Save-file folders, atomic writes, backups and capped reads.
#include "neov/save_file.hpp"

#include "core/save_data_folder.hpp"
#include "core/user_folders.hpp"
#include "core/app_globals.hpp"
#include "platform/atomic_file.hpp"
#include "platform/private_folder.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace tvl::neov {

namespace {

// The players file holds phone numbers, the players' login keys: only their owner reads it, nor
// any other save file, copy or temporary file.
constexpr mode_t save_file_mode = 0600;

// Views the bytes in place without copying, so the result lasts only as long as the span's owner
// does.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Writes what `path` holds to `copy`, replacing a file of that name. False (logged) when it failed.
bool copy_save_file(const fs::path& path, const fs::path& copy) {
  // Any exception becomes a logged false here, so that each caller decides what a missing copy
  // means: replace_save_files gives up its whole batch over it.
  try {
    platform::copy_file_atomically(path, copy);
  } catch (const std::exception& e) {
    spdlog::error("Save Data: Could not keep a copy of {}: {}", path.string(), e.what());
    return false;
  }
  spdlog::warn("Save Data: Kept the previous {} as {}", path.filename().string(), copy.filename().string());
  return true;
}

} // namespace

fs::path save_subfolder(const SaveDataFolder& folder, std::string_view name) {
  fs::path path;
  folder.game_file_path(path, name, 2);
  if (!path_exists(path)) platform::create_private_folders(path);
  return path;
}

// A read-only instance and a file left alone both end in a quiet return, so a normal return does
// not prove that the bytes are on disk. replace_save_files raises in the read-only case instead.
void write_save_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // Another running instance keeps the save data.
  if (save_data_read_only) return;
  if (save_file_left_alone(path)) {
    spdlog::warn("Save Data: {} is damaged and could not be kept aside: it is not written over",
                 path.string());
    return;
  }
  platform::write_file_atomically(path, as_text(bytes), save_file_mode);
}

std::optional<std::vector<std::uint8_t>> read_save_file(const fs::path& path, std::uint64_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The size comes from seeking to the end. tellg gives -1 when the stream failed, and that is
  // caught before the cast to unsigned could turn it into a huge size.
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) return std::nullopt;
  in.seekg(0, std::ios::beg);
  // The cap is applied before the buffer is allocated: with max_bytes at 1024, a file of 5000
  // bytes costs 1024 and yields its first 1024.
  const std::uint64_t size = std::min<std::uint64_t>(static_cast<std::uint64_t>(end), max_bytes);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // An empty file gives an empty vector, not nullopt, so callers can tell it from a missing one. A
  // read that comes up short of the measured size gives nullopt rather than a partly filled
  // buffer.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
    return std::nullopt;
  return bytes;
}

namespace {

// A filesystem_error's what() usually repeats the operation and paths. The messages built below
// already name the file, so only the system's reason is taken from it.
std::string cause(const std::exception& e) {
  if (const auto* fe = dynamic_cast<const fs::filesystem_error*>(&e)) return fe->code().message();
  return e.what();
}

// Puts a file replaced by a batch back as it was; false when that failed.
bool put_back(const fs::path& path, bool had_file) {
  // A file that was not there before the batch is removed, since it has no .bak of its own and an
  // older .bak may lie beside it. Otherwise the .bak made by this same batch is copied back, which
  // leaves the copy itself in place.
  try {
    if (!had_file) {
      fs::remove(path);
      return true;
    }
    platform::copy_file_atomically(path.string() + ".bak", path);
    return true;
  } catch (const std::exception& e) {
    spdlog::error("Save Data: Could not put {} back: {}", path.string(), e.what());
    return false;
  }
}

} // namespace

void replace_save_files(const SaveFileBatch& batch) {
  if (save_data_read_only)
    throw std::runtime_error(
        "Another instance of Tarnvale is running and keeps the save data: nothing was written.");
  // Kept in batch order: staged[i], batch[i] and had_file[i] describe the same file, and the
  // rename and put-back loops below rely on it.
  std::vector<platform::StagedFile> staged;
  staged.reserve(batch.size());
  for (const SaveFileWrite& write : batch) {
    try {
      staged.emplace_back(write.path, as_text(write.content()), save_file_mode);
    } catch (const std::exception& e) {
      throw std::runtime_error(
          fmt::format("Could not write {}: {}. No save file was changed.", write.path.string(), cause(e)));
    }
  }
  // Noted before the first rename, because afterwards every placed file exists and put_back could
  // no longer tell a replaced file from a new one.
  std::vector<bool> had_file;
  for (const SaveFileWrite& write : batch) {
    std::error_code ec;
    had_file.push_back(fs::is_regular_file(write.path, ec));
    if (had_file.back() && !keep_backup(write.path, ".bak"))
      throw std::runtime_error(fmt::format("Could not keep a copy of {} as {}.bak. No save file was changed.",
                                           write.path.string(), write.path.filename().string()));
  }
  for (std::size_t i = 0; i < staged.size(); ++i) {
    try {
      staged[i].place();
    } catch (const std::exception& e) {
      // Only the files before i were renamed and need putting back: when the third of three fails
      // (i = 2), files 0 and 1 are restored. A failed restore does not stop the loop; its path is
      // collected for the message.
      std::string left;
      for (std::size_t j = 0; j < i; ++j)
        if (!put_back(batch[j].path, had_file[j])) left += "\n" + batch[j].path.string();
      std::string text = fmt::format("Could not write {}: {}.", batch[i].path.string(), cause(e));
      if (left.empty())
        text += " No save file was changed.";
      else
        text += " These files could not be put back from their .bak copies:" + left;
      throw std::runtime_error(text);
    }
  }
  // Each file left alone as damaged was kept as its .bak copy above and is replaced now.
  for (const SaveFileWrite& write : batch) stop_leaving_save_file_alone(write.path);
}

// A missing file leaves ec clear and counts as success, while an error in the check itself gives
// false. The suffix follows the whole name, so scores.rwm becomes scores.rwm.bak.
bool keep_backup(const fs::path& path, std::string_view suffix) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return !ec;
  return copy_save_file(path, path.string() + std::string(suffix));
}

} // namespace tvl::neov
