// The names a damaged file is kept under beside itself.
#include "core/bad_file_copy.hpp"

#include <string>
#include <system_error>

namespace tvl {
namespace {

bool name_taken(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
  // A name whose state cannot be read is not one to put a copy under.
  return ec ? ec != std::errc::no_such_file_or_directory : std::filesystem::exists(status);
}

} // namespace

std::filesystem::path free_bad_copy_path(const std::filesystem::path& first) {
  if (!name_taken(first)) return first;
  const std::filesystem::path folder = first.parent_path();
  const std::string stem = first.stem().string();
  const std::string extension = first.extension().string();
  for (int n = 1; n <= bad_copy_limit; ++n) {
    std::filesystem::path candidate = folder / (stem + "." + std::to_string(n) + extension);
    if (!name_taken(candidate)) return candidate;
  }
  return {};
}

} // namespace tvl
