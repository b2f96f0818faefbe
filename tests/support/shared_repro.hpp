// The damaged files that once broke the program, kept in shared/repro beside the source tree (in
// a clone's parent folder on CI, and beside the worktrees here).
#pragma once

#include <filesystem>
#include <string_view>

namespace tvl::test {

// The file's path, found in shared/repro of the nearest folder above the checkout that has it, or
// an empty path when none has (the caller skips).
std::filesystem::path shared_repro_file(std::string_view name);

} // namespace tvl::test
