// The folder and file names of the extracted data sets of both games.
#include "core/asset_manifest_tables.hpp"

namespace tvl::manifest_tables {

const std::array<std::string_view, 2> model_files = {"objects.rom", "textures.rom"};

const std::array<std::string_view, 14> cgm_screen_folders = {
    "STATIC",        "ATTRACT",       "HISCORE",       "SELECT",        "HUD",
    "REFLECT",       "LANG/LANG7",    "MOVIES/MOVIE1", "MOVIES/MOVIE2", "MOVIES/MOVIE3",
    "MOVIES/MOVIE4", "MOVIES/MOVIE5", "MOVIES/MOVIE7", "MOVIES/MOVIE8",
};

const std::array<std::string_view, 5> cgm_track_files = {
    "objects.rom", "textures.rom", "roaddat.rom", "dpath.rom", "worlds.rom",
};

const std::array<std::string_view, 5> neov_screen_folders = {
    "STATIC", "ATTRACT", "HISCORE", "SELECT", "HUD",
};

const std::array<std::string_view, 2> neov_language_folders = {"HISCORE", "SELECT"};

// The clips of the newer game's movie table that are extracted, in table order.
const std::array<MovieClip, 22> neov_movie_clips = {{
    {9, false},  {10, false}, {11, false}, {12, false}, {13, false}, {14, false}, {15, false}, {16, false},
    {17, false}, {18, false}, {19, false}, {20, false}, {21, false}, {30, false}, {29, false}, {31, false},
    {35, false}, {32, true},  {33, true},  {34, true},  {36, true},  {37, true},
}};

const std::array<std::string_view, 5> neov_track_files = {
    "objects.rom", "textures.rom", "roaddat.rom", "dpath.rom", "worlds.rom",
};

const std::array<std::string_view, 3> neov_track_path_files = {
    "dobs.rom",
    "vl_zpath.rom",
    "vlut.rom",
};

const std::array<std::string_view, 1> neov_track_optional_files = {"progress.rom"};

// Paint colours per car; car 12 has none on the newer game's drives.
const std::array<int, 12> neov_car_color_counts = {6, 7, 6, 7, 8, 8, 8, 4, 4, 4, 2, 0};

const std::array<std::string_view, 1> neov_car_optional_files = {"dobs.rom"};

// The non-empty names of the music table.
const std::array<std::string_view, 29> neov_stream_names = {
    "select",   "track1",    "track2",    "track3",    "track4",   "track5",   "track6",   "track7",
    "peelout1", "peelout2",  "peelout3",  "peelout4",  "peelout5", "peelout6", "peelout7", "peelout8",
    "peelout9", "peelout10", "peelout11", "peelout12", "gameover", "finish",   "finish1",  "finish2",
    "finish3",  "freegame",  "thecrag",   "movie1",    "orvex",
};

// The non-empty names of the sound-bank table.
const std::array<std::string_view, 11> neov_bank_names = {
    "common",  "engine1", "engine2", "engine3", "engine4", "engine5",
    "engine6", "engine7", "drone1",  "drone2",  "drone3",
};

// Every speech language but Japanese, which has no bank of its own.
const std::array<std::string_view, 5> neov_language_bank_names = {
    "english", "french", "german", "italian", "spanish",
};

const std::array<std::string_view, 3> player_files = {"players.rwm", "scores.rwm", "teams.rwm"};

} // namespace tvl::manifest_tables
