// The simulation thread's tick of the running game, apart from the thread itself so that the
// thread stands (and is tested) without the games.
#include "game/simulation_thread.hpp"

#include "game/game_entry.hpp"

namespace tvl::game {

namespace {

void tick_active_game(Runtime* owner, std::uint8_t game) { game_entry(game).simulation_tick(*owner); }

} // namespace

SimulationThread::SimulationThread(Runtime& owner, std::mutex& mutex)
    : SimulationThread(&owner, mutex, tick_active_game) {}

} // namespace tvl::game
