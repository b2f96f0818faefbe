// Loading and writing the newer game's players, scores and teams files.
#include "neov/players_file.hpp"

#include "core/config.hpp"
#include "core/save_data_folder.hpp"
#include "assets/little_endian.hpp"
#include "game/record_checksum.hpp"
#include "neov/ghost_files.hpp"
#include "neov/player_table.hpp"
#include "neov/record_globals.hpp"
#include "neov/save_file.hpp"
#include "neov/recent_times.hpp"
#include "neov/score_tables.hpp"

#include <spdlog/spdlog.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace tvl::neov {

namespace {

const SaveDataFolder& save_folder() {
  if (records_save_folder == nullptr) throw std::runtime_error("Save Data: the save folder is not set");
  return *records_save_folder;
}

// Writes a file whole; a failure is logged and leaves the previous file as it was.
bool write_logged(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  try {
    write_save_file(path, bytes);
    return true;
  } catch (const fs::filesystem_error& e) {
    spdlog::error("Save Data: Could not write {}: {}", path.filename().string(), e.what());
    return false;
  }
}

void rebuild() {
  rebuild_score_files();
  score_tables_loaded = 0;
  load_scores_file();
  delete_damaged_profiles();
  clear_profile_best_times();
}

// A players file about to be replaced by the repair of a load is kept aside first; when that
// fails, nothing may write over it in this run.
bool set_aside(const fs::path& path, std::string_view why) {
  if (set_aside_damaged_save_file(path, why, "profiles are not saved in this run")) return true;
  players_file_locked = 1;
  return false;
}

void read_records(const std::vector<std::uint8_t>& bytes, std::uint8_t version, std::int32_t count) {
  const std::size_t record_size = version == 24 ? v24_profile_size : sizeof(PlayerProfile);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint64_t at = 5 + static_cast<std::uint64_t>(i) * record_size;
    if (at >= bytes.size()) break; // a short file leaves the rest zero
    const std::size_t available = std::min<std::uint64_t>(record_size, bytes.size() - at);
    PlayerProfile& slot = player_table.slots[static_cast<std::size_t>(i)];
    if (version != 24) {
      std::memcpy(&slot, bytes.data() + at, std::min(available, sizeof slot));
      continue;
    }
    std::vector<std::uint8_t> record(v24_profile_size, 0);
    std::memcpy(record.data(), bytes.data() + at, available);
    read_v24_profile(record.data(), slot);
  }
}

// Reads the fast-time tables; true when the file was of another version, so that every profile's
// best times are to be cleared (which writes the players file) to agree with them again.
bool read_scores_file() {
  if (player_table.count == 0 || score_tables_loaded != 0) return false;
  score_tables = ScoreTables{};
  score_tables_loaded = 1;
  const fs::path path = scores_file_path();
  const auto bytes = read_save_file(path, scores_file_size);
  if (!bytes || bytes->empty()) return false;
  const std::uint8_t version = (*bytes)[0];
  constexpr std::string_view unsaved = "the fast times are not saved in this run";
  bool repair = false;
  if (version == 31) {
    if (bytes->size() == scores_file_size &&
        game::record_checksum(bytes->data() + 1, sizeof(ScoreTables)) ==
            le::load<std::uint64_t>(bytes->data() + 1 + sizeof(ScoreTables))) {
      std::memcpy(&score_tables, bytes->data() + 1, sizeof(ScoreTables));
    } else {
      repair = set_aside_damaged_save_file(path, "is damaged; the fast-time tables start empty", unsaved);
    }
  } else {
    // Clearing the best times writes both files, the scores file only when it was kept aside.
    set_aside_damaged_save_file(
        path,
        fmt::format("has version {}; the fast-time tables and personal best times are cleared", version),
        unsaved);
  }
  sort_all_score_tables();
  // Repaired on disk at once, so that the next start neither finds the damage again nor keeps
  // another copy of it.
  if (repair) save_scores_file();
  return version != 31;
}

} // namespace

void find_remembered_profile() {
  Config* config = Config::instance();
  if (config == nullptr) return;
  std::lock_guard lock(config->mutex());
  auto& settings = config->neov_gameplay;
  if (settings.remember_last_player_profile == 0 || !settings.has_last_player_profile_pin()) return;
  for (std::int32_t i = 0; i < player_table.count; ++i) {
    PlayerProfile& p = player_table.slots[static_cast<std::size_t>(i)];
    if (p.last_used == deleted_profile_stamp || p.phone[0] == '\0') continue;
    if (settings.match_last_player_profile_pin(p.phone_text())) {
      remembered_profile = &p;
      return;
    }
  }
}

fs::path players_folder_path() { return save_subfolder(save_folder(), "PLAYERS"); }
fs::path players_file_path() { return players_folder_path() / "players.rwm"; }
fs::path scores_file_path() { return players_folder_path() / "scores.rwm"; }
fs::path teams_file_path() { return players_folder_path() / "teams.rwm"; }

void reset_player_table() {
  player_table.count = 0;
  player_table.loaded = 1;
  std::memset(player_table.slots.data(), 0, sizeof(PlayerProfile) * player_table.slots.size());
  std::memset(&player_table.guest, 0, sizeof(PlayerProfile));
  current_profile = &player_table.guest;
  remembered_profile = nullptr;
}

void load_players_file() {
  if (player_table.loaded != 0) return;
  reset_player_table();
  const fs::path path = players_file_path();
  std::error_code ec;
  if (!fs::exists(path, ec) && !ec) rebuild();

  const auto bytes = read_save_file(path, players_file_limit);
  if (!bytes) {
    report_save_file_problem(path,
                             "cannot be read; it is left untouched and profiles are not saved in this run");
    players_file_locked = 1;
    return;
  }
  if (bytes->size() < 5) {
    if (set_aside(path, "ends before its record count; the profiles start afresh")) rebuild();
    return;
  }
  const std::uint8_t version = (*bytes)[0];
  std::int32_t count = le::i32(bytes->data() + 1);
  if (count < 0) {
    if (set_aside(path, "has a negative record count; the profiles start afresh")) rebuild();
    return;
  }
  count = std::min(count, player_table_size);
  if (version == 25 || version == 24) {
    player_table.count = count;
    read_records(*bytes, version, count);
    // Damaged records become deleted slots, which the repair writes at once: keep the file as it
    // was before that, and before anything else writes it.
    std::int32_t damaged = 0;
    for (std::int32_t i = 0; i < count; ++i)
      if (player_table.slots[static_cast<std::size_t>(i)].is_modified()) ++damaged;
    if (damaged > 0 &&
        !set_aside(path, fmt::format("holds {} damaged profile{}", damaged,
                                     damaged == 1 ? ", which is left out" : "s, which are left out"))) {
      reset_player_table();
      return;
    }
    score_tables_loaded = 0;
    // A scores file of another version clears the best times and so writes the players file: only
    // once the damaged profiles are deleted, or their checksums would be made to match.
    const bool clear_best_times = read_scores_file();
    delete_damaged_profiles();
    if (clear_best_times)
      clear_profile_best_times();
    else if (damaged > 0)
      save_players_file();
    find_remembered_profile();
    return;
  }
  if (version == 20) {
    player_table.count = count;
    read_records(*bytes, version, count);
    if (!set_aside(path, "is an old version 20 file whose best times are cleared")) {
      reset_player_table();
      return;
    }
    rebuild();
    find_remembered_profile();
    return;
  }
  if (set_aside(path, fmt::format("has the unknown version {}; the profiles start afresh", version)))
    rebuild();
}

void save_players_file() {
  if (players_file_locked != 0) return;
  terminate_profile_texts();
  const std::int32_t count = player_table.count;
  for (std::int32_t i = count - 1; i >= 0; --i)
    player_table.slots[static_cast<std::size_t>(i)].update_checksum();
  std::vector<std::uint8_t> out;
  out.reserve(5 + static_cast<std::size_t>(count) * sizeof(PlayerProfile));
  out.push_back(25);
  append_bytes(out, count);
  const auto* records = reinterpret_cast<const std::uint8_t*>(player_table.slots.data());
  out.insert(out.end(), records, records + static_cast<std::size_t>(count) * sizeof(PlayerProfile));
  if (write_logged(players_file_path(), out)) save_scores_file();
}

void load_scores_file() {
  if (read_scores_file()) clear_profile_best_times();
}

void save_scores_file() {
  // Tables never loaded in this run stand for nothing: leave the file alone.
  if (players_file_locked != 0 || score_tables_loaded == 0) return;
  std::vector<std::uint8_t> out;
  out.reserve(scores_file_size);
  out.push_back(31);
  append_bytes(out, score_tables);
  append_bytes(out, game::record_checksum(&score_tables, sizeof score_tables));
  write_logged(scores_file_path(), out);
}

void load_teams_file() {
  if (recent_times_loaded != 0) return;
  recent_times = RecentTimesTable{};
  const auto bytes = read_save_file(teams_file_path(), teams_file_size);
  if (!bytes) return;
  std::uint64_t stored = 0;
  if (bytes->size() >= 4 && le::i32(bytes->data()) == 4 && bytes->size() == teams_file_size) {
    stored = le::load<std::uint64_t>(bytes->data() + 4);
    std::memcpy(&recent_times, bytes->data() + 12, sizeof recent_times);
    recent_times_percentage = le::i32(bytes->data() + 12 + sizeof recent_times);
  }
  bool repair = false;
  if (stored != game::record_checksum(&recent_times, sizeof recent_times)) {
    recent_times = RecentTimesTable{};
    // An empty file is what an import by an earlier version left for a drive without one.
    if (!bytes->empty())
      repair = set_aside_damaged_save_file(
          teams_file_path(),
          "is damaged or of another version; the recent race times start from the defaults",
          "the recent race times are not saved in this run");
  }
  update_free_game_thresholds();
  recent_times_loaded = 1;
  // As the scores file: repaired once it is kept aside.
  if (repair) save_teams_file();
}

void save_teams_file() {
  std::vector<std::uint8_t> out;
  out.reserve(teams_file_size);
  append_bytes(out, std::int32_t{4});
  append_bytes(out, game::record_checksum(&recent_times, sizeof recent_times));
  append_bytes(out, recent_times);
  append_bytes(out, recent_times_percentage);
  write_logged(teams_file_path(), out);
}

void clear_profile_best_times() {
  for (std::int32_t i = 0; i < player_table.count; ++i) {
    PlayerProfile& p = player_table.slots[static_cast<std::size_t>(i)];
    std::memset(p.best_splits, 0, sizeof p.best_splits);
    std::memset(p.best_times, 0, sizeof p.best_times);
  }
  save_players_file();
}

std::int32_t delete_damaged_profiles() {
  std::int32_t deleted = 0;
  for (std::int32_t i = player_table.count - 1; i >= 0; --i) {
    if (player_table.slots[static_cast<std::size_t>(i)].is_modified()) {
      delete_player_profile(i);
      ++deleted;
    }
  }
  terminate_profile_texts();
  return deleted;
}

void terminate_profile_texts() {
  for (std::int32_t i = 0; i < player_table.count; ++i)
    player_table.slots[static_cast<std::size_t>(i)].terminate_texts();
}

void reload_records_on_next_use() {
  player_table.loaded = 0;
  players_file_locked = 0;
  score_tables_loaded = 0;
  recent_times_loaded = 0;
}

void rebuild_score_files() {
  score_tables = ScoreTables{};
  score_tables_loaded = 1;
  save_scores_file();
  write_default_phantom_files();
}

} // namespace tvl::neov
