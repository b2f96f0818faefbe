// The names a damaged file is kept under beside itself, so that no copy kept earlier is replaced.
#pragma once

#include <filesystem>

namespace tvl {

// How many numbered copies are kept after the first: name.bad, then name.1.bad up to this number.
inline constexpr int bad_copy_limit = 99;

// The first of `first` and the names with .1, .2, ... up to bad_copy_limit before its extension
// (tarnvale.bad.toml, tarnvale.bad.1.toml; highscores.bin.bad, highscores.bin.1.bad) that names
// nothing yet; empty when every one does.
std::filesystem::path free_bad_copy_path(const std::filesystem::path& first);

} // namespace tvl
