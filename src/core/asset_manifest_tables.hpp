// Name tables from which the asset manifests are built.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl::manifest_tables {

// Declares the shared name lists as constants defined once in the matching source file. Each
// element count is part of the array's type, so adding or removing an entry means changing the
// declaration and the definition together.
struct MovieClip {
  int number;
  // Only the Arenaline edition's drive carries this clip.
  bool arenaline_only;
};

extern const std::array<std::string_view, 2> model_files;
extern const std::array<std::string_view, 14> cgm_screen_folders;
extern const std::array<std::string_view, 5> cgm_track_files;
extern const std::array<std::string_view, 5> neov_screen_folders;
extern const std::array<std::string_view, 2> neov_language_folders;
extern const std::array<MovieClip, 22> neov_movie_clips;
extern const std::array<std::string_view, 5> neov_track_files;
extern const std::array<std::string_view, 3> neov_track_path_files;
extern const std::array<std::string_view, 1> neov_track_optional_files;
// Indexed by car from 0: entry 1 gives the second car 7 colours, entry 11 gives the twelfth car
// none.
extern const std::array<int, 12> neov_car_color_counts;
extern const std::array<std::string_view, 1> neov_car_optional_files;
extern const std::array<std::string_view, 29> neov_stream_names;
extern const std::array<std::string_view, 11> neov_bank_names;
extern const std::array<std::string_view, 5> neov_language_bank_names;
extern const std::array<std::string_view, 3> player_files;

} // namespace tvl::manifest_tables
