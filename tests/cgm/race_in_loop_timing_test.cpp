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
#include "support/eventually.hpp"
#include "support/game_data.hpp"
#include "support/private_display.hpp"
#include "support/temp_dir.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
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

bool holds(const std::function<bool()>& condition) {
  const std::lock_guard lock(*game_mutex);
  return condition();
}

// Waits up to `limit` for the condition, polling the game from the side: a tap's effect.
bool within(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!holds(condition) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return holds(condition);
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
    // A loaded machine takes its time over every step: the race goes on as long as steps finish,
    // and a hang guard ends it once none has in two minutes the program had to run, naming the
    // last that did.
    std::atomic<bool> hung{false};
    test::HangGuard guard("The keyboard race", 2min, [&hung] {
      hung = true;
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    });
    std::thread driver([&] {
      // Tries until `attempt` succeeds, then counts the step as finished; false once the guard
      // has ended the run.
      const auto finish = [&](const char* name, const std::function<bool()>& attempt) {
        while (!hung) {
          if (attempt()) {
            guard.progress(name);
            return true;
          }
          std::this_thread::sleep_for(10ms);
        }
        return false;
      };
      const auto step = [&](const char* name, const std::function<bool()>& condition) {
        return finish(name, [&] { return holds(condition); });
      };
      const auto mode_is = [](std::uint16_t mode) { return [mode] { return game::game_mode == mode; }; };
      const auto tap = [](GameAction action) {
        push_key(action, true);
        std::this_thread::sleep_for(100ms);
        push_key(action, false);
      };
      // A loaded machine may miss a tap on a screen not yet ready for it, so each tap repeats
      // until the game shows it was taken.
      const auto tap_until = [&](const char* name, GameAction action, const std::function<bool()>& taken) {
        return finish(name, [&] {
          if (holds(taken)) return true;
          tap(action);
          return within(taken, 1s);
        });
      };
      const auto mode_past = [](std::uint16_t mode) { return [mode] { return game::game_mode != mode; }; };
      // The attract sequence moves once the cabinet has its number; the pedal then starts a
      // game, and takes the track, the car and the transmission.
      if (tap_until("the pedal left the attract sequence", GameAction::accelerator,
                    mode_past(cgm::attract)) &&
          step("the track select", mode_is(cgm::car_select)) &&
          step("the track select sent its track", [] { return cgm::last_sent_track != -1; })) {
        // The track select opens on the track the attract sequence showed last: step to the
        // first, the one track this data set has.
        tap_until("the first track", GameAction::steer_left, [] { return game::current_track == 0; });
        tap_until("the pedal took the track", GameAction::accelerator, mode_past(cgm::car_select));
      }
      if (step("the car select", mode_is(cgm::linked_car_select)))
        tap_until("the pedal took the car", GameAction::accelerator, mode_past(cgm::linked_car_select));
      grid = step("the grid", mode_is(cgm::pre_race));
      if (step("the race", mode_is(cgm::race))) {
        push_key(GameAction::accelerator, true);
        // A loaded machine draws few frames, so the car gets up to speed in its own time: the
        // speed it gains is progress too.
        float fastest = 0.0f;
        racing = step("the car at speed", [&] {
          speed = game::car_sim_records[0].speed;
          if (speed > fastest) {
            fastest = speed;
            guard.progress();
          }
          return speed > 30.0f;
        });
        push_key(GameAction::accelerator, false);
        push_key(GameAction::brake, true);
        if (racing) {
          // The race's time runs out now.
          const std::lock_guard lock(app.simulation_mutex);
          game::set_countdown(0);
        }
      }
      over = step("the race-over wait", mode_is(cgm::race_over_wait));
      push_key(GameAction::brake, false);
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    });
    app.run();
    driver.join();
    guard.stop();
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
