// Case-insensitive comparison of names.
#include "core/ignore_case.hpp"

#include <cctype>

namespace tvl {

// Compares two names character by character after lowering both, once their lengths are known to
// match.
bool chars_equal_ignore_case(char a, char b) {
  // tolower is undefined for negative values, which a plain char above 127 can have.
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool equals_ignore_case(const char* a, std::size_t a_length, const char* b, std::size_t b_length) {
  if (a_length != b_length) return false;
  for (std::size_t i = 0; i < a_length; ++i) {
    if (!chars_equal_ignore_case(a[i], b[i])) return false;
  }
  return true;
}

} // namespace tvl
