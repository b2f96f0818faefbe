// Routes the program's default logger into a string while the object lives.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

namespace tvl::test {

class LogCapture {
public:
  // pattern: spdlog's, e.g. "%v" for the bare message or "%l %v" with the level's name.
  explicit LogCapture(const std::string& pattern = "%v");
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const { return stream->str(); }
  std::vector<std::string> lines() const;
  // How often text occurs in what was logged.
  std::size_t count(std::string_view needle) const;
  void clear() { stream->str(""); }

private:
  std::shared_ptr<std::ostringstream> stream;
  std::shared_ptr<spdlog::logger> previous;
};

} // namespace tvl::test
