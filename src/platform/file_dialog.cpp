// Open-file dialogs: the XDG desktop portal over D-Bus, zenity, kdialog, each run on a thread
// of the dialog; programs are started with an argument vector, never through a shell.
#include "platform/file_dialog.hpp"

#include "platform/thread_name.hpp"

#include <SDL2/SDL_syswm.h>
#include <dbus/dbus.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tvl::platform {

namespace {

constexpr const char* dialog_title = "Tarnvale Setup";

std::mutex chooser_mutex;
// Any thread may open a dialog; chooser_mutex guards the override.
std::shared_ptr<FileChooser> chooser_override;

// How long a helper program asked to end may take before it is killed, and how long the owner of
// a dialog waits for the dialog's thread before leaving it to end on its own.
constexpr auto kill_grace = std::chrono::seconds(2);
constexpr auto join_grace = std::chrono::seconds(3);

// Set by the owner of a dialog to end it; read by the dialog's thread.
struct DialogControl {
  std::atomic<bool> cancelled{false};
  // The running helper program, leader of its own process group; pid_mutex keeps a kill from
  // reaching a reaped (reusable) pid.
  std::mutex pid_mutex;
  pid_t child = 0;
  // The dialog's thread has finished (guarded by done_mutex).
  std::mutex done_mutex;
  std::condition_variable done_changed;
  bool done = false;

  void cancel() {
    cancelled = true;
    signal_child(SIGTERM);
  }
  // The helper and whatever it started.
  void signal_child(int signal) {
    std::lock_guard lock(pid_mutex);
    if (child > 0) ::kill(-child, signal);
  }
  void finish() {
    std::lock_guard lock(done_mutex);
    done = true;
    done_changed.notify_all();
  }
  bool wait_done(std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(done_mutex);
    return done_changed.wait_for(lock, limit, [this] { return done; });
  }
};

std::string x11_parent_handle(SDL_Window* window) {
  if (window == nullptr) return {};
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return {};
  return fmt::format("x11:{:x}", static_cast<unsigned long>(info.info.x11.window));
}

// --- XDG desktop portal ------------------------------------------------------------------

struct DbusConnection {
  DBusConnection* connection = nullptr;
  ~DbusConnection() {
    if (connection != nullptr) {
      dbus_connection_close(connection);
      dbus_connection_unref(connection);
    }
  }
};

struct DbusMessage {
  DBusMessage* message = nullptr;
  ~DbusMessage() {
    if (message != nullptr) dbus_message_unref(message);
  }
};

struct DbusError {
  DBusError error;
  DbusError() { dbus_error_init(&error); }
  ~DbusError() { dbus_error_free(&error); }
};

void append_string_variant(DBusMessageIter* dict, const char* key, const char* value) {
  DBusMessageIter entry, variant;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
  dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}

void append_bool_variant(DBusMessageIter* dict, const char* key, bool value) {
  DBusMessageIter entry, variant;
  dbus_bool_t b = value ? TRUE : FALSE;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "b", &variant);
  dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &b);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}

void append_filters(DBusMessageIter* dict, std::span<const DialogFileFilter> filters) {
  const char* key = "filters";
  DBusMessageIter entry, variant, list;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a(sa(us))", &variant);
  dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(sa(us))", &list);
  for (const DialogFileFilter& filter : filters) {
    DBusMessageIter item, globs;
    dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &item);
    dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, &filter.name);
    dbus_message_iter_open_container(&item, DBUS_TYPE_ARRAY, "(us)", &globs);
    for (const std::string& glob : filter_globs(filter)) {
      DBusMessageIter pair;
      const dbus_uint32_t kind = 0; // a glob pattern
      const char* text = glob.c_str();
      dbus_message_iter_open_container(&globs, DBUS_TYPE_STRUCT, nullptr, &pair);
      dbus_message_iter_append_basic(&pair, DBUS_TYPE_UINT32, &kind);
      dbus_message_iter_append_basic(&pair, DBUS_TYPE_STRING, &text);
      dbus_message_iter_close_container(&globs, &pair);
    }
    dbus_message_iter_close_container(&item, &globs);
    dbus_message_iter_close_container(&list, &item);
  }
  dbus_message_iter_close_container(&variant, &list);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}

// The "uris" of a Response's results.
std::vector<std::string> response_paths(DBusMessageIter* results) {
  std::vector<std::string> paths;
  if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return paths;
  DBusMessageIter dict;
  dbus_message_iter_recurse(results, &dict);
  while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&dict, &entry);
    const char* key = nullptr;
    if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) dbus_message_iter_get_basic(&entry, &key);
    if (key != nullptr && std::strcmp(key, "uris") == 0 && dbus_message_iter_next(&entry) &&
        dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
      DBusMessageIter variant, uris;
      dbus_message_iter_recurse(&entry, &variant);
      if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_ARRAY) {
        dbus_message_iter_recurse(&variant, &uris);
        while (dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING) {
          const char* uri = nullptr;
          dbus_message_iter_get_basic(&uris, &uri);
          std::string path = path_from_file_uri(uri != nullptr ? uri : "");
          if (!path.empty()) paths.push_back(std::move(path));
          dbus_message_iter_next(&uris);
        }
      }
    }
    dbus_message_iter_next(&dict);
  }
  return paths;
}

// Nothing when no portal answers on this desktop, so the next chooser is tried.
std::optional<FileDialogResult> portal_dialog(const std::string& parent,
                                              std::span<const DialogFileFilter> filters, bool allow_many,
                                              DialogControl& control) {
  // Only a running session bus: libdbus would otherwise try to launch one for us.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return std::nullopt;
  static std::once_flag threads_once;
  std::call_once(threads_once, [] { dbus_threads_init_default(); });
  static std::atomic<unsigned> token_counter{0};

  DbusError error;
  DbusConnection bus;
  bus.connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error.error);
  if (bus.connection == nullptr) return std::nullopt;
  dbus_connection_set_exit_on_disconnect(bus.connection, FALSE);
  constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
  constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
  if (!dbus_bus_name_has_owner(bus.connection, portal_name, &error.error)) {
    dbus_error_free(&error.error);
    dbus_uint32_t started = 0;
    if (!dbus_bus_start_service_by_name(bus.connection, portal_name, 0, &started, &error.error))
      return std::nullopt;
  }

  // The request's object path is known before the call, so its answer cannot be missed.
  std::string sender = dbus_bus_get_unique_name(bus.connection);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  const std::string token = fmt::format("tarnvale{}_{}", ::getpid(), token_counter++);
  const std::string request_path = fmt::format("{}/request/{}/{}", portal_path, sender, token);
  const std::string rule = fmt::format(
      "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='{}'", request_path);
  dbus_bus_add_match(bus.connection, rule.c_str(), &error.error);
  if (dbus_error_is_set(&error.error)) return std::nullopt;

  DbusMessage call;
  call.message = dbus_message_new_method_call(portal_name, portal_path, "org.freedesktop.portal.FileChooser",
                                              "OpenFile");
  if (call.message == nullptr) return std::nullopt;
  DBusMessageIter args, options;
  dbus_message_iter_init_append(call.message, &args);
  const char* parent_text = parent.c_str();
  const char* title = dialog_title;
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent_text);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
  append_string_variant(&options, "handle_token", token.c_str());
  append_bool_variant(&options, "multiple", allow_many);
  append_bool_variant(&options, "modal", true);
  if (!filters.empty()) append_filters(&options, filters);
  dbus_message_iter_close_container(&args, &options);

  DbusMessage reply;
  reply.message =
      dbus_connection_send_with_reply_and_block(bus.connection, call.message, 10000, &error.error);
  if (reply.message == nullptr) {
    spdlog::warn("Setup: The desktop portal's file chooser failed: {}",
                 error.error.message != nullptr ? error.error.message : "no answer");
    return std::nullopt;
  }

  while (!control.cancelled) {
    if (!dbus_connection_read_write(bus.connection, 100))
      return FileDialogResult{FileDialogResult::Kind::Failed, {}, "The desktop portal went away."};
    while (DBusMessage* popped = dbus_connection_pop_message(bus.connection)) {
      const DbusMessage message{popped};
      if (!dbus_message_is_signal(message.message, "org.freedesktop.portal.Request", "Response") ||
          request_path != dbus_message_get_path(message.message))
        continue;
      DBusMessageIter it;
      dbus_uint32_t response = 2;
      if (dbus_message_iter_init(message.message, &it) &&
          dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
        dbus_message_iter_get_basic(&it, &response);
        dbus_message_iter_next(&it);
      }
      FileDialogResult result;
      if (response == 0) result.paths = response_paths(&it);
      if (response == 2) {
        result.kind = FileDialogResult::Kind::Failed;
        result.error = "The file chooser ended unexpectedly.";
      }
      return result;
    }
  }
  // Closed by its owner: take the portal's dialog down too.
  DbusMessage close;
  close.message = dbus_message_new_method_call(portal_name, request_path.c_str(),
                                               "org.freedesktop.portal.Request", "Close");
  if (close.message != nullptr) {
    dbus_connection_send(bus.connection, close.message, nullptr);
    dbus_connection_flush(bus.connection);
  }
  return FileDialogResult{};
}

// --- zenity and kdialog ------------------------------------------------------------------

// What a chooser program printed, split into paths. A single choice is the whole output but for
// its last line end, so a newline inside a file name survives; several are split at the
// separator given to the program.
std::vector<std::string> chooser_paths(const std::string& output, std::string_view separator) {
  std::string_view text = output;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<std::string> paths;
  while (!text.empty()) {
    const std::size_t end = separator.empty() ? std::string_view::npos : text.find(separator);
    if (end != 0) paths.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + separator.size());
  }
  return paths;
}

// A chooser that ended with an error of its own rather than the user's cancel: it could not
// show its window (no display it can use) or not run at all.
bool chooser_could_not_open(int code, const std::string& errors) {
  if (code == 126 || code == 127 || code == 255) return true;
  std::string lower;
  for (char c : errors) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return code != 0 && lower.find("open display") != std::string::npos;
}

// Runs a program with an argument vector and collects its standard output; nothing when it
// cannot be started or cannot show its window, so the next chooser is tried. A cancel asks the
// program to end and kills it (with anything it started) when it does not within kill_grace.
std::optional<FileDialogResult> run_chooser_program(const std::vector<std::string>& argv,
                                                    std::string_view separator, DialogControl& control) {
  int out_fds[2];
  int err_fds[2];
  if (::pipe2(out_fds, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(err_fds, O_CLOEXEC) != 0) {
    ::close(out_fds[0]);
    ::close(out_fds[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_fds[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that a kill also reaches what a wrapper script started.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned;
  {
    std::lock_guard lock(control.pid_mutex);
    spawned = control.cancelled ? ECANCELED
                                : ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    if (spawned == 0) control.child = pid;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_fds[1]);
  ::close(err_fds[1]);

  std::string output;
  std::string errors;
  if (spawned == 0) {
    pollfd fds[2] = {{out_fds[0], POLLIN, 0}, {err_fds[0], POLLIN, 0}};
    std::string* sinks[2] = {&output, &errors};
    std::optional<std::chrono::steady_clock::time_point> asked_to_end;
    bool exited = false;
    for (;;) {
      const int ready = ::poll(fds, 2, 100);
      if (ready < 0 && errno != EINTR) break;
      bool open = false;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0) continue;
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          char buffer[4096];
          const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
          if (n > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
          } else if (n == 0 || errno != EINTR) {
            fds[i].fd = -1;
          }
        }
        open = open || fds[i].fd >= 0;
      }
      if (!open) break;
      // Something the program started may keep the pipes open after it ended: once it has
      // ended and nothing more is waiting in them, the output is complete.
      siginfo_t info{};
      if (ready == 0 && ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid)
        exited = true;
      if (exited && ready == 0) break;
      if (control.cancelled) {
        const auto now = std::chrono::steady_clock::now();
        if (!asked_to_end) asked_to_end = now;
        if (now - *asked_to_end > kill_grace) control.signal_child(SIGKILL);
      }
    }
    // Wait without reaping first, so a cancel's kill can never reach a reused pid.
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0 || errno != EINTR) break;
    }
  }
  ::close(out_fds[0]);
  ::close(err_fds[0]);
  if (spawned != 0)
    return spawned == ECANCELED ? std::optional<FileDialogResult>(FileDialogResult{}) : std::nullopt;
  int status = 0;
  {
    std::lock_guard lock(control.pid_mutex);
    // What the program left running dies with it.
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    control.child = 0;
  }

  FileDialogResult result;
  if (control.cancelled) return result;
  if (!WIFEXITED(status)) {
    result.kind = FileDialogResult::Kind::Failed;
    result.error = fmt::format("{} ended unexpectedly.", argv[0]);
    return result;
  }
  const int code = WEXITSTATUS(status);
  if (chooser_could_not_open(code, errors)) {
    if (code != 127) spdlog::warn("Setup: {} could not show its window: {}", argv[0], errors);
    return std::nullopt;
  }
  if (code != 0) return result; // cancelled by the user
  result.paths = chooser_paths(output, separator);
  return result;
}

// Between the paths of a multiple choice: an absolute path names no empty folder and never ends
// in '/', so "//" cannot occur inside one, while a newline can.
constexpr std::string_view zenity_separator = "//";

std::vector<std::string> zenity_arguments(std::span<const DialogFileFilter> filters, bool allow_many) {
  std::vector<std::string> argv = {"zenity", "--file-selection", std::string("--title=") + dialog_title};
  if (allow_many) {
    argv.emplace_back("--multiple");
    argv.push_back(std::string("--separator=") + std::string(zenity_separator));
  }
  for (const DialogFileFilter& filter : filters) {
    std::string globs;
    for (const std::string& glob : filter_globs(filter)) globs += (globs.empty() ? "" : " ") + glob;
    argv.push_back(fmt::format("--file-filter={} | {}", filter.name, globs));
  }
  return argv;
}

std::vector<std::string> kdialog_arguments(std::span<const DialogFileFilter> filters, bool allow_many) {
  std::string filter_text;
  for (const DialogFileFilter& filter : filters) {
    std::string globs;
    for (const std::string& glob : filter_globs(filter)) globs += (globs.empty() ? "" : " ") + glob;
    filter_text += fmt::format("{}{} ({})", filter_text.empty() ? "" : "\n", filter.name, globs);
  }
  // kdialog can only put newlines between several choices, and a file name may hold one: several
  // are asked for as URLs, which carry a newline in a name escaped, one per line.
  std::vector<std::string> argv = {"kdialog",    "--title",
                                   dialog_title, allow_many ? "--getopenurl" : "--getopenfilename",
                                   ".",          filter_text};
  if (allow_many) {
    argv.emplace_back("--multiple");
    argv.emplace_back("--separate-output");
  }
  return argv;
}

// The paths of kdialog's URLs; anything not a local file is left out.
FileDialogResult kdialog_paths(FileDialogResult result) {
  std::vector<std::string> paths;
  for (const std::string& url : result.paths) {
    std::string path = path_from_file_uri(url);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  result.paths = std::move(paths);
  return result;
}

FileDialogResult desktop_dialog(const std::string& parent, const std::vector<DialogFileFilter>& filters,
                                bool allow_many, DialogControl& control) {
  if (auto result = portal_dialog(parent, filters, allow_many, control)) return *result;
  const bool has_display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (has_display && !control.cancelled) {
    if (auto result = run_chooser_program(zenity_arguments(filters, allow_many),
                                          allow_many ? zenity_separator : std::string_view(), control))
      return *result;
    if (auto result = run_chooser_program(kdialog_arguments(filters, allow_many),
                                          allow_many ? std::string_view("\n") : std::string_view(), control))
      return allow_many ? kdialog_paths(std::move(*result)) : *result;
  }
  return FileDialogResult{FileDialogResult::Kind::Unavailable, {}, {}};
}

class DesktopDialog final : public FileDialog {
public:
  DesktopDialog(SDL_Window* parent, std::span<const DialogFileFilter> filters, bool allow_many,
                FileDialogCallback callback)
      : control(std::make_shared<DialogControl>()) {
    // The window handle is read here, on the caller's (video) thread.
    std::string parent_handle = x11_parent_handle(parent);
    std::vector<DialogFileFilter> filter_copy(filters.begin(), filters.end());
    thread = std::thread([control = control, parent_handle = std::move(parent_handle),
                          filter_copy = std::move(filter_copy), allow_many, callback = std::move(callback)] {
      set_current_thread_name("TvlFileDialog");
      FileDialogResult result;
      try {
        result = desktop_dialog(parent_handle, filter_copy, allow_many, *control);
      } catch (const std::exception& e) {
        spdlog::error("Setup: The file dialog failed: {}", e.what());
        result = FileDialogResult{FileDialogResult::Kind::Failed, {}, e.what()};
      }
      if (!control->cancelled) callback(std::move(result));
      control->finish();
    });
  }
  ~DesktopDialog() override {
    control->cancel();
    if (!thread.joinable()) return;
    // A helper is killed within kill_grace; a portal that does not answer could hold the thread
    // for much longer. The thread then ends on its own, its callback no longer called.
    if (control->wait_done(join_grace)) {
      thread.join();
    } else {
      spdlog::warn("Setup: The file dialog does not close; it is left to end on its own");
      thread.detach();
    }
  }

private:
  std::shared_ptr<DialogControl> control;
  std::thread thread;
};

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

} // namespace

std::vector<std::string> filter_globs(const DialogFileFilter& filter) {
  std::vector<std::string> globs;
  std::string_view pattern = filter.pattern != nullptr ? filter.pattern : "";
  while (!pattern.empty()) {
    const std::size_t end = std::min(pattern.find(';'), pattern.size());
    const std::string_view ext = pattern.substr(0, end);
    pattern.remove_prefix(std::min(end + 1, pattern.size()));
    if (ext.empty()) continue;
    if (ext == "*") {
      globs.emplace_back("*");
      continue;
    }
    std::string lower = "*.", upper = "*.";
    for (char c : ext) {
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    globs.push_back(lower);
    if (upper != lower) globs.push_back(upper);
  }
  return globs;
}

std::string path_from_file_uri(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.substr(0, scheme.size()) != scheme) return {};
  uri.remove_prefix(scheme.size());
  // An authority of "localhost" or nothing; a path always starts with '/'.
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost") return {};
  uri.remove_prefix(slash);
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && is_hex(uri[i + 1]) && is_hex(uri[i + 2])) {
      const char c = static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2]));
      if (c == '\0') return {}; // no embedded NUL in a host path
      path += c;
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}

std::unique_ptr<FileDialog> show_open_file_dialog(FileDialogCallback callback, SDL_Window* parent,
                                                  std::span<const DialogFileFilter> filters,
                                                  bool allow_many) {
  std::shared_ptr<FileChooser> chooser;
  {
    std::lock_guard lock(chooser_mutex);
    chooser = chooser_override;
  }
  if (chooser) return chooser->open(parent, filters, allow_many, std::move(callback));
  return std::make_unique<DesktopDialog>(parent, filters, allow_many, std::move(callback));
}

void set_file_chooser(std::shared_ptr<FileChooser> chooser) {
  std::lock_guard lock(chooser_mutex);
  chooser_override = std::move(chooser);
}

} // namespace tvl::platform
