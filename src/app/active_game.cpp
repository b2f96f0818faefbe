// Storage of the running game's id.
#include "app/active_game.hpp"

namespace tvl {
std::uint8_t active_game = 0;
}
