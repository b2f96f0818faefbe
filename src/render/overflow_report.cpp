// The left-out warning, once per change.
#include "render/overflow_report.hpp"

#include <spdlog/spdlog.h>

namespace tvl {

void OverflowReport::frame(std::size_t left_out) {
  if (left_out != 0 && left_out != last_)
    spdlog::warn("Render: {} {} past the frame's {} were not drawn", left_out, what_, limit_);
  last_ = left_out;
}

} // namespace tvl
