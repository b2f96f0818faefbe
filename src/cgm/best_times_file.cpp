// Loading, repairing and saving the older game's best-times file, and the race end that feeds it.
#include "cgm/best_times_file.hpp"

#include "cgm/attract_state.hpp"
#include "cgm/game_boot.hpp"
#include "cgm/sound_calls.hpp"
#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "core/save_data_folder.hpp"
#include "core/serial_worker.hpp"
#include "core/settings_records.hpp"
#include "game/boot_reset.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "platform/atomic_file.hpp"
#include "platform/frame_stalls.hpp"
#include "platform/private_folder.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace tvl::cgm {

std::array<std::array<std::uint8_t, best_times_rows>, best_times_tracks> best_time_new_flags{};
std::int16_t highlighted_rank = -1;
std::int16_t highlighted_track = -1;
std::uint32_t pending_best_time = 0;
std::uint8_t name_entry_pending = 0;
std::uint8_t name_entry_active = 0;
std::int64_t race_end_sound_at = 0;
std::uint8_t race_cheat_used = 0;
std::uint32_t default_name_generator_state = 1;
std::int16_t attract_step = 0;

// The table itself is read again by every start.
const game::BootValues best_times_boot_values{
    boot_resets(),     best_time_new_flags, highlighted_rank,
    highlighted_track, pending_best_time,   name_entry_pending,
    name_entry_active, race_cheat_used,     default_name_generator_state,
    attract_step,      race_end_sound_at};

const std::array<std::string_view, default_best_time_name_count> default_best_time_names = {
    "ACE",   "BLAZE", "COMET", "DASH",  "EDGE",  "FLASH",  "GHOST", "HAWK",  "IRON",  "JET",
    "KNOX",  "LYNX",  "MAX",   "NOVA",  "ORBIT", "PIKE",   "QUINN", "RAVEN", "STORM", "TURBO",
    "ULTRA", "VIPER", "WOLF",  "XENON", "YORK",  "ZED",    "ALPHA", "BRAVO", "DELTA", "ECHO",
    "GRIT",  "HAVOC", "J.R.",  "REX",   "SKY",   "DRIVER", "T.K.O."};
const std::string_view fixed_default_best_time_name = default_best_time_names[35];

namespace {

// Only the owner reads or writes the save data.
constexpr mode_t best_times_file_mode = 0600;

// The first rank whose entry is no longer this time.
std::size_t end_of_equal_times(const std::array<BestTimeEntry, best_times_rows>& rows, std::size_t rank,
                               std::uint32_t time) {
  while (rank < rows.size() && rows[rank].time_ms == time) ++rank;
  return rank;
}

bool valid_track(std::int16_t track) { return track >= 0 && track < best_times_tracks; }

// The name field a name is stored as: its first 8 characters (up to a zero byte), zero-padded,
// with the characters a name may not hold turned into spaces.
std::array<char, 9> stored_name(std::string_view name) {
  std::array<char, 9> field{};
  const std::size_t end = std::min<std::size_t>(name.find('\0'), best_time_name_chars);
  name.substr(0, end).copy(field.data(), field.size() - 1);
  sanitise_best_time_name(field);
  return field;
}

// Creates a missing file as zero blocks, so that its other tracks read as empty until saved.
void ensure_best_times_file(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status)) return;
  if (ec && status.type() != fs::file_type::not_found) throw fs::filesystem_error("exists", path, ec);
  if (!fs::exists(path.parent_path())) platform::create_private_folders(path.parent_path());
  platform::write_file_atomically(path, std::string(best_times_file_bytes, '\0'), best_times_file_mode);
}

// The file's first 11200 bytes, zero-filled past its end; `got` says how many it held.
std::string read_best_times_file(const fs::path& path, std::size_t& got) {
  platform::note_file_read(path.native());
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::string bytes(best_times_file_bytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  got = static_cast<std::size_t>(in.gcount());
  return bytes;
}

// The saves run here one after another, in the order the frames asked for them: each reads the
// file back and replaces its own track's block, so a save queued behind another keeps that one's
// block.
SerialWorker& best_times_writer() {
  static SerialWorker worker("TvlBestTimes");
  return worker;
}

// One track's block written into the file, the other tracks' blocks kept as the file has them (a
// short file is completed with zeros); a failure is logged and leaves the file as it was.
void write_best_times_block(const fs::path& path, std::size_t track,
                            const BestTimesTable::value_type& block) {
  if (save_file_left_alone(path)) {
    spdlog::warn("High scores: {} is damaged and could not be kept aside: it is not written over",
                 path.string());
    return;
  }
  try {
    ensure_best_times_file(path);
    std::size_t got = 0;
    std::string bytes = read_best_times_file(path, got);
    std::memcpy(bytes.data() + track * best_times_track_bytes, &block, best_times_track_bytes);
    platform::write_file_atomically(path, bytes, best_times_file_mode);
  } catch (const std::exception& e) {
    spdlog::error("Failed to save high score file: {}", e.what());
  }
}

// The repaired table written whole, so that the next start finds the file sound instead of
// repairing and telling again until every track was saved.
void write_repaired_table(const fs::path& path) {
  if (save_data_read_only) return;
  try {
    platform::write_file_atomically(
        path, std::string(reinterpret_cast<const char*>(best_times_table.data()), best_times_file_bytes),
        best_times_file_mode);
  } catch (const std::exception& e) {
    spdlog::error("Failed to save high score file: {}", e.what());
  }
}

// A damaged file is kept aside whole before the repair is written over it.
void set_aside_damaged_file(const fs::path& path, const std::string& problem) {
  if (set_aside_damaged_save_file(path, problem, "no best time is saved in this run"))
    write_repaired_table(path);
}

// A top-ten driver's name becomes the configured default name when the settings remember it.
void remember_best_time_name(const std::array<char, 9>& name) {
  Config* config = Config::instance();
  if (config == nullptr) return;
  std::string text(name.data());
  for (char& c : text) c = sanitize_default_name_char(c);
  std::lock_guard lock(config->mutex());
  auto& settings = config->cgm_gameplay;
  if (settings.remember_name == 0 || settings.default_name == text) return;
  settings.default_name = std::move(text);
  settings.changed = 1;
}

} // namespace

std::int16_t best_times_attract_step(std::int16_t track) {
  static constexpr std::array<std::int16_t, best_times_tracks> steps = {0, 2, 4, 10, 12, 14, 18};
  return valid_track(track) ? steps[static_cast<std::size_t>(track)] : 10;
}

std::size_t random_default_name_index() {
  default_name_generator_state =
      static_cast<std::uint32_t>(std::uint64_t{default_name_generator_state} * 48271u % 2147483647u);
  return (default_name_generator_state - 1) % default_best_time_name_count;
}

bool is_best_time_name_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!()+-.:?@").find(c) != std::string_view::npos;
}

void sanitise_best_time_name(std::array<char, 9>& name) {
  for (char& c : name) {
    if (c == '\0') break;
    if (!is_best_time_name_char(c)) c = ' ';
  }
}

void make_default_best_time(BestTimeEntry& entry, std::string_view name) {
  entry = BestTimeEntry{};
  entry.time_ms = best_time_placeholder_ms;
  name.substr(0, best_time_name_chars).copy(entry.name.data(), best_time_name_chars);
}

void reset_best_time_highlight() {
  best_time_new_flags = {};
  highlighted_rank = -1;
  highlighted_track = -1;
}

fs::path best_times_file_path(const SaveDataFolder& folder) {
  fs::path path;
  folder.game_file_path(path, "highscores.bin", 1);
  return path;
}

std::size_t repair_best_times(std::int16_t track) {
  if (!valid_track(track)) return 0;
  auto& rows = best_times_table[static_cast<std::size_t>(track)];
  std::size_t dropped = 0;
  std::size_t i = 0;
  while (i < rows.size()) {
    const std::uint32_t t = rows[i].time_ms;
    const bool invalid = !is_stored_best_time(t) || (i + 1 < rows.size() && t > rows[i + 1].time_ms);
    if (invalid) {
      // A never-saved track's zero block is no loss.
      static constexpr BestTimeEntry empty{};
      if (std::memcmp(&rows[i], &empty, sizeof empty) != 0) ++dropped;
      // Of two entries out of order the slower one goes; the table is topped up at its end.
      std::move(rows.begin() + static_cast<std::ptrdiff_t>(i) + 1, rows.end(),
                rows.begin() + static_cast<std::ptrdiff_t>(i));
      make_default_best_time(rows.back(), default_best_time_names[random_default_name_index()]);
      // The entry that moved up may be faster than the one before it, which was checked against
      // the removed one: look at that one again, so the table comes out in order and a second
      // repair finds nothing to remove.
      if (i > 0) --i;
      continue;
    }
    // A damaged file's ninth character stays: every reader bounds the name by its field.
    sanitise_best_time_name(rows[i].name);
    ++i;
  }
  return dropped;
}

void load_best_times(const SaveDataFolder& folder) {
  // A save still on its way would otherwise be read back without its time.
  wait_for_best_times_saves();
  const fs::path path = best_times_file_path(folder);
  // Whether the file held anything to keep aside when it is damaged, or was read and held nothing.
  bool held = false;
  bool empty = false;
  std::string problem;
  try {
    // Another running instance keeps the save data: nothing is created for it.
    if (save_data_read_only && !fs::exists(path)) {
      best_times_table = {};
    } else {
      ensure_best_times_file(path);
      std::size_t got = 0;
      const std::string bytes = read_best_times_file(path, got);
      held = got > 0;
      empty = got == 0;
      if (got < bytes.size())
        throw std::runtime_error(fmt::format("it holds {} of {} bytes", got, best_times_file_bytes));
      std::memcpy(best_times_table.data(), bytes.data(), best_times_file_bytes);
    }
  } catch (const std::exception& e) {
    problem = fmt::format("cannot be read ({}); every track's best times start from the defaults", e.what());
    best_times_table = {};
  }
  std::size_t dropped = 0;
  for (std::int16_t track = 0; track < best_times_tracks; ++track) dropped += repair_best_times(track);
  if (problem.empty() && dropped > 0)
    problem = fmt::format("held {} damaged best time{}", dropped,
                          dropped == 1 ? ", which is left out" : "s, which are left out");
  if (held && !problem.empty()) {
    set_aside_damaged_file(path, problem);
  } else if (!problem.empty()) {
    report_save_file_problem(path, problem);
    // Nothing to keep: the defaults are written once, so that the next start reads them.
    if (empty) write_repaired_table(path);
  }
  reset_best_time_highlight();
}

std::uint16_t find_best_time_rank(std::uint32_t time, std::int16_t track) {
  if (time == 0 || !valid_track(track)) return no_best_time_rank;
  const auto& rows = best_times_table[static_cast<std::size_t>(track)];
  for (std::size_t rank = 0; rank < rows.size(); ++rank) {
    if (rows[rank].time_ms >= time) return static_cast<std::uint16_t>(rank);
  }
  return no_best_time_rank;
}

void insert_best_time(const SaveDataFolder& folder, std::string_view name, std::uint32_t time,
                      std::int16_t track, std::uint8_t mirrored, std::int16_t car_model) {
  const std::uint16_t found = find_best_time_rank(time, track);
  if (found == no_best_time_rank) return;
  const std::size_t rank = found;
  const auto t = static_cast<std::size_t>(track);
  auto& rows = best_times_table[t];
  auto& flags = best_time_new_flags[t];
  const std::array<char, 9> field = stored_name(name);
  const auto model = static_cast<std::uint8_t>(car_model);

  // The same time entered twice (a repeated commit) is kept once.
  for (std::size_t r = rank; r < end_of_equal_times(rows, rank, time); ++r) {
    const BestTimeEntry& e = rows[r];
    if (e.mirrored == mirrored && e.reserved == 0 && e.car_model == model &&
        std::strncmp(e.name.data(), field.data(), field.size()) == 0)
      return;
  }

  if (rank + 1 < rows.size()) {
    std::move_backward(rows.begin() + static_cast<std::ptrdiff_t>(rank), rows.end() - 1, rows.end());
    std::move_backward(flags.begin() + static_cast<std::ptrdiff_t>(rank), flags.end() - 1, flags.end());
    // A time that did not place stays unplaced.
    if (highlighted_track == track && highlighted_rank > static_cast<std::int16_t>(rank) &&
        highlighted_rank < unplaced_best_time_rank)
      ++highlighted_rank;
  }
  BestTimeEntry& entry = rows[rank];
  entry = BestTimeEntry{};
  entry.time_ms = time;
  entry.name = field;
  entry.mirrored = mirrored;
  entry.car_model = model;
  flags[rank] = 1;

  if (rank < 10) remember_best_time_name(field);
  save_best_times(folder, track);
}

void save_best_times(const SaveDataFolder& folder, std::int16_t track) {
  if (!valid_track(track) || save_data_read_only) return;
  // What is written is decided here; the disk is the writer thread's, so no frame (and no tick
  // waiting for one) waits for it.
  const auto t = static_cast<std::size_t>(track);
  best_times_writer().post([path = best_times_file_path(folder), t, block = best_times_table[t]] {
    write_best_times_block(path, t, block);
  });
}

void wait_for_best_times_saves() { best_times_writer().wait_idle(); }

RaceEndDecision decide_race_end(std::int16_t track, std::uint32_t time, bool counts) {
  RaceEndDecision decision;
  if (!counts) return decision;
  decision.rank = find_best_time_rank(time, track);
  decision.outcome = RaceEndOutcome::show_table;
  // A time the next load would drop is not offered a place either.
  if (!is_best_time_result(time) || !valid_track(track)) return decision;
  decision.highlights = true;
  if (decision.rank < 10) {
    decision.outcome = RaceEndOutcome::ask_name;
  } else if (decision.rank < best_times_rows) {
    decision.outcome = RaceEndOutcome::enter_default_name;
  }
  return decision;
}

RaceEndDecision record_race_result(const SaveDataFolder& folder, std::int16_t track, std::uint32_t time,
                                   std::uint8_t mirrored, std::int16_t car_model) {
  name_entry_active = 0;
  game::game_mode = 0;
  if (game::demo_race == 0) {
    // The attract sequence moves on at once to this track's table.
    attract_step = best_times_attract_step(track);
    game::set_countdown(0);
  }
  // A result marked as not counting is treated like an unfinished race.
  const bool counts = game::car_race_records[0].finished == 1 && race_cheat_used == 0 && game::demo_race == 0;
  const RaceEndDecision decision = decide_race_end(track, time, counts);
  if (decision.outcome == RaceEndOutcome::not_recorded) return decision;

  play_sound_call(0x8000);
  if (decision.highlights) {
    highlighted_track = track;
    pending_best_time = time;
    highlighted_rank = decision.rank == no_best_time_rank ? unplaced_best_time_rank
                                                          : static_cast<std::int16_t>(decision.rank);
  }
  if (decision.outcome == RaceEndOutcome::ask_name) {
    name_entry_pending = 1;
    name_entry_active = 1;
    attract_step = -1;
    play_sound_call(0x8042);
    return decision;
  }
  if (decision.outcome == RaceEndOutcome::enter_default_name) {
    insert_best_time(folder, fixed_default_best_time_name, time, track, mirrored, car_model);
  }
  play_sound_call(0x805c);
  race_end_sound_at = game::millisecond_clock.load();
  return decision;
}

} // namespace tvl::cgm
