// The application object: the engine parts the games stand on (game/runtime.hpp) and, on top of
// them, the shell's UI layer, all torn down in reverse; it runs the frame loop.
#pragma once

#include "game/runtime.hpp"
#include "ui/font_atlas_start.hpp"

#include <vulkan/vulkan.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace tvl {

class UiLayer;
class DescriptorSetLayout;
class OverlayImageRenderer;
class QuadRenderer;
class WorldQuadRenderer;
class ObjectRenderer;

// The interface's fonts are begun first of all (a base, so before the engine parts), and built
// beside them by the time the UI layer is made.
class Application : private ui::FontAtlasStart, public game::Runtime {
public:
  // Takes the configuration over from main; the caller's pointer is null afterwards.
  explicit Application(std::unique_ptr<Config>&& config);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Steps a FrameLoop until the program is to end, then end_frame_loop.
  void run();
  // After the last frame: the device idle and flushed, the game, clock and sound threads stopped
  // and joined, background loading ended.
  void end_frame_loop();
  void enter_game(std::uint8_t game);
  void leave_game(std::uint8_t game);
  // Starts the game's sound; when it cannot start the game runs on silent and a "No Sound"
  // message says why.
  void start_game_sound(std::uint8_t game);
  void tick_game(std::uint8_t game);
  // Runs a boot or frame step of the game; one that throws is logged, kept in game_frame_error
  // for the shell's message, and gives false.
  bool run_game_step(std::uint8_t game, void (*step)(game::Runtime& app));
  void pump_events(bool& running);
  void update_focus_volume();
  // When the simulation thread or the game's frame failed, or a data file the game needs could
  // not be read: the shell requested, and a message saying why.
  void return_to_shell_after_failure(std::uint8_t& requested_game);
  // What the games told the player while going on (files found damaged), one message per title.
  void tell_player_notices();
  // run logs the frame rate of each second (the --frame-log option).
  bool log_frame_rate = false;
  // Why the game's last frame failed; main thread, empty while it runs.
  std::string game_frame_error;

  game::BuildStep step_ui{"UI layer"};
  std::unique_ptr<UiLayer> ui;
};

} // namespace tvl
