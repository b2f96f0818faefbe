// Whole files read from an arcade drive, keyed by their path on the drive.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tvl {

using FileContentsMap = std::unordered_map<std::string, std::vector<std::uint8_t>>;

} // namespace tvl
