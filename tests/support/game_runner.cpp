// A game booted with the program's own Application and stepped on a test clock.
#include "support/game_runner.hpp"

#include "support/eventually.hpp"

#include "game/render_state.hpp"

#include "app/application.hpp"
#include "app/frame_loop.hpp"
#include "app/startup.hpp"
#include "app/ui_layer.hpp"
#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "core/thread_check_blind.hpp"
#include "game/game_clock.hpp"
#include "game/render_state.hpp"
#include "input/input_device.hpp"
#include "platform/launch_timeline.hpp"
#include "render/frame_capture.hpp"
#include "render/movie_frame_reader.hpp"
#include "render/vulkan_context.hpp"
#include "support/build_paths.hpp"
#include "support/game_data.hpp"
#include "support/gpu_fixture.hpp"
#include "support/shared_display_focus.hpp"
#include "support/thread_wakeups.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>
#include <stdexcept>
#include <thread>

namespace tvl::test {

namespace {

void push_event(SDL_Event& event) {
  if (SDL_PushEvent(&event) < 0) throw std::runtime_error(std::string("SDL_PushEvent: ") + SDL_GetError());
}

} // namespace

// A wheel with pedals whose state the script sets. The wheel's position is read live by the
// simulation thread; pedals and buttons arrive as events through SDL's queue, which the input
// manager hands to the device during the next frame's event pass, as a real device's do.
class ScriptedInputDevice : public InputDevice {
public:
  explicit ScriptedInputDevice(Config& config)
      : InputDevice(config, "Scripted wheel", scripted_instance_id, InputDeviceType::wheel_and_pedals,
                    device_mode_game) {}
  void open() override {}
  void close(bool) override {}
  void identify() override {}
  void refresh_mapping() override {}
  float read_steering() override { return steering.load(); }

  void post(const TickInput& input) {
    steering.store(input.steering);
    const bool changed = input.accelerator != posted_.accelerator || input.brake != posted_.brake ||
                         input.clutch != posted_.clutch || input.actions != posted_.actions;
    if (!changed && !first_) return;
    first_ = false;
    posted_ = input;
    pending_.push_back(input);
    SDL_Event event{};
    event.type = event_type();
    event.user.data1 = this;
    push_event(event);
  }

  bool handle_event(const SDL_Event& event) override {
    if (event.type != event_type() || event.user.data1 != this || pending_.empty()) return false;
    const TickInput input = pending_.front();
    pending_.pop_front();
    actions_pressed |= input.actions & ~actions_held;
    actions_released |= actions_held & ~input.actions;
    actions_held = input.actions;
    accelerator = input.accelerator;
    brake = input.brake;
    clutch = input.clutch;
    axes_updated = axis_bit_accelerator | axis_bit_brake | axis_bit_clutch | axis_bit_steering;
    return true;
  }

private:
  // Far from the ids SDL gives real devices.
  static constexpr SDL_JoystickID scripted_instance_id = 0x7000'0000;
  static Uint32 event_type() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
  }

  std::deque<TickInput> pending_;
  TickInput posted_;
  bool first_ = true;
};

std::filesystem::path GameRunner::screenshot_folder() {
  return std::filesystem::path(TVL_TEST_ARTIFACT_DIR) / "game-runner";
}

GameRunner::GameRunner(GameRunnerOptions options) : options_(std::move(options)) {
  if (options_.game != 1 && options_.game != 2) throw std::invalid_argument("The runner boots game 1 or 2");
  if (options_.frame_interval_us <= 0) throw std::invalid_argument("The frame interval must be positive");
  // As the program's start-up does, so its window carries the program's class.
  platform::launch_step("SDL");
  set_app_identity();
  if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER |
               SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
  ignore_display_focus_changes();

  if (options_.data_root.empty()) {
    options_.data_root = data_dir_.path();
    const GameDataGames games = options_.both_games  ? GameDataGames::both
                                : options_.game == 1 ? GameDataGames::cgm
                                                     : GameDataGames::neov;
    write_game_data(options_.data_root, games);
    if (has_game(games, GameDataGames::neov)) write_game_save_data(config_dir_.path());
  }
  platform::launch_step("configuration");
  auto config = std::make_unique<Config>(config_dir_ / "tarnvale.toml", true);
  config->set_asset_folder(options_.data_root);
  config->cgm_setup_complete = 1;
  config->neov_setup_complete = 1;
  config->display.mode = WindowMode::windowed;
  config->display.width = options_.width;
  config->display.height = options_.height;
  config->display.size_set = 1;
  if (options_.msaa_samples > 0) config->display.msaa_samples = options_.msaa_samples;
  if (options_.configure) options_.configure(*config);

  active_game = options_.start_in_shell ? 0 : options_.game;
  // What an earlier runner's game left to draw is not this one's, as a new process has none.
  game::reset_render_state();
  app_ = std::make_unique<Application>(std::move(config));
  validation_errors_before_ = validation_error_count();

  platform::launch_step("test runner");
  if (options_.scripted_wheel) {
    device_ = std::make_shared<ScriptedInputDevice>(*app_->config);
    app_->input.devices.push_back(device_);
    app_->input.steering_device = static_cast<std::uint32_t>(app_->input.devices.size() - 1);
  }

  app_->simulation_thread.set_stepped(true);
  if (options_.simulation_tick) {
    app_->simulation_thread.set_tick(
        [tick = options_.simulation_tick](game::Runtime* app, std::uint8_t) { tick(*app); });
  }
  tick_period_us_ = game::SimulationThread::tick_period_us(options_.game);
  next_tick_us_ = tick_period_us_;
  next_frame_us_ = options_.frame_interval_us;
  // Boots the game and starts the simulation thread, which waits for its first step.
  loop_ = std::make_unique<FrameLoop>(*app_);
}

GameRunner::~GameRunner() {
  try {
    app_->end_frame_loop();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "Ending the frame loop failed: " << e.what();
  }
  loop_.reset();
  device_.reset();
  app_.reset();
  active_game = 0;
  SDL_Quit();
}

std::uint64_t GameRunner::validation_errors() const {
  return validation_error_count() - validation_errors_before_;
}

void GameRunner::advance_to(std::int64_t time_us) {
  if (wall_time_) throw std::logic_error("The runner runs in wall time: only wall_frame steps it");
  clock_.advance_us(time_us - now_us_);
  now_us_ = time_us;
  // The clock thread would see the new time within 100 µs of wall time; the step must not
  // depend on when, so the clocks move here, before anything reads them.
  if (!options_.live_clocks) game::advance_clocks();
}

// The upload thread loads in wall time while the test clock stands: every step waits for what it
// works on, so a load is done at the same step in every run however busy the machine is.
void settle_asset_loads(Application& app) {
  // Movie pictures are read ahead on threads of their own in the same way.
  const auto moving = [&app] {
    return std::pair(app.asset_loader.settled_requests(), movie_frames_being_read());
  };
  if (!eventually_while_moving([&app] { return !app.asset_loader.busy() && movie_frames_being_read() == 0; },
                               moving, std::chrono::minutes(2)))
    throw std::runtime_error("The asset loads stopped: none finished in two minutes the program had to run");
}

void GameRunner::settle_asset_loads() { test::settle_asset_loads(*app_); }

void GameRunner::tick(const TickInput* input) {
  {
    // The tick reads the clock and the wheel first: the runner's writes to them would order every
    // frame before the next tick, which the free-running program does not, and ThreadSanitizer
    // would take that for the program's own ordering. Its waits for the upload and movie threads
    // are the runner's too.
    const ThreadCheckBlind blind;
    settle_asset_loads();
    advance_to(next_tick_us_);
    if (input != nullptr && device_) device_->post(*input);
  }
  // The game that runs sets the pace: after a switch the other game's ticks fall at its period.
  const std::uint8_t game = active_game.load();
  if (game != 0) tick_period_us_ = game::SimulationThread::tick_period_us(game);
  next_tick_us_ += tick_period_us_;
  if (game == 0) return;
  // A game whose boot failed has no simulation thread; the next frame takes it back to the shell.
  if (!app_->game_frame_error.empty() && !app_->simulation_thread.failed()) return;
  // A tick has tick_limit of the time the program had to run. One that never ends holds its
  // thread, which nothing could join, and often the simulation mutex every frame waits for: the
  // runner ends the process with its verdict. The watch starts once a step has taken a tenth of a
  // second, as a look at the threads costs more than most ticks.
  std::optional<StallWatch> stuck;
  const bool ran = app_->simulation_thread.step([&] {
    if (!stuck) {
      stuck.emplace(options_.tick_limit);
      return;
    }
    if (stuck->stalled() || stuck->age() >= hard_stop_at())
      end_hung_test("The simulation tick " + std::to_string(ticks_) + " has not ended: " + stuck->describe());
  });
  if (!ran) {
    const std::string error = app_->simulation_thread.failed() ? app_->simulation_thread.take_error() : "";
    throw std::runtime_error("The simulation tick " + std::to_string(ticks_) + " did not run: " +
                             (error.empty() ? "the simulation thread has stopped" : error));
  }
  ++ticks_;
  if (after_tick_) after_tick_(ticks_);
}

void GameRunner::frame(bool draw, const std::string& screenshot_name, std::filesystem::path* written,
                       const std::function<void()>& over) {
  {
    // The runner's own ordering, hidden as in tick().
    const ThreadCheckBlind blind;
    settle_asset_loads();
    advance_to(next_frame_us_);
  }
  next_frame_us_ += options_.frame_interval_us;
  FrameCapture capture(app_->vulkan_context);
  FrameOptions frame_options;
  // A minimised window's frames go the way of a drawn frame, which finds nothing to draw on.
  frame_options.draw = draw || options_.draw_every_frame || window_minimised_;
  // The test clock paces the frames.
  frame_options.idle_wait = false;
  frame_options.capture = screenshot_name.empty() ? nullptr : &capture;
  frame_options.after_game_frame = over;
  const auto step_start = std::chrono::steady_clock::now();
  const std::chrono::nanoseconds cpu_start = thread_cpu_time();
  running_ = loop_->step(frame_options) && running_;
  const auto step_time = std::chrono::steady_clock::now() - step_start;
  const std::chrono::nanoseconds step_cpu = thread_cpu_time() - cpu_start;
  if (step_time > longest_step_) {
    longest_step_ = std::chrono::duration_cast<std::chrono::nanoseconds>(step_time);
    longest_step_frame_ = frames_;
  }
  if (step_cpu > longest_cpu_) {
    longest_cpu_ = step_cpu;
    longest_cpu_frame_ = frames_;
  }
  ++frames_;
  // The clock thread notes the frame's time at its next pass; noted here it is this frame's.
  if (!options_.live_clocks) {
    const ThreadCheckBlind blind;
    game::advance_clocks();
  }
  if (frame_options.capture == nullptr) return;
  // A window system that kept its images past the frame's wait left it undrawn, as in the
  // program: the caller takes the picture from a later frame.
  if (!capture.recorded() && app_->swapchain_manager.images_withheld()) return;
  if (!capture.recorded())
    throw std::runtime_error("The frame for " + screenshot_name + " could not be drawn");
  const std::filesystem::path path = screenshot_folder() / (screenshot_name + ".png");
  write_png(path, capture.width(), capture.height(), capture.rgba());
  if (written != nullptr) *written = path;
}

bool GameRunner::run_until(const std::function<bool()>& done, std::uint64_t limit,
                           const InputScript& script) {
  for (std::uint64_t n = 0; n < limit; n += 25) {
    if (done()) return true;
    run_ticks(25, script);
  }
  return done();
}

bool GameRunner::run_until_loaded(const std::function<bool()>& loading, const std::function<bool()>& done,
                                  std::uint64_t limit) {
  return run_until(
      [&] {
        if (loading()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
      },
      limit);
}

void GameRunner::run_ticks(std::uint64_t count, const InputScript& script) {
  for (std::uint64_t i = 0; i < count; ++i) {
    while (next_frame_us_ < next_tick_us_) frame(false, {}, nullptr);
    if (script) {
      const TickInput input = script(ticks_);
      tick(&input);
    } else {
      const TickInput released;
      tick(&released);
    }
  }
}

std::filesystem::path GameRunner::draw_frame(const std::string& screenshot_name,
                                             const std::function<void()>& over) {
  std::filesystem::path written;
  // On a busy machine the window system may hold its images back past a frame's wait: that frame
  // goes undrawn, and the picture comes from the next one that finds an image, a little later.
  // Given up only once the program had half a minute to run without one.
  std::optional<StallWatch> withheld;
  for (;;) {
    while (next_tick_us_ <= next_frame_us_) tick(nullptr);
    frame(true, screenshot_name, &written, over);
    if (screenshot_name.empty() || !written.empty()) return written;
    if (!withheld) withheld.emplace(std::chrono::seconds(30));
    if (withheld->stalled())
      throw std::runtime_error("The window system gave no image for " + screenshot_name + ": " +
                               withheld->describe());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void GameRunner::release_to_wall_time() {
  if (wall_time_) return;
  settle_asset_loads();
  app_->simulation_thread.request_stop();
  app_->simulation_thread.join();
  app_->simulation_thread.set_stepped(false);
  clock_.follow_wall_time();
  wall_time_ = true;
  if (active_game.load() != 0) app_->simulation_thread.start();
}

bool GameRunner::wall_frame(const TickInput& input) {
  if (!wall_time_) throw std::logic_error("wall_frame runs only after release_to_wall_time");
  if (device_) device_->post(input);
  running_ = loop_->step() && running_;
  ++frames_;
  return running_;
}

void GameRunner::post_key(SDL_Scancode key, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = key;
  event.key.keysym.sym = SDL_GetKeyFromScancode(key);
  event.key.windowID = SDL_GetWindowID(app_->window.sdl_window);
  push_event(event);
}

void GameRunner::restart_game_from_menu(const std::string& name) {
  app_->asset_store.note_missing_file(name);
  // The menu's actions are taken in drawn frames.
  draw_frame();
  if (active_game.load() != 0) throw std::runtime_error("The game did not go back to the main menu");
  // The player dismisses the message that says why: its popup closes as its OK button closes it,
  // and the next drawn frame lets the message go.
  ImGui::ClosePopupToLevel(0, false);
  draw_frame();
  if (!app_->ui->message().empty()) throw std::runtime_error("The message could not be dismissed");
  app_->ui->ui_context().actions->push(UiAction::select_game(options_.game));
  for (int n = 0; n < 3 && active_game.load() != options_.game; ++n) draw_frame();
  if (active_game.load() != options_.game) throw std::runtime_error("The menu did not start the game again");
}

void GameRunner::post_window_event(std::uint8_t sdl_window_event) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = sdl_window_event;
  event.window.windowID = SDL_GetWindowID(app_->window.sdl_window);
  push_event(event);
}

void GameRunner::minimise_window(bool minimised) {
  post_window_event(minimised ? SDL_WINDOWEVENT_MINIMIZED : SDL_WINDOWEVENT_RESTORED);
  window_minimised_ = minimised;
}

void GameRunner::press_key(SDL_Scancode key) { post_key(key, true); }
void GameRunner::release_key(SDL_Scancode key) { post_key(key, false); }

} // namespace tvl::test
