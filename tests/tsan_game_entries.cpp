// The threaded engine tests run without either game: tables whose hooks all do nothing stand in
// for the games' own, as a game that leaves every hook out would.
#include "game/game_entry.hpp"

namespace tvl::cgm {
const game::GameEntry entry_table{};
}
namespace tvl::neov {
const game::GameEntry entry_table{};
}
