// The older game's race started through the car select's screens.
#include "support/older_game_race.hpp"

#include "cgm/car_select.hpp"
#include "cgm/game_mode_machine.hpp"
#include "core/game_action.hpp"
#include "game/race_state.hpp"
#include "support/game_runner.hpp"

namespace tvl::test {

namespace {

// A button or pedal held for a few ticks, then let go.
void press(GameRunner& runner, const TickInput& held) {
  runner.run_ticks(12, [held](std::uint64_t) { return held; });
  runner.run_ticks(12);
}

auto mode_is(std::uint16_t mode) {
  return [mode] { return game::game_mode == mode; };
}

} // namespace

const char* reach_older_race(GameRunner& runner) {
  runner.run_ticks(400);
  press(runner, {.actions = action_bit(GameAction::abort)});
  if (!runner.run_until([] { return game::game_mode == cgm::car_select && cgm::last_sent_track != -1; },
                        3000))
    return "the track choice";
  runner.run_ticks(200);
  press(runner, {.accelerator = 1.0f});
  if (!runner.run_until(mode_is(cgm::linked_car_select), 2000)) return "the car choice";
  runner.run_ticks(200);
  press(runner, {.accelerator = 1.0f});
  runner.run_ticks(100);
  press(runner, {.accelerator = 1.0f});
  if (!runner.run_until(mode_is(cgm::race), 5000)) return "the race";
  return nullptr;
}

} // namespace tvl::test
