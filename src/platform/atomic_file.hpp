// Replacing a file's whole content so that a failure at any point leaves the old file intact.
#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace tvl::platform {

// Writes bytes to a new temporary file in the target's folder (created with the given
// permission bits, where the file system keeps them), flushes it to disk and renames it over the target.
// Raises std::filesystem::filesystem_error naming the failed operation; the temporary file is removed on
// failure.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

} // namespace tvl::platform
