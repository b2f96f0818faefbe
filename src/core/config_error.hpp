// The configuration's own exception types.
#pragma once

#include <exception>
#include <string>

namespace tvl {

class config_error : public std::exception {
public:
  explicit config_error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

private:
  std::string message_;
};

// A value in the configuration file that the program cannot accept; the loader treats the whole
// file as bad.
class config_parse_error : public config_error {
public:
  using config_error::config_error;
};

} // namespace tvl
