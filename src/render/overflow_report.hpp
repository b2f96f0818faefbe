// OverflowReport: the warning for what a frame leaves out past one of its fixed limits, logged
// when the amount changes rather than every frame it persists, and the most a frame asked for.
#pragma once

#include <cstddef>

namespace tvl {

class OverflowReport {
public:
  // what names the items ("screen quads"); limit is what one frame holds of them.
  OverflowReport(const char* what, std::size_t limit) : what_(what), limit_(limit) {}
  // Logs the most one frame asked for, so a log shows how close the games come to the limit.
  ~OverflowReport();
  OverflowReport(const OverflowReport&) = delete;
  OverflowReport& operator=(const OverflowReport&) = delete;

  // Called once a frame with how many items the frame asked for; returns how many it may draw.
  std::size_t frame(std::size_t wanted);
  // Left out of the last frame.
  std::size_t last() const { return last_; }
  // The most items one frame has asked for so far.
  std::size_t peak() const { return peak_; }

private:
  const char* what_;
  std::size_t limit_;
  std::size_t last_ = 0;
  std::size_t peak_ = 0;
};

} // namespace tvl
