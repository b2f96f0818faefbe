// A save folder in a fresh temporary directory with the newer game's record state reset, for
// tests of the game's players, scores, teams and ghost files.
#pragma once

#include "core/config.hpp"
#include "core/save_data_folder.hpp"
#include "neov/record_globals.hpp"
#include "support/save_data_writers.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tvl::neov::test {

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Forgets everything loaded, as a new run of the program would.
inline void forget_loaded_records() {
  player_table.loaded = 0;
  players_file_locked = 0;
  score_tables_loaded = 0;
  recent_times_loaded = 0;
  current_profile = &player_table.guest;
  remembered_profile = nullptr;
}

class RecordsTest : public ::testing::Test {
protected:
  RecordsTest() : config(dir / "tarnvale.toml", true), folder(config) {
    forget_loaded_records();
    records_save_folder = &folder;
    free_game_percentage = 15;
    recent_times_percentage = 0;
    track_lap_setting = 3;
    ghost_track = 0;
  }
  ~RecordsTest() override {
    forget_loaded_records();
    records_save_folder = nullptr;
  }

  std::filesystem::path players_dir() const { return dir / "neovis" / "PLAYERS"; }

  tvl::test::TempDir dir;
  Config config;
  SaveDataFolder folder;
};

} // namespace tvl::neov::test
