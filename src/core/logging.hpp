// The program's one asynchronous logger "default", its log files and the start-up banner.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tvl {

inline constexpr const char* log_pattern = "[%H:%M:%S.%e] %^[%L]%$ [t %t] %v";
inline constexpr std::size_t logs_kept = 5;
// After a failed rotation the previous log is continued, but only up to this size: a rotation
// that keeps failing would otherwise let it grow without end. A larger one is started anew.
inline constexpr std::uintmax_t max_continued_log_bytes = 16u << 20;

// Empty unless the last rotation failed; then its reason, until the banner has logged it.
extern std::string log_rotation_error;

// Builds the logger (console sink, plus a file sink in the log folder when file_logging) and
// writes the banner. Called once by main.
void setup_logging(bool file_logging);

// Moves the current log in user_log_folder() to its dated name and keeps at most five logs.
// Returns the path to open, or an empty path when file logging is impossible.
std::filesystem::path rotate_log_files();
// The same in a given folder.
std::filesystem::path rotate_log_files_in(const std::filesystem::path& folder);
// The dated name of a log last written at the given UTC time (whole seconds since the epoch).
std::string rotated_log_name(std::int64_t utc_seconds);

// Lowers the flush level to errors once the main loop runs.
void set_main_loop_flush_level();

// Stops the periodic flusher, drops every logger and releases the logging thread pool.
void shutdown_logging();

void log_startup_banner();
std::string describe_processor();
std::string describe_memory();
std::string describe_operating_system();
float bytes_to_mib(std::uint64_t bytes);

} // namespace tvl
