// The damaged files that once broke the program, kept in shared/repro beside the source tree (in
// a clone's parent folder on CI, and beside the worktrees here).
#pragma once

#include <filesystem>
#include <string_view>

namespace tvl::test {

// The file's path, or an empty path when the folder or the file is not there (the caller skips).
std::filesystem::path shared_repro_file(std::string_view name);

} // namespace tvl::test
