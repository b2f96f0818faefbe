// Save-file folders, atomic writes, backups and capped reads.
#include "neov/save_file.hpp"

#include "app/save_data_folder.hpp"
#include "app/user_folders.hpp"
#include "platform/atomic_file.hpp"

#include <spdlog/spdlog.h>

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace tvl::neov {

fs::path save_subfolder(const SaveDataFolder& folder, std::string_view name) {
  fs::path path;
  folder.game_file_path(path, name, 2);
  if (!path_exists(path)) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) throw fs::filesystem_error("create_directories", path, ec);
  }
  return path;
}

void write_save_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  platform::write_file_atomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0644);
}

std::optional<std::vector<std::uint8_t>> read_save_file(const fs::path& path, std::uint64_t max_bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end < 0) return std::nullopt;
  in.seekg(0, std::ios::beg);
  const std::uint64_t size = std::min<std::uint64_t>(static_cast<std::uint64_t>(end), max_bytes);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
    return std::nullopt;
  return bytes;
}

bool keep_backup(const fs::path& path, std::string_view suffix) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return !ec;
  const fs::path copy = path.string() + std::string(suffix);
  auto bytes = read_save_file(path, UINT64_MAX);
  if (!bytes) {
    spdlog::error("Save Data: Could not read {} to keep a copy of it", path.string());
    return false;
  }
  try {
    write_save_file(copy, *bytes);
  } catch (const fs::filesystem_error& e) {
    spdlog::error("Save Data: Could not keep a copy of {}: {}", path.string(), e.what());
    return false;
  }
  spdlog::warn("Save Data: Kept the previous {} as {}", path.filename().string(), copy.filename().string());
  return true;
}

} // namespace tvl::neov
