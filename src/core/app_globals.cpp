// Definitions of the application core's program-wide state.
#include "core/app_globals.hpp"

namespace tvl {

std::atomic<std::uint8_t> active_game{0};
std::atomic<bool> save_data_read_only{false};

} // namespace tvl
