// An older-game race on a real application and a small generated track: the track's files and
// asset groups written by the project's writers, the game booted, and frames and 5 ms simulation
// ticks run on a test clock with keyboard input, as the shell's loop and simulation thread do.
#pragma once

#include "app/application.hpp"
#include "core/game_action.hpp"
#include "support/manual_game_clock.hpp"
#include "support/temp_dir.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace tvl {
class Config;
}

namespace tvl::test {

// Writes the first track (a flat road 2000 ft square with two sections along world x from the
// origin, empty computer-car paths, a world of one object), the HUD and REFLECT groups and the
// red body of car 1 with its 29 parts below root / "unknown", also as every other car and paint.
void write_race_data(const std::filesystem::path& root);

// The key the rigs bind to a game action.
std::int32_t race_key(GameAction action);
// Binds the keys of the driving, view and button actions in the configuration.
void bind_race_keys(Config& config);

// Makes race entries 1 to count computer cars behind the player: copies of the player's entry,
// run by this cabinet, entry i with car model i on grid place i.
void add_computer_cars_behind_player(std::uint8_t count);

class RaceRig {
public:
  RaceRig();
  ~RaceRig();
  RaceRig(const RaceRig&) = delete;
  RaceRig& operator=(const RaceRig&) = delete;

  // SDL for the whole test binary's suites that use a rig.
  static void init_sdl();

  void boot();
  // One displayed frame: input frame, the game's frame step.
  void frame();
  // One 5 ms simulation tick under the simulation mutex.
  void tick();
  // Runs ms of game time: a tick every 5 ms and a frame every 20 ms.
  void run_ms(std::int32_t ms);
  // Starts the race of the race entries as the car select does and runs it, a frame at a time,
  // until it stands on its grid (see support/cgm_race_start.hpp); whether it does.
  bool start_race();
  // Holds or releases the key bound to the action; takes effect at the next frame.
  void key(GameAction action, bool down);
  // Presses and releases a button within the next frame.
  void press(GameAction action);

  Application& app() { return *app_; }
  const std::filesystem::path& data_root() const { return data_root_; }

private:
  TempDir dir_;
  std::filesystem::path data_root_;
  std::unique_ptr<Application> app_;
  ManualGameClock clock_;
  std::int32_t since_frame_ms_ = 0;
};

} // namespace tvl::test
