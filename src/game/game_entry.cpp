// The choice of a game's entry table by game id.
#include "game/game_entry.hpp"

namespace tvl::game {

const GameEntry& game_entry(std::uint8_t game) {
  return game == newer_game_id ? neov::entry_table : cgm::entry_table;
}

} // namespace tvl::game
