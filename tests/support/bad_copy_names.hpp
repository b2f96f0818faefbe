// Every name a damaged file could be kept under taken, for tests of what happens when no copy can
// be kept.
#pragma once

#include "core/bad_file_copy.hpp"

#include <filesystem>

namespace tvl::test {

// Puts a folder under each name for a copy of a damaged file that is still free.
inline void take_every_bad_copy_name(const std::filesystem::path& first) {
  for (std::filesystem::path name = free_bad_copy_path(first); !name.empty();
       name = free_bad_copy_path(first))
    std::filesystem::create_directories(name / "in_the_way");
}

} // namespace tvl::test
