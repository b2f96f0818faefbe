// The newer game's ghost files: ghost records with their recorded paths, phantom files in the
// save folder, reference ghost (clamp) and reference path (xpath) files in the assets.
#pragma once

#include <string>
#include <string_view>

namespace tvl::neov {

// "{}clamp{:d}.rom"
std::string format_clamp_file_name(std::string_view prefix, int number);
// "{}{}phan{:d}_{:d}.rom"
std::string format_phantom_file_name(std::string_view prefix, std::string_view middle, int number, int laps);
// "{}xpath{:d}.rwm"
std::string format_xpath_file_name(std::string_view prefix, int number);

} // namespace tvl::neov
