// Case-insensitive comparison of names (file extensions, sound names) in the C locale.
#pragma once

#include <cstddef>
#include <string_view>

namespace tvl {

bool chars_equal_ignore_case(char a, char b);
// False when the lengths differ; otherwise whether every pair matches after tolower.
bool equals_ignore_case(const char* a, std::size_t a_length, const char* b, std::size_t b_length);
inline bool equals_ignore_case(std::string_view a, std::string_view b) {
  return equals_ignore_case(a.data(), a.size(), b.data(), b.size());
}

} // namespace tvl
