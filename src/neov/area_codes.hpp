// The North American area codes that the phone prompt names while a number is typed, and their
// lookup with a one-entry cache. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tvl::neov {

struct AreaCode {
  std::uint16_t code = 0;
  // Two-letter state, province or territory; "--" none, "??" not an area code, "MX" for 525.
  char region[6]{};
  std::string_view place;
};

inline constexpr std::size_t area_code_count = 310;
extern const std::array<AreaCode, area_code_count> area_codes;

struct AreaCodeMatch {
  std::string_view region;
  std::string_view place;
};

// Both empty when the code is not in the table.
AreaCodeMatch find_area_code(std::uint16_t code);
// The code of the first three characters (fewer when the text is shorter; 0 without leading
// digits).
AreaCodeMatch area_code_from_phone(const char* text, std::size_t length);

} // namespace tvl::neov
