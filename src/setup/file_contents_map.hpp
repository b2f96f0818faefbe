// Whole files read from an arcade drive, keyed by their path on the drive, and how the files an
// import leaves out are told.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tvl {

using FileContentsMap = std::unordered_map<std::string, std::vector<std::uint8_t>>;

// The text a drive's row shows for files of the drive left out of an import for one reason: `one`
// (for a single file) or `many`, then every path in order, so each file left out is named.
std::string left_out_files_text(std::string_view one, std::string_view many, std::vector<std::string> paths);

} // namespace tvl
