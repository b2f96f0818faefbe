// The frame loop's run and end, entering and leaving games, the game's frame step, events and
// focus volumes.
#include "app/application.hpp"

#include "app/frame_loop.hpp"
#include "app/frame_rate_log.hpp"
#include "app/ui_layer.hpp"
#include "core/app_globals.hpp"
#include "core/player_notices.hpp"
#include "game/game_clock.hpp"
#include "game/game_entry.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/simulation_thread.hpp"
#include "platform/launch_timeline.hpp"
#include "render/view_state.hpp"

#include <SDL2/SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tvl {

namespace {

bool is_alt_enter(const SDL_Event& event) {
  return event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_RETURN &&
         (event.key.keysym.mod & KMOD_ALT) != 0 && event.key.repeat == 0;
}

} // namespace

void Application::run() {
  FrameLoop loop(*this);
  FrameRateLog frame_rate;
  while (loop.step()) {
    if (!log_frame_rate) continue;
    const std::optional<FrameRateSecond> second = frame_rate.frame_ended(FrameRateLog::Clock::now());
    if (!second) continue;
    const std::uint8_t game = active_game.load();
    // Once a second: the tick writes the mode and the demo flag under the lock.
    const game::SimulationLock lock(simulation_mutex);
    spdlog::info("{}", describe_frame_rate(*second, game, game::game_mode, game::demo_race != 0));
  }
  end_frame_loop();
}

void Application::end_frame_loop() {
  wait_idle_and_flush();
  for (const std::uint8_t game : {game::older_game_id, game::newer_game_id}) game::game_entry(game).leave();
  simulation_thread.request_stop();
  clock_thread.request_stop();
  audio.signal_stop();
  simulation_thread.join();
  clock_thread.join();
  audio.stop_game_threads();
  asset_loader.stop();
}

void Application::return_to_shell_after_failure(std::uint8_t& requested_game) {
  // A data file the game needs that cannot be read: whichever load met it, and however the game
  // went on after it, the game cannot be played without it.
  std::string missing = asset_store.take_missing_file_message();
  if (!missing.empty() && active_game.load() != 0) {
    game_frame_error.clear();
    requested_game = 0;
    ui->show_message("Game Data Missing", std::move(missing));
    return;
  }
  std::string error;
  if (!game_frame_error.empty()) {
    error = std::exchange(game_frame_error, {});
  } else if (simulation_thread.failed()) {
    error = simulation_thread.take_error();
  } else {
    return;
  }
  // The thread has ended on its own; leaving the game joins it and stops the game's sound.
  requested_game = 0;
  ui->show_message("Game Stopped", fmt::format("The game had to stop because of an error:\n\n{}", error));
}

void Application::tell_player_notices() {
  // One message per title, its notices one after another.
  std::vector<PlayerNotice> told;
  for (PlayerNotice& notice : take_player_notices()) {
    const auto same = std::find_if(told.begin(), told.end(),
                                   [&](const PlayerNotice& t) { return t.title == notice.title; });
    if (same == told.end()) {
      told.push_back(std::move(notice));
    } else {
      same->text += "\n\n" + notice.text;
    }
  }
  for (PlayerNotice& notice : told) ui->show_message(std::move(notice.title), std::move(notice.text));
}

void Application::enter_game(std::uint8_t game) {
  // Only what this game's own loads meet stops it.
  asset_store.take_missing_file_message();
  // A boot builds a fresh object tree whose nodes start again at change count 0: the object
  // sets cached for the old tree would pass for theirs, so both frames' pools are reset.
  if (game == 1 || game == 2) descriptor_reset_frames = 2;
  switch (game) {
    case 1:
      platform::launch_step("game sound");
      start_game_sound(1);
      platform::launch_step("game boot");
      if (!run_game_step(1, game::game_entry(1).boot)) break;
      platform::launch_step("simulation thread");
      simulation_thread.start();
      break;
    case 2:
      platform::launch_step("game sound");
      start_game_sound(2);
      platform::launch_step("game boot");
      if (!run_game_step(2, game::game_entry(2).boot)) break;
      platform::launch_step("simulation thread");
      // The sound banks load with the game: one that cannot be read leaves the game silent.
      if (audio.has_game_audio(2) && !audio.game_audio_error(2).empty())
        ui->show_message("No Sound",
                         fmt::format("The game runs without sound:\n\n{}", audio.game_audio_error(2)));
      simulation_thread.start();
      break;
    default:
      // The shell draws no 3D view of its own, but the frame still builds a projection from it:
      // without this the field of view would be 0 and the projection would divide by tan(0).
      reset_view_projection();
      game::frame_counter = 0;
      game::reset_clocks();
      start_game_clock();
      ui->open_window(MainMenu);
      break;
  }
}

void Application::start_game_sound(std::uint8_t game) {
  audio.start_game_audio(game);
  if (!audio.has_game_audio(game))
    ui->show_message("No Sound",
                     fmt::format("The game runs without sound:\n\n{}", audio.game_audio_error(game)));
}

void Application::leave_game(std::uint8_t game) {
  if (game != 0) {
    // What the game asked to load in the background nobody will take now.
    asset_loader.abandon_requests();
    audio.stop_game_audio(game);
    simulation_thread.request_stop();
    simulation_thread.join();
    game::game_entry(game).leave();
    // The shell's menu has the window's clear colour for its background: nothing the game left to
    // draw (its object tree, world quads and overlays) may show under it. A boot sets them anew.
    game::reset_render_state();
  } else {
    ui->close_window(MainMenu);
  }
}

bool Application::run_game_step(std::uint8_t game, void (*step)(game::Runtime& app)) {
  // A boot or frame that cannot go on (a file it needs could not be read) takes the game back to
  // the shell at the next frame, with the reason, instead of ending the program.
  try {
    step(*this);
    return true;
  } catch (const std::exception& e) {
    spdlog::error("Game: game {} had to stop: {}", game, e.what());
    if (game_frame_error.empty()) game_frame_error = e.what();
    return false;
  }
}

void Application::tick_game(std::uint8_t game) {
  switch (game) {
    case 1:
    case 2: {
      // The frame step runs between two ticks (see game/simulation_thread.hpp).
      const game::SimulationLock lock(simulation_mutex);
      run_game_step(game, game::game_entry(game).tick_frame);
      break;
    }
    default: game::count_displayed_frame(); break;
  }
}

void Application::pump_events(bool& running) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    const bool ui_wants = ui->handle_event(event);
    if (is_alt_enter(event)) {
      window.toggle_fullscreen();
      continue;
    }
    if (ui_wants) {
      if (event.type == SDL_KEYDOWN) {
        if (event.key.repeat == 0) input.handle_event(event);
      } else if (event.type == SDL_KEYUP) {
        input.handle_event(event);
      }
      continue;
    }
    if (event.type == SDL_QUIT) {
      running = false;
      continue;
    }
    input.handle_event(event);
  }
}

void Application::update_focus_volume() {
  if (window.focus_changed == 0) return;
  const float g = config->audio.game_volume;
  const float a = config->audio.attract_volume;
  const float b = config->audio.background_volume;
  const bool focused = window.focused != 0;
  if (audio.has_game_audio(1)) {
    long game_level = std::lroundf(g * 120.0f);
    long attract_level = std::lroundf(a * 120.0f);
    if (!focused) {
      const long c = std::lroundf(b * 120.0f);
      game_level = std::min(game_level, c);
      attract_level = std::min(attract_level, c);
    }
    audio.cgm_volume.game_level = static_cast<int>(game_level);
    audio.cgm_volume.attract_level = static_cast<int>(attract_level);
  }
  if (audio.has_game_audio(2)) {
    if (focused) {
      audio.neov_volume.background_active = 0;
    } else {
      audio.neov_volume.background_active = 1;
      audio.neov_volume.background_volume = b;
    }
    audio.request_neov_levels(static_cast<std::uint8_t>(std::lroundf(g * 185.0f)),
                              static_cast<std::uint8_t>(std::lroundf(a * 185.0f)));
  }
  window.focus_changed = 0;
}

} // namespace tvl
