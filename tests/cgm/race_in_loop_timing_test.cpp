// A solo race of the older game in the program's own loop, in wall time, with its clock and
// simulation threads running beside the frames that read the race: the accelerator key in attract
// mode and through the track, car and transmission choices, the grid, the car at speed, the race's
// time running out and the race-over wait. The screens themselves are shown, deterministically and
// on the generated data, by the game runner's whole-way test; this rig's own data has none of the
// HUD's pictures, so a picture of it would show every sprite as the black stand-in.
#include "cgm/car_select.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_rig.hpp"
#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "support/cgm_audio_rom_writer.hpp"
#include "support/game_data.hpp"
#include "support/private_display.hpp"
#include "support/temp_dir.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tvl {
namespace {

using namespace std::chrono_literals;

void push_key(GameAction action, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.type = e.type;
  e.key.keysym.sym = test::race_key(action);
  SDL_PushEvent(&e);
}

// The game's state is the simulation thread's and the frame step's: the test reads it between
// them, under the simulation mutex.
std::mutex* game_mutex = nullptr;

// Waits up to `limit` for the condition, polling the game from the side.
bool wait_for(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto done = [&] {
    const std::lock_guard lock(*game_mutex);
    return condition();
  };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(CgmRaceInTheLoop, AKeyboardRaceRunsInWallTimeFromAttractToTheRaceOverWait) {
  const test::PrivateDisplay display(800, 600);
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER |
                     SDL_INIT_EVENTS),
            0)
      << SDL_GetError();
  bool grid = false, racing = false, over = false;
  float speed = 0.0f;
  {
    test::TempDir dir;
    // The whole generated data set: a game missing a file it needs goes back to the shell.
    test::write_game_data(dir / "assets", test::GameDataGames::cgm);
    auto config = std::make_unique<Config>(dir / "tarnvale.toml", true);
    config->display.mode = WindowMode::windowed;
    config->display.width = 800;
    config->display.height = 600;
    config->display.size_set = 1;
    config->set_asset_folder(dir / "assets");
    config->cgm_setup_complete = 1;
    test::bind_race_keys(*config);
    Application app(std::move(config));
    app.input.refresh_device_mappings();
    // With its sound board, so no message box takes the keys.
    test::CgmAudioRomWriter().write_files(app.asset_store);
    active_game = 1;
    game_mutex = &app.simulation_mutex;
    std::thread driver([&] {
      const auto mode_is = [](std::uint16_t mode) { return [mode] { return game::game_mode == mode; }; };
      const auto tap = [](GameAction action) {
        push_key(action, true);
        std::this_thread::sleep_for(100ms);
        push_key(action, false);
      };
      // A loaded machine may miss a tap on a screen not yet ready for it, so each tap repeats
      // until the game shows it was taken.
      const auto tap_until = [&](GameAction action, const std::function<bool()>& taken) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!wait_for(taken, 0s) && std::chrono::steady_clock::now() < deadline) {
          tap(action);
          wait_for(taken, 1s);
        }
        return wait_for(taken, 0s);
      };
      const auto mode_past = [](std::uint16_t mode) { return [mode] { return game::game_mode != mode; }; };
      // The attract sequence moves once the cabinet has its number; the pedal then starts a
      // game, and takes the track, the car and the transmission.
      if (tap_until(GameAction::accelerator, mode_past(cgm::attract)) &&
          wait_for(mode_is(cgm::car_select), 120s) &&
          wait_for([] { return cgm::last_sent_track != -1; }, 120s)) {
        // The track select opens on the track the attract sequence showed last: step to the
        // first, the one track this data set has.
        tap_until(GameAction::steer_left, [] { return game::current_track == 0; });
        tap_until(GameAction::accelerator, mode_past(cgm::car_select));
      }
      if (wait_for(mode_is(cgm::linked_car_select), 120s))
        tap_until(GameAction::accelerator, mode_past(cgm::linked_car_select));
      grid = wait_for(mode_is(cgm::pre_race), 120s);
      if (wait_for(mode_is(cgm::race), 120s)) {
        push_key(GameAction::accelerator, true);
        // A loaded machine draws few frames, so the car gets up to speed in its own time.
        wait_for([&] { return (speed = game::car_sim_records[0].speed) > 30.0f; }, 60s);
        racing = true;
        push_key(GameAction::accelerator, false);
        push_key(GameAction::brake, true);
        {
          // The race's time runs out now.
          const std::lock_guard lock(app.simulation_mutex);
          game::set_countdown(0);
        }
      }
      over = wait_for(mode_is(cgm::race_over_wait), 120s);
      push_key(GameAction::brake, false);
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    });
    app.run();
    driver.join();
    active_game = 0;
  }
  SDL_Quit();
  EXPECT_TRUE(grid) << "the grid";
  EXPECT_TRUE(racing) << "the race";
  EXPECT_GT(speed, 30.0f) << "the car drives at speed";
  EXPECT_TRUE(over) << "the race-over wait after the time ran out";
}

} // namespace
} // namespace tvl
