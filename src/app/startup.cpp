// Start-up and shutdown of the process.
#include "app/startup.hpp"

#include "core/app_globals.hpp"
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "core/config.hpp"
#include "core/user_folders.hpp"
#include "core/logging.hpp"
#include "core/version.hpp"
#include "platform/app_metadata.hpp"
#include "platform/console.hpp"
#include "platform/launch_timeline.hpp"
#include "platform/named_mutex.hpp"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <cxxopts.hpp>
#include <fmt/format.h>
#include <iostream>
#include <spdlog/spdlog.h>

namespace tvl {
namespace {

constexpr const char* crash_title = "Tarnvale Crash";
constexpr const char* mutex_name = "Tarnvale-Game";
constexpr std::string_view second_instance_text =
    "Tarnvale is already running.\n\nThis copy will not save its settings or any save data, so that it "
    "cannot overwrite what the running copy saves. Close both and start Tarnvale once to keep changes.";

// SDL_INIT_AUDIO | VIDEO | JOYSTICK | HAPTIC | GAMECONTROLLER | EVENTS.
constexpr Uint32 sdl_subsystems = SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC |
                                  SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;

} // namespace

void set_app_identity() {
  platform::set_app_hint(platform::app_id_hint, app_identifier);
  platform::set_app_hint(platform::app_name_hint, product_name);
  platform::set_app_metadata_property(platform::app_metadata_name, product_name);
  platform::set_app_metadata_property(platform::app_metadata_version, version_text);
  platform::set_app_metadata_property(platform::app_metadata_identifier, app_identifier);
  platform::set_app_metadata_property(platform::app_metadata_creator, app_creator);
  platform::set_app_metadata_property(platform::app_metadata_copyright, app_creator);
  platform::set_app_metadata_property(platform::app_metadata_url, app_url);
  platform::set_app_metadata_property(platform::app_metadata_type, "game");
}

namespace {

// The configuration, the direct start and the Application. A notice that no system dialog could
// show is shown in the program's own window.
int run_application(std::uint32_t options, bool found_locally, const std::string& notice) {
  const std::filesystem::path path = config_file_path();
  // Creating the configuration may write a fresh file, so whether one existed is asked first.
  const bool existed = path_exists(path);
  platform::launch_step("configuration");
  auto config = std::make_unique<Config>(config_file_path(), found_locally);
  active_game = direct_start_game(options, existed, *config);

  Application app(std::move(config));
  app.log_frame_rate = (options & option_frame_log) != 0;
  if (!notice.empty()) app.ui->show_message(product_name, notice);
  app.run();
  return 0;
}

} // namespace

std::uint32_t parse_command_line(int argc, char** argv) {
  if (argc < 2) return 0;
  cxxopts::Options options("tarnvale", fmt::format("{} {}\n", product_name, version_and_build));
  options.allow_unrecognised_options();
  options.add_options()("cgm", "Start directly into the driving game of the past...")(
      "Neov", "Start directly into the driving game of the future...")(
      "C,console", "Keep console window after starting")("h,help", "Show supported command line arguments");
  options.add_options()("frame-log", "Log the frame rate every second");
  std::uint32_t word = 0;
  try {
    auto result = options.parse(argc, argv);
    if (result.count("help") > 0) {
      platform::attach_console();
      std::cout << options.help() << std::endl;
      std::exit(0);
    }
    if (result.count("console") > 0) word |= option_console;
    if (result.count("frame-log") > 0) word |= option_frame_log;
    bool past = result.count("cgm") > 0;
    bool future = result.count("Neov") > 0;
    if (past && !future)
      word |= option_game_past;
    else if (future && !past)
      word |= option_game_future;
  } catch (const cxxopts::exceptions::exception& e) {
    std::cerr << e.what() << std::endl;
    std::exit(1);
  }
  return word;
}

std::uint8_t direct_start_game(std::uint32_t options, bool config_existed, const Config& config) {
  // A configuration made by this very start has no game set up, whatever it says.
  if (!config_existed) return 0;
  // Without its data folder no game can start: the shell shows the games as needing their data.
  if (config.asset_folder_missing()) return 0;
  const std::uint32_t requested = (options >> 8) & 0xFF;
  if (requested == 1 && config.cgm_setup_complete) return 1;
  if (requested == 2 && config.neov_setup_complete) return 2;
  return 0;
}

std::uint32_t message_box_flags(std::uint32_t kind) {
  switch (kind) {
    case 1: return SDL_MESSAGEBOX_ERROR;
    case 2: return SDL_MESSAGEBOX_WARNING;
    case 3: return SDL_MESSAGEBOX_INFORMATION;
    default: return 0;
  }
}

bool show_message_box(const MessageBoxRequest& request) {
  if (SDL_ShowSimpleMessageBox(message_box_flags(request.kind), request.title, request.message.c_str(),
                               nullptr) == 0)
    return true;
  if (auto logger = spdlog::get("default")) {
    logger->error("SDL: Failed to show dialog: {}", SDL_GetError());
    logger->flush();
  } else {
    std::cerr << fmt::format("SDL: Failed to show dialog: {}", SDL_GetError()) << std::endl;
  }
  return false;
}

void report_crash(const std::exception& e) {
  if (auto logger = spdlog::get("default")) {
    logger->error("Exception: {}", e.what());
    logger->flush();
  } else {
    std::cerr << "Exception: " << e.what() << std::endl;
  }
  show_message_box(
      {1, crash_title,
       fmt::format("An error has occurred and the program must end.\n\nException: {}", e.what())});
}

int run_main(int argc, char** argv) {
  platform::begin_launch();
  platform::launch_step("command line");
  std::uint32_t options = parse_command_line(argc, argv);
  if (options & option_console)
    platform::attach_console();
  else
    platform::hide_console_window();

  int status = 0;
  try {
    // Without a local configuration file the log goes to the per-user log folder.
    platform::launch_step("logging");
    bool found_locally = has_local_config();
    setup_logging(!found_locally);
    if (!found_locally && platform::create_process_mutex(mutex_name)) {
      save_data_read_only = true;
      spdlog::warn("Another instance of Tarnvale is running: this one saves neither settings nor save data");
    }
    platform::launch_step("SDL");
    set_app_identity();
    if (SDL_Init(sdl_subsystems) != 0) {
      spdlog::error("SDL: Failed to initialize SDL. Error: {}", SDL_GetError());
      SDL_Quit();
      shutdown_logging();
      return 1;
    }
    std::string notice;
    if (save_data_read_only && !show_message_box({2, product_name, std::string(second_instance_text)}))
      notice = second_instance_text;
    status = run_application(options, found_locally, notice);
  } catch (const std::exception& e) {
    report_crash(e);
    status = 1;
  }
  SDL_Quit();
  shutdown_logging();
  return status;
}

} // namespace tvl
