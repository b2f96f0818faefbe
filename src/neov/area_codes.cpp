// Area code lookup.
#include "neov/area_codes.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tvl::neov {

namespace {

// Names a typed area code by binary search, which needs area_codes in ascending code order. The
// last hit stays here, so asking for the same code again skips the search; a miss clears it.
const AreaCode* cached_entry = nullptr;

} // namespace

AreaCodeMatch find_area_code(std::uint16_t code) {
  if (cached_entry == nullptr || cached_entry->code != code) {
    const auto it = std::lower_bound(area_codes.begin(), area_codes.end(), code,
                                     [](const AreaCode& entry, std::uint16_t c) { return entry.code < c; });
    if (it == area_codes.end() || it->code != code) {
      cached_entry = nullptr;
      return {};
    }
    cached_entry = &*it;
  }
  const char* region = cached_entry->region;
  // A region may fill all six bytes with no terminator, so the search for one stops there.
  const auto length = static_cast<std::size_t>(std::find(region, region + 6, '\0') - region);
  return {std::string_view(region, length), cached_entry->place};
}

AreaCodeMatch area_code_from_phone(const char* text, std::size_t length) {
  // The copy gives atoi a terminated string of at most three characters: "4165551234" looks up
  // 416.
  const std::string prefix(text, std::min<std::size_t>(length, 3));
  return find_area_code(static_cast<std::uint16_t>(std::atoi(prefix.c_str())));
}

} // namespace tvl::neov
