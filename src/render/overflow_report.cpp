// The left-out warning, once per change, and the busiest frame.
#include "render/overflow_report.hpp"

#include <algorithm>
#include <spdlog/spdlog.h>

namespace tvl {

OverflowReport::~OverflowReport() {
  // A report that saw no items logs nothing.
  if (peak_ != 0)
    spdlog::info("Render: the busiest frame asked for {} {} of the {} it holds", peak_, what_, limit_);
}

std::size_t OverflowReport::frame(std::size_t wanted) {
  peak_ = std::max(peak_, wanted);
  const std::size_t kept = std::min(wanted, limit_);
  const std::size_t left_out = wanted - kept;
  // With a limit of 100, frames wanting 130, 130 and 140 warn twice, for 30 and 40. A frame within
  // the limit sets last_ to 0, so a later overflow warns again.
  if (left_out != 0 && left_out != last_)
    spdlog::warn("Render: {} {} past the frame's {} were not drawn", left_out, what_, limit_);
  last_ = left_out;
  return kept;
}

} // namespace tvl
