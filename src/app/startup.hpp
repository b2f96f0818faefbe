// The process from its entry point to its exit status: command line, console, logging, the
// named mutex, SDL, the configuration and the Application; and the crash path.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tvl {

class Config;

// Bit 0: keep a console. Bit 1: log the frame rate every second. Bits 8-15: the game to start
// directly (1 past, 2 future, 0 none).
inline constexpr std::uint32_t option_console = 0x1;
inline constexpr std::uint32_t option_frame_log = 0x2;
inline constexpr std::uint32_t option_game_past = 0x100;
inline constexpr std::uint32_t option_game_future = 0x200;

struct MessageBoxRequest {
  std::uint32_t kind = 0; // 1 error, 2 warning, 3 information
  const char* title = "";
  std::string message;
};

// Parses the command line into the option word. Ends the process itself for --help (status 0)
// and for a parse error (status 1, the parser's message on standard error).
std::uint32_t parse_command_line(int argc, char** argv);

// The game a start goes straight into: the one the option word asks for, when a configuration
// file existed before this start and that game's set-up is complete; else 0 (the shell).
std::uint8_t direct_start_game(std::uint32_t options, bool config_existed, const Config& config);

// The application's SDL hints and metadata: its name, and its id as the desktop's window class.
// Before SDL_Init, since SDL2's video reads the window class when it starts.
void set_app_identity();

// The SDL message box flags for a box kind.
std::uint32_t message_box_flags(std::uint32_t kind);

// Shows a modal message box; false when the system could not show it (the reason is logged). A
// box that cannot be shown never ends the program: the caller shows the text another way.
bool show_message_box(const MessageBoxRequest& request);

// The crash path's report: the "Exception: {}" log line (or standard error when the logger does
// not exist yet) and the crash box; returns, so the start-up ends as it always does.
void report_crash(const std::exception& e);

// The whole start-up, main loop and shutdown; returns the exit status.
int run_main(int argc, char** argv);

} // namespace tvl
