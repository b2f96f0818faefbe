// Log capture for tests.
#include "support/log_capture.hpp"

#include <spdlog/sinks/ostream_sink.h>

namespace tvl::test {

// Swaps spdlog's process-wide default logger for one writing into a string stream, restores the
// previous one on destruction, and answers queries from a copy of the text gathered so far.
LogCapture::LogCapture(const std::string& pattern)
    : stream(std::make_shared<std::ostringstream>()), previous(spdlog::default_logger()) {
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream);
  auto logger = std::make_shared<spdlog::logger>("capture", sink);
  logger->set_pattern(pattern);
  // A new spdlog logger starts at info, which would drop debug and trace messages.
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture() { spdlog::set_default_logger(previous); }

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> out;
  std::istringstream in(stream->str());
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::size_t LogCapture::count(std::string_view needle) const {
  const std::string all = stream->str();
  std::size_t n = 0;
  // Stepping by one counts overlapping matches: "aa" occurs twice in "aaa".
  for (auto pos = all.find(needle); pos != std::string::npos; pos = all.find(needle, pos + 1)) ++n;
  return n;
}

} // namespace tvl::test
