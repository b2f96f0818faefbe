// Every test of the newer game's parts starts from the game state a new process has, as a boot
// does (the reset list of neov/game_boot.hpp), whatever the tests before it left behind.
#include "neov/game_boot.hpp"
#include "support/clean_game_state.hpp"

namespace tvl::test {
namespace {

const bool clean_game_state_installed = install_clean_game_state(neov::reset_game_state);

} // namespace
} // namespace tvl::test
