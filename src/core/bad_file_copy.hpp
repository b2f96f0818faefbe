// The names a damaged file is kept under beside itself, so that no copy kept earlier is replaced,
// and the keeping of one copy per damage.
#pragma once

#include <filesystem>
#include <string>

namespace tvl {

// How many numbered copies are kept after the first: name.bad, then name.1.bad up to this number.
inline constexpr int bad_copy_limit = 99;

// The first of `first` and the names with .1, .2, ... up to bad_copy_limit before its extension
// (tarnvale.bad.toml, tarnvale.bad.1.toml; highscores.bin.bad, highscores.bin.1.bad) that names
// nothing yet; empty when every one does.
std::filesystem::path free_bad_copy_path(const std::filesystem::path& first);

// The copy among `first` and its numbered names that holds the same bytes as `file`; empty when
// none does. A file found damaged at every start is kept once, however often it is read.
std::filesystem::path same_bad_copy(const std::filesystem::path& file, const std::filesystem::path& first);

// What became of a damaged file that was to be kept beside itself.
struct BadFileCopy {
  enum class Outcome {
    nothing_to_keep, // there was no file
    copied,          // copied under `copy`
    already_kept,    // `copy`, kept earlier, holds the same bytes
    no_free_name,    // every name for a copy is taken
    failed,          // the copy under `copy` could not be made: `error` says why
  };
  Outcome outcome = Outcome::nothing_to_keep;
  std::filesystem::path copy;
  std::string error;

  // Whether the file's bytes are safe from anything written over it now.
  bool safe() const {
    return outcome == Outcome::nothing_to_keep || outcome == Outcome::copied ||
           outcome == Outcome::already_kept;
  }
};

// Keeps the whole of a damaged file (streamed, so its size costs no memory) under the first free
// of `first` and its numbered names, owner-only, unless a copy kept earlier holds the same bytes.
BadFileCopy keep_bad_file_copy(const std::filesystem::path& file, const std::filesystem::path& first);

} // namespace tvl
