// Well-known folders, each worked out once and kept for the life of the process.
#include "core/user_folders.hpp"

#include "platform/private_folder.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tvl {
namespace {

fs::path env_path(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset, so callers test only for an empty path.
  return (value && *value) ? fs::path(value) : fs::path();
}

bool is_missing_folder(const std::error_code& ec) {
  // These errors mean that nothing can exist under the path. Others, such as permission denied,
  // make path_exists throw, so an unreadable folder is not mistaken for a missing one.
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
         ec == std::errc::filename_too_long || ec == std::errc::invalid_argument;
}

// Creates a folder on the first call only; a folder deleted later is not created again. The
// program's folder holds the settings and the save data, so it and its sub-folders are made for
// their owner only.
void ensure_folder(const fs::path& path) {
  if (path_exists(path)) return;
  platform::create_private_folders(path);
}

fs::path app_folder_path() {
  fs::path base = env_path("XDG_DATA_HOME");
  // A relative value would change meaning with the working directory, so it is ignored; with
  // HOME=/home/user the base becomes /home/user/.local/share.
  if (base.empty() || base.is_relative()) base = user_profile_folder() / ".local" / "share";
  return base / "Tarnvale";
}

} // namespace

bool path_exists(const fs::path& path) {
  std::error_code ec;
  bool result = fs::exists(path, ec);
  if (ec && !is_missing_folder(ec)) throw fs::filesystem_error("exists", path, ec);
  return result && !ec;
}

const fs::path& user_profile_folder() {
  static fs::path cache;
  if (cache.empty()) {
    cache = env_path("HOME");
    if (cache.empty()) {
      if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) cache = pw->pw_dir;
    }
    // Throwing leaves the cache empty, so a later call tries again.
    if (cache.empty())
      throw std::runtime_error(
          "The home folder is unknown: HOME is not set and the account has no home folder");
  }
  return cache;
}

const fs::path& user_app_folder() {
  static fs::path cache;
  if (cache.empty()) {
    cache = app_folder_path();
    ensure_folder(cache);
  }
  return cache;
}

const fs::path& user_data_folder() {
  static fs::path cache;
  // Only the path is worked out; unlike the log folder, this one is not created here.
  if (cache.empty()) cache = app_folder_path() / "Data";
  return cache;
}

const fs::path& user_log_folder() {
  static fs::path cache;
  if (cache.empty()) {
    cache = app_folder_path() / "Logs";
    ensure_folder(cache);
  }
  return cache;
}

const fs::path& executable_folder() {
  static fs::path cache;
  if (cache.empty()) {
    std::array<char, 4096> buffer{};
    // readlink adds no terminating zero, so the path is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n > 0) {
      fs::path folder = fs::path(std::string(buffer.data(), static_cast<size_t>(n))).parent_path();
      std::error_code ec;
      if (fs::is_directory(folder, ec)) cache = folder;
    }
    // The working directory of this first call is kept, even if the process changes it later.
    if (cache.empty()) cache = fs::current_path();
  }
  return cache;
}

bool find_file_in_folder(const fs::path& folder, const fs::path& name, fs::path& out) {
  if (!path_exists(folder)) return false;
  // Set before the check: when the folder exists but the file does not, out still holds the path
  // tried.
  out = folder / name;
  return path_exists(out);
}

fs::path find_doc_file(fs::path& out, unsigned which) {
  const fs::path name = (which & 1) ? "LICENSE.txt" : "README.txt";
  const fs::path doc = fs::path("share") / "doc";
  // The search goes from the working directory to share/doc below it, then to share/doc beside the
  // executable's folder: /opt/app/bin leads to /opt/app/share/doc.
  if (path_exists(name)) {
    out = name;
    return out;
  }
  if (find_file_in_folder(doc, name, out)) return out;
  if (find_file_in_folder(executable_folder().parent_path() / doc, name, out)) return out;
  throw fs::filesystem_error("File not found", std::error_code(ENOENT, std::generic_category()));
}

} // namespace tvl
