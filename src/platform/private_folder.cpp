// Private folders made with mkdir(2) and mode 0700, so that no other user can enter them even
// for a moment.
#include "platform/private_folder.hpp"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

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

} // namespace tvl::platform
