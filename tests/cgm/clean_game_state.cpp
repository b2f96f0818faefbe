// Every test of the older game's parts starts from the game state a new process has, as a boot
// does (the reset list of cgm/game_boot.hpp), whatever the tests before it left behind: a test
// run after a whole game's races in the same program sees none of their leftovers.
#include "cgm/game_boot.hpp"
#include "support/clean_game_state.hpp"

namespace tvl::test {
namespace {

const bool clean_game_state_installed = install_clean_game_state(cgm::reset_game_state);

} // namespace
} // namespace tvl::test
