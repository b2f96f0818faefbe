// Open-file dialogs on Linux: the desktop's file chooser through the XDG desktop portal, else
// zenity or kdialog; the result arrives through a callback on the dialog's own thread.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct SDL_Window;

namespace tvl::platform {

// One filter of a dialog: a name and semicolon-separated extensions ("chd;raw;bin", "*" for all).
struct DialogFileFilter {
  const char* name;
  const char* pattern;
};

struct FileDialogResult {
  enum class Kind {
    Chosen,      // paths holds the chosen files; empty when the user cancelled
    Failed,      // error holds the reason
    Unavailable, // no chooser on this desktop: the caller asks for a path itself
  };
  Kind kind = Kind::Chosen;
  std::vector<std::string> paths; // UTF-8
  std::string error;
};

// May run on another thread than the caller of show_open_file_dialog, at most once per dialog.
using FileDialogCallback = std::function<void(FileDialogResult)>;

// An open dialog. Destroying it closes the dialog if it is still open and waits for its thread;
// the callback then runs no more.
class FileDialog {
public:
  virtual ~FileDialog() = default;
};

// Something that shows open-file dialogs: the desktop's (below), or one a test injects.
class FileChooser {
public:
  virtual ~FileChooser() = default;
  virtual std::unique_ptr<FileDialog> open(SDL_Window* parent, std::span<const DialogFileFilter> filters,
                                           bool allow_many, FileDialogCallback callback) = 0;
};

// Shows an open-file dialog; the callback gets exactly one result unless the returned dialog is
// destroyed first.
std::unique_ptr<FileDialog> show_open_file_dialog(FileDialogCallback callback, SDL_Window* parent,
                                                  std::span<const DialogFileFilter> filters, bool allow_many);

// Replaces the desktop's chooser for the whole process (tests); null restores it.
void set_file_chooser(std::shared_ptr<FileChooser> chooser);

// The glob patterns of a filter ("chd;raw" -> "*.chd", "*.CHD", "*.raw", "*.RAW"; "*" -> "*").
std::vector<std::string> filter_globs(const DialogFileFilter& filter);

// A file:// URI's local path with its %-escapes decoded; empty for anything else.
std::string path_from_file_uri(std::string_view uri);

} // namespace tvl::platform
