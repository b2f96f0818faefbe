// OverflowReport: the warning for what a frame leaves out past one of its fixed limits, logged
// when the amount changes rather than every frame it persists.
#pragma once

#include <cstddef>

namespace tvl {

class OverflowReport {
public:
  // what names the items ("screen quads"); limit is what one frame holds of them.
  OverflowReport(const char* what, std::size_t limit) : what_(what), limit_(limit) {}

  // Called once a frame with how many items were left out of it.
  void frame(std::size_t left_out);
  std::size_t last() const { return last_; }

private:
  const char* what_;
  std::size_t limit_;
  std::size_t last_ = 0;
};

} // namespace tvl
