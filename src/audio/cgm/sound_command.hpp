// One command for a sound-board handler, as its command buffer stores it.
#pragma once

#include <array>
#include <cstdint>

namespace tvl::cgm {

struct SoundCommand {
  // The call word when sent, the handler's command code once queued.
  std::uint16_t code = 0;
  std::array<std::uint16_t, 8> args{};
  std::uint8_t arg_count = 0;
};

} // namespace tvl::cgm
