// Replacing a file's whole content so that a failure at any point leaves the old file intact.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <sys/types.h>

namespace tvl::platform {

// Writes bytes to a new temporary file in the target's folder (created with the given
// permission bits, where the file system keeps them), flushes it to disk and renames it over the target.
// Raises std::filesystem::filesystem_error naming the failed operation; the temporary file is removed on
// failure.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// Has `fill` write the content to a temporary file beside the target, then renames it over the
// target. When `fill` throws, the temporary file is removed and the target left as it was, so
// an interrupted copy never leaves a half-written file under the target's name.
void replace_file_with(const std::filesystem::path& target,
                       const std::function<void(const std::filesystem::path& temp)>& fill);

} // namespace tvl::platform
