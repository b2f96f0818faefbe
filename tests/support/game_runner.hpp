// A game booted on a data folder with the program's own Application (its window on the virtual
// display, the software Vulkan driver, SDL's dummy audio driver) and stepped on a test clock
// instead of wall time: one simulation tick per step on the simulation thread, display frames
// at fixed points of the same clock, scripted controls given to the input manager as a wheel and
// pedals would give them, and screenshots of any drawn frame.
//
// The clock starts at the boot. Ticks fall every tick period of the game (5 ms older, 4 ms
// newer), display frames every frame interval (16 ms by default, so every frame time is a whole
// number of milliseconds); where both fall together the tick runs first. Frames run the game's
// frame step without drawing unless a test asks for a drawn frame, which keeps long runs cheap on
// the software driver. Two runners given the same data, options and script run alike bit for bit.
#pragma once

#include "support/manual_game_clock.hpp"
#include "support/temp_dir.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tvl {
class Application;
class Config;
class FrameLoop;
} // namespace tvl

namespace tvl::game {
class Runtime;
}

namespace tvl::test {

class ScriptedInputDevice;

// One simulation tick's controls.
struct TickInput {
  // -1 full left .. 1 full right; the simulation thread reads it live, as a wheel's axis.
  float steering = 0.0f;
  // 0..1; the input manager merges them, with the actions, at the next display frame.
  float accelerator = 0.0f;
  float brake = 0.0f;
  float clutch = 0.0f;
  // GameAction bits held (input_bit of each action).
  std::uint32_t actions = 0;
};

// The controls of tick n, counted from 0 at the boot.
using InputScript = std::function<TickInput(std::uint64_t tick)>;

struct GameRunnerOptions {
  // 1 the older game, 2 the newer.
  std::uint8_t game = 1;
  // The extracted data folder (the configuration's asset folder). Empty: the runner writes the
  // tests' generated data set of the game into a folder of its own, and the newer game's save
  // files beside its configuration file (the save-data folder).
  std::filesystem::path data_root;
  // The runner's own data folder carries both games' sets (and the newer game's save files), as
  // make_game_data writes them, so the shell can start either game in the same process; the
  // runner then steps whichever game is running, each at its own tick period.
  bool both_games = false;
  int width = 640;
  int height = 480;
  // The display record's MSAA sample count; 0 keeps the configuration's default.
  std::int32_t msaa_samples = 0;
  std::int64_t frame_interval_us = 16000;
  // Boots into the shell's main menu instead of the game, which starts once it is chosen there;
  // until then ticks only move the clock (the shell has no simulation), at the period of the
  // game that ran last (at first this one's).
  bool start_in_shell = false;
  // Draws every display frame instead of only the ones asked for.
  bool draw_every_frame = false;
  // The clock thread and the clocks' live reads (the tick's, the frame's) bring the game clocks up
  // to date, as in the program, instead of the runner at each step: the values read are the same,
  // the frame-time statistics follow the clock thread's passes (the ThreadSanitizer races, which
  // must see the clocks' own locking).
  bool live_clocks = false;
  // Without the scripted wheel and pedals the keyboard (press_key) is the only control, as on a
  // machine with no wheel: the steer keys turn the wheel, the pedal keys press the pedals, and a
  // script's controls are not given (the script still runs each tick, and may press keys).
  bool scripted_wheel = true;
  // Changes the runner's configuration before the program starts with it (a setting a player
  // made earlier).
  std::function<void(Config& config)> configure;
  // What each simulation tick runs instead of the game's own tick (a test's driving loop); it
  // runs on the simulation thread under the simulation mutex.
  std::function<void(game::Runtime& app)> simulation_tick;
  // A tick that has not ended once the program had this long to run, or once the test is nearly
  // out of time (hard_stop_at), ends the process with that verdict: nothing could join its thread.
  std::chrono::milliseconds tick_limit = std::chrono::minutes(1);
};

// Waits until the upload thread has nothing left to load and no movie picture is being read.
// Throws once none of them has moved on in two minutes the program had to run: a hang, however
// busy the machine.
void settle_asset_loads(Application& app);

class GameRunner {
public:
  // Boots the game: when the constructor returns, the game has booted and no tick has run.
  explicit GameRunner(GameRunnerOptions options);
  // Ends the frame loop as the program does, then tears the application down.
  ~GameRunner();
  GameRunner(const GameRunner&) = delete;
  GameRunner& operator=(const GameRunner&) = delete;

  Application& app() { return *app_; }
  FrameLoop& loop() { return *loop_; }
  // The folder of the runner's configuration file, which is also the save-data folder.
  const std::filesystem::path& config_folder() const { return config_dir_.path(); }

  // Runs the clock on until `count` more ticks have run, with the frames that fall before each
  // of them; tick n gets script(n), or released controls without a script.
  void run_ticks(std::uint64_t count, const InputScript& script = {});
  // Runs ticks 25 at a time (with the script) until `done` holds, at most about `limit` ticks;
  // whether it held.
  bool run_until(const std::function<bool()>& done, std::uint64_t limit, const InputScript& script = {});
  // run_until for a race that loads its assets on the upload thread in wall time: while
  // `loading` holds, the test clock waits a little for that thread between steps.
  bool run_until_loaded(const std::function<bool()>& loading, const std::function<bool()>& done,
                        std::uint64_t limit);
  // Runs on to the next display frame (the ticks before it keep the last controls) and draws
  // it. With a name the picture is kept as <test artifacts>/game-runner/<name>.png, whose path
  // is returned. `over`, when given, lists the test's own screen quads over the game's frame.
  std::filesystem::path draw_frame(const std::string& screenshot_name = {},
                                   const std::function<void()>& over = {});
  // Hands the game over to wall time for good, as in the program: the simulation thread ticks on
  // its own at the game's rate, and the clock runs on from where the test clock stood. Then only
  // wall_frame steps the game (a benchmark reaches a scene step by step, then measures it).
  void release_to_wall_time();
  bool wall_time() const { return wall_time_; }
  // One frame of the program's loop in wall time, drawn; `input` holds from now on (the wheel
  // is read live by the ticks). False once the program was asked to end.
  bool wall_frame(const TickInput& input = {});
  // A key pressed or released on the keyboard, through SDL's event queue: the next frame's
  // events reach the keyboard device, whose bindings turn it into actions.
  void press_key(SDL_Scancode key);
  void release_key(SDL_Scancode key);
  // The window minimised (or restored) by the window system, as SDL reports it to the window.
  // While minimised every frame goes the way of a drawn one, finds nothing to draw on, and a
  // screenshot cannot be taken; the simulation ticks on.
  void minimise_window(bool minimised);
  // A window event (SDL_WINDOWEVENT_...) for the runner's window, as the window system sends it.
  void post_window_event(std::uint8_t sdl_window_event);
  // Back to the main menu by the program's own path after a data file the game could not read
  // (`name`), then the runner's game chosen in the menu again: the same process boots it a second
  // time. Returns once the game has booted again; throws when the program did not go that way.
  void restart_game_from_menu(const std::string& name = "TRACKS/TRACK1/worlds.rom");
  // Called on the main thread after every tick, the simulation thread idle between its ticks.
  void set_after_tick(std::function<void(std::uint64_t ticks_run)> after_tick) {
    after_tick_ = std::move(after_tick);
  }

  std::uint64_t ticks() const { return ticks_; }
  std::uint64_t frames() const { return frames_; }
  // The wall time of the longest frame step so far (the program's own frame, not the runner's
  // waits for the upload thread), and which frame it was: what a player sees as a freeze.
  std::chrono::nanoseconds longest_frame_step() const { return longest_step_; }
  std::uint64_t longest_frame_step_index() const { return longest_step_frame_; }
  // The same in the main thread's CPU time, which a loaded machine does not stretch: the frame's
  // own work (not its waits for the GPU, nor the driver's threads).
  std::chrono::nanoseconds longest_frame_cpu() const { return longest_cpu_; }
  std::uint64_t longest_frame_cpu_index() const { return longest_cpu_frame_; }
  // Microseconds of test clock since the boot.
  std::int64_t now_us() const { return now_us_; }
  // Errors the validation layer reported since the runner was built.
  std::uint64_t validation_errors() const;
  // False once the program was asked to end (the quit action, the window closed).
  bool running() const { return running_; }

  // Where screenshots are kept.
  static std::filesystem::path screenshot_folder();

private:
  void settle_asset_loads();
  void tick(const TickInput* input);
  void frame(bool draw, const std::string& screenshot_name, std::filesystem::path* written,
             const std::function<void()>& over = {});
  void advance_to(std::int64_t time_us);
  void post_key(SDL_Scancode key, bool down);

  GameRunnerOptions options_;
  TempDir config_dir_{"game-runner"};
  TempDir data_dir_{"game-runner-data"};
  ManualGameClock clock_;
  std::unique_ptr<Application> app_;
  std::shared_ptr<ScriptedInputDevice> device_;
  std::unique_ptr<FrameLoop> loop_;
  std::function<void(std::uint64_t)> after_tick_;
  std::int64_t tick_period_us_ = 0;
  std::int64_t now_us_ = 0;
  std::int64_t next_tick_us_ = 0;
  std::int64_t next_frame_us_ = 0;
  std::uint64_t ticks_ = 0;
  std::uint64_t frames_ = 0;
  std::chrono::nanoseconds longest_step_{0};
  std::uint64_t longest_step_frame_ = 0;
  std::chrono::nanoseconds longest_cpu_{0};
  std::uint64_t longest_cpu_frame_ = 0;
  std::uint64_t validation_errors_before_ = 0;
  bool running_ = true;
  bool wall_time_ = false;
  bool window_minimised_ = false;
};

} // namespace tvl::test
