// Round a generated track at a steady pace with the arrow keys, as a player without a wheel
// drives: Up held below the pace, Left or Right while the wheel the road asks for is well off
// centre. Keys go through SDL's queue, so drawn frames see them as the shell's interface does.
#pragma once

#include "game/car_records.hpp"
#include "support/game_runner.hpp"
#include "support/ring_drive.hpp"

#include <functional>

namespace tvl::test {

class ArrowKeyDriver {
public:
  // The ring's radius and turn as steering_round_the_ring takes them; the pace in mph.
  explicit ArrowKeyDriver(GameRunner& runner, float radius = 400.0f, float turn = 1.0f, float pace = 55.0f)
      : ArrowKeyDriver(
            runner,
            [radius, turn](const game::CarSimRecord& car) {
              return steering_round_the_ring(car, radius, turn);
            },
            pace) {}
  // Round a generated ring track; the pace in mph.
  ArrowKeyDriver(GameRunner& runner, const game_data::TrackShape& ring, float pace)
      : ArrowKeyDriver(
            runner, [ring](const game::CarSimRecord& car) { return steering_round_the_ring(car, ring); },
            pace) {}
  // The wheel the road asks for from the car's place; the pace in mph.
  ArrowKeyDriver(GameRunner& runner, std::function<float(const game::CarSimRecord&)> wheel, float pace)
      : runner_(runner), wheel_(std::move(wheel)), pace_(pace) {}
  TickInput operator()(std::uint64_t) {
    const game::CarSimRecord& car = game::car_sim_records[0];
    const float wheel = wheel_(car);
    hold(left_, SDL_SCANCODE_LEFT, wheel < -0.2f);
    hold(right_, SDL_SCANCODE_RIGHT, wheel > 0.2f);
    hold(up_, SDL_SCANCODE_UP, car.speedometer < pace_);
    return {};
  }
  // The race is over: the player lets go (a pedal held into the attract mode starts a game).
  void release_all() {
    hold(left_, SDL_SCANCODE_LEFT, false);
    hold(right_, SDL_SCANCODE_RIGHT, false);
    hold(up_, SDL_SCANCODE_UP, false);
  }

private:
  void hold(bool& held, SDL_Scancode key, bool down) {
    if (held == down) return;
    held = down;
    if (down) {
      runner_.press_key(key);
    } else {
      runner_.release_key(key);
    }
  }
  GameRunner& runner_;
  std::function<float(const game::CarSimRecord&)> wheel_;
  float pace_;
  bool left_ = false, right_ = false, up_ = false;
};

} // namespace tvl::test
