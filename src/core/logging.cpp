// Logger set-up, log rotation and the start-up banner.
#include "core/logging.hpp"

#include "core/user_folders.hpp"
#include "core/version.hpp"
#include "platform/system_info.hpp"

#include <boost/algorithm/string/trim.hpp>
#include <chrono>
#include <ctime>
#include <map>
#include <spdlog/async.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace tvl {

// Sets up one asynchronous logger writing to the console and, if asked, to a file, after moving
// the previous log to a dated name. Rotation runs before the logger exists, so it cannot log its
// own failure; it leaves the reason in this string instead. Set-up reads the string to choose
// between continuing and emptying the old file, and the banner then reports and clears it. The
// banner must therefore come after the default logger is installed.
std::string log_rotation_error;

namespace {

constexpr const char* log_stem = "tarnvale";
constexpr const char* log_extension = ".log";

bool is_missing(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

std::string trimmed(std::string s) {
  boost::algorithm::trim(s);
  return s;
}

} // namespace

// Uses UTC, so the name does not depend on the local time zone: 0 gives
// tarnvale-19700101-000000.log.
std::string rotated_log_name(std::int64_t utc_seconds) {
  std::time_t t = static_cast<std::time_t>(utc_seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return std::string(log_stem) + "-" + stamp + log_extension;
}

fs::path rotate_log_files_in(const fs::path& folder) {
  std::error_code ec;
  auto status = fs::status(folder, ec);
  if (ec && !is_missing(ec)) throw fs::filesystem_error("status", folder, ec);
  // An empty path tells setup_logging to go without a file sink.
  if (ec || !fs::is_directory(status)) return {};

  fs::path path = folder / log_stem;
  path.replace_extension(log_extension);
  bool exists = fs::exists(path, ec);
  if (ec && !is_missing(ec)) throw fs::filesystem_error("exists", path, ec);
  // With no previous log there is nothing to rename, and old dated logs are not pruned on this
  // run.
  if (!exists) return path;

  try {
    // Oldest first; equal times keep the order met.
    std::multimap<fs::file_time_type, fs::path> logs;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      std::string name = entry.path().filename().string();
      // The current log matches this test as well, so it counts towards the total below.
      if (name.starts_with(log_stem) && name.ends_with(log_extension))
        logs.emplace(entry.last_write_time(), entry.path());
    }
    if (logs.size() >= logs_kept) {
      // With seven logs the two oldest go, leaving five including the one about to be renamed.
      std::size_t remove_count = logs.size() - logs_kept;
      for (auto it = logs.begin(); remove_count > 0; ++it, --remove_count) fs::remove(it->second);
    }
    // The dated name comes from the last write, so it tells when the old log ended, not when it
    // was rotated.
    auto written = fs::last_write_time(path);
    auto system = std::chrono::file_clock::to_sys(written);
    auto seconds = std::chrono::floor<std::chrono::seconds>(system).time_since_epoch().count();
    fs::rename(path, folder / rotated_log_name(seconds));
  } catch (const std::exception& e) {
    // A failure here does not stop start-up: the path is still returned, and the stored reason
    // makes the caller treat the file as an unrotated log.
    log_rotation_error = e.what();
  }
  return path;
}

fs::path rotate_log_files() { return rotate_log_files_in(user_log_folder()); }

void setup_logging(bool file_logging) {
  // Must precede the logger, which is handed this pool. The queue holds 8192 messages, and a
  // single worker thread writes them in order.
  spdlog::init_thread_pool(8192, 1);
  std::vector<spdlog::sink_ptr> sinks;
  auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
  console->set_level(spdlog::level::trace);
  sinks.push_back(console);
  if (file_logging) {
    log_rotation_error.clear();
    fs::path path = rotate_log_files();
    if (!path.empty()) {
      // After a failed rotation the old log is still there: continue it rather than empty it,
      // unless it has grown past the cap.
      std::error_code ec;
      // After a successful rotation the file is gone, so this sets ec and too_large stays false.
      const std::uintmax_t previous = fs::file_size(path, ec);
      const bool too_large = !ec && previous > max_continued_log_bytes;
      if (!log_rotation_error.empty() && too_large) {
        log_rotation_error += fmt::format(" (the previous log of {:d} bytes was started anew)", previous);
      }
      // A 20 MiB log left by a failed rotation is emptied, while a 3 MiB one is appended to.
      bool truncate = log_rotation_error.empty() || too_large;
      auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), truncate);
      file->set_level(spdlog::level::trace);
      sinks.push_back(file);
    }
  }
  auto logger =
      std::make_shared<spdlog::async_logger>("default", sinks.begin(), sinks.end(), spdlog::thread_pool(),
                                             spdlog::async_overflow_policy::overrun_oldest);
  logger->set_level(spdlog::level::trace);
  // Set once the sinks are attached, because the logger passes the formatter on to the sinks it
  // holds.
  logger->set_formatter(
      std::make_unique<spdlog::pattern_formatter>(log_pattern, spdlog::pattern_time_type::local));
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::trace);
  spdlog::flush_on(spdlog::level::info);
  log_startup_banner();
  spdlog::flush_every(std::chrono::seconds(5));
  if (!file_logging) spdlog::warn("File-based logging is disabled.");
}

// Call after setup_logging, which sets the level to info. From then on, messages below error wait
// for the five-second periodic flush.
void set_main_loop_flush_level() { spdlog::flush_on(spdlog::level::err); }

void shutdown_logging() { spdlog::shutdown(); }

void log_startup_banner() {
  if (!log_rotation_error.empty()) {
    spdlog::error("Failed to rotate logs. Logging will continue from existing file. Reason for failure: {}",
                  log_rotation_error);
    // Cleared once reported, so a second banner does not repeat the failure.
    log_rotation_error.clear();
  }
  spdlog::info("Tarnvale {}", version_text);
  spdlog::info("Diagnostic information:");
  std::string processor = describe_processor();
  spdlog::info("{}", processor);
  std::string memory = describe_memory();
  spdlog::info("{}", memory);
  std::string os = describe_operating_system();
  spdlog::info("{}", os);
}

float bytes_to_mib(std::uint64_t bytes) {
  // Scales in double and narrows last, so large byte counts are rounded to float only once;
  // 1572864 bytes give 1.5.
  return static_cast<float>(static_cast<double>(bytes) * (1.0 / 1048576.0));
}

std::string describe_processor() {
  auto cpu = platform::query_processor();
  return fmt::format(
      "  Processor - {} (CPUID Vendor: {}, Sockets: {:d}, Physical CPUs: {:d}, Logical CPUs: {:d})",
      trimmed(cpu.model_name), trimmed(cpu.vendor), cpu.sockets, cpu.physical_cores, cpu.logical_processors);
}

std::string describe_memory() {
  auto mem = platform::query_memory();
  float available = bytes_to_mib(mem.available_bytes);
  float total = bytes_to_mib(mem.total_bytes);
  // Capping available at total keeps the unsigned subtraction from wrapping round to a huge value;
  // used is then 0.
  float used = bytes_to_mib(mem.total_bytes - std::min(mem.total_bytes, mem.available_bytes));
  // A total of zero gives 0 percent instead of dividing by zero.
  float percent = total > 0.0f ? used / total * 100.0f : 0.0f;
  return fmt::format("  Memory - Available: {:.1f} MB, Total: {:.1f} MB, Percent Used: {:.2f}%", available,
                     total, percent);
}

std::string describe_operating_system() {
  auto os = platform::query_operating_system();
  return fmt::format("  Operating System - {} ({} v{:d}.{:d}.{:d}.{:d})", trimmed(os.name),
                     trimmed(os.full_name), os.major, os.minor, os.patch, os.build);
}

} // namespace tvl
