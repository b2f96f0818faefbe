// The text naming a drive's files left out of an import.
#include "setup/file_contents_map.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace tvl {

std::string left_out_files_text(std::string_view one, std::string_view many, std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return fmt::format("{}\n{}", paths.size() == 1 ? one : many, fmt::join(paths, ", "));
}

} // namespace tvl
