// A solo race of the older game in the running program under Xvfb: the accelerator key in attract
// mode and through the track, car and transmission choices, the grid, the car at speed and the
// race-over wait, each kept as a screenshot artifact.
#include "cgm/car_select.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_rig.hpp"
#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "support/build_paths.hpp"
#include "support/cgm_audio_rom_writer.hpp"
#include "support/private_display.hpp"
#include "support/temp_dir.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

// Waits up to `limit` for the condition, polling the game from the side.
bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(CgmRaceScreenshot, GridMidRaceAndRaceOver) {
  const test::PrivateDisplay display(800, 600);
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER |
                     SDL_INIT_EVENTS),
            0)
      << SDL_GetError();
  const std::filesystem::path artifacts = TVL_TEST_ARTIFACT_DIR;
  std::filesystem::create_directories(artifacts);
  const auto shot = [&artifacts](const char* name) {
    const std::filesystem::path path = artifacts / name;
    std::filesystem::remove(path);
    std::system(("import -window root '" + path.string() + "' 2>/dev/null").c_str());
    return std::filesystem::exists(path);
  };
  bool grid = false, racing = false, over = false;
  float speed = 0.0f;
  {
    test::TempDir dir;
    test::write_race_data(dir / "assets");
    auto config = std::make_unique<Config>(dir / "tarnvale.toml", true);
    config->display.mode = WindowMode::windowed;
    config->display.width = 800;
    config->display.height = 600;
    config->display.size_set = 1;
    config->asset_folder = dir / "assets";
    test::bind_race_keys(*config);
    Application app(std::move(config));
    app.input.refresh_device_mappings();
    // With its sound board, so no message box takes the keys.
    test::CgmAudioRomWriter().write_files(app.asset_store);
    active_game = 1;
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
        while (!taken() && std::chrono::steady_clock::now() < deadline) {
          tap(action);
          wait_for(taken, 1s);
        }
        return taken();
      };
      const auto mode_past = [](std::uint16_t mode) { return [mode] { return game::game_mode != mode; }; };
      // The attract sequence moves once the cabinet has its number; the pedal then starts a
      // game, and takes the track, the car and the transmission.
      if (tap_until(GameAction::accelerator, mode_past(cgm::attract)) &&
          wait_for(mode_is(cgm::car_select), 30s) &&
          wait_for([] { return cgm::last_sent_track != -1; }, 30s)) {
        // The track select opens on the track the attract sequence showed last: step to the
        // first, the one track this data set has.
        tap_until(GameAction::steer_left, [] { return game::current_track == 0; });
        tap_until(GameAction::accelerator, mode_past(cgm::car_select));
      }
      if (wait_for(mode_is(cgm::linked_car_select), 30s))
        tap_until(GameAction::accelerator, mode_past(cgm::linked_car_select));
      if (wait_for(mode_is(cgm::pre_race), 60s)) {
        std::this_thread::sleep_for(2s);
        grid = shot("cgm_race_grid.png");
      }
      if (wait_for(mode_is(cgm::race), 60s)) {
        push_key(GameAction::accelerator, true);
        // A loaded machine draws few frames, so the car gets up to speed in its own time.
        wait_for([] { return game::car_sim_records[0].speed > 30.0f; }, 30s);
        speed = game::car_sim_records[0].speed;
        racing = shot("cgm_race_mid_race.png");
        push_key(GameAction::accelerator, false);
        push_key(GameAction::brake, true);
        {
          // The race's time runs out now.
          const std::lock_guard lock(app.simulation_mutex);
          game::set_countdown(0);
        }
      }
      if (wait_for(mode_is(cgm::race_over_wait), 60s)) {
        std::this_thread::sleep_for(500ms);
        over = shot("cgm_race_over.png");
      }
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
  EXPECT_TRUE(grid);
  EXPECT_TRUE(racing);
  EXPECT_GT(speed, 30.0f) << "the car drives at speed";
  EXPECT_TRUE(over);
}

} // namespace
} // namespace tvl
