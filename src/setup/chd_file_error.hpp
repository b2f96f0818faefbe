// The exception for CHD open and read failures, with the program's text per error code.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tvl {

// Text for a CHD error code; every code outside 2..27 gives "CHD Unexpected error".
const char* chd_error_message(std::int32_t code);

class chd_file_error : public std::exception {
public:
  explicit chd_file_error(std::int32_t code) : code_(code), message_(chd_error_message(code)) {}

  std::int32_t code() const noexcept { return code_; }
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::int32_t code_;
  std::string message_;
};

} // namespace tvl
