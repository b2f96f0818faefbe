// Ghost file names, record and path formats, loading, ranking and the default phantom files.
#include "neov/ghost_files.hpp"

#include <fmt/format.h>

namespace tvl::neov {

std::string format_clamp_file_name(std::string_view prefix, int number) {
  return fmt::format("{}clamp{:d}.rom", prefix, number);
}

std::string format_phantom_file_name(std::string_view prefix, std::string_view middle, int number, int laps) {
  return fmt::format("{}{}phan{:d}_{:d}.rom", prefix, middle, number, laps);
}

std::string format_xpath_file_name(std::string_view prefix, int number) {
  return fmt::format("{}xpath{:d}.rwm", prefix, number);
}

} // namespace tvl::neov
