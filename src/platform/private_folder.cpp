// Private folders made with mkdir(2) and mode 0700, so that no other user can enter them even
// for a moment.
#include "platform/private_folder.hpp"

#include <cerrno>
#include <system_error>

#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvl::platform {

void create_private_folders(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.empty() || std::filesystem::is_directory(path, ec)) return;
  const std::filesystem::path parent = path.parent_path();
  if (parent != path) create_private_folders(parent);
  if (::mkdir(path.c_str(), 0700) == 0) return;
  int error = errno;
  // Made meanwhile by someone else is fine; a file in the way is not.
  if (error == EEXIST) {
    if (std::filesystem::is_directory(path, ec)) return;
    error = ENOTDIR;
  }
  throw std::filesystem::filesystem_error("create_directories", path,
                                          std::error_code(error, std::generic_category()));
}

namespace {

void tighten(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode) || info.st_uid != ::geteuid()) return;
  if ((info.st_mode & 077) == 0) return;
  if (::chmod(path.c_str(), info.st_mode & 07700) != 0)
    spdlog::warn("Save Data: Could not make {} its owner's only: {}", path.string(),
                 std::error_code(errno, std::generic_category()).message());
}

} // namespace

void tighten_private_folder(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
  tighten(path);
  for (std::filesystem::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    tighten(it->path());
}

} // namespace tvl::platform
