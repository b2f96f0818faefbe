// The save-data store: import from a drive's files, keep choices, remap and commit.
#include "neov/save_data_store.hpp"

#include "core/asset_manifest.hpp"
#include "core/save_data_folder.hpp"
#include "assets/little_endian.hpp"
#include "game/record_checksum.hpp"
#include "neov/ghost_files.hpp"
#include "neov/players_file.hpp"
#include "neov/save_file.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>

namespace tvl::neov {

namespace {

constexpr std::int32_t max_profiles = 1024;
constexpr std::size_t players_header_size = 5;

[[noreturn]] void bad_players_file(const char* why) {
  throw std::runtime_error(std::string("Invalid players file: ") + why);
}

// A teams.rwm the game takes: version 4 and the table's checksum in its first bytes, all that the
// game reads of a longer file.
bool is_sound_teams_file(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= teams_file_size && le::i32(bytes.data()) == 4 &&
         le::load<std::uint64_t>(bytes.data() + 4) ==
             game::record_checksum(bytes.data() + 12, sizeof(RecentTimesTable));
}

// The length of a phantom file's leading sound ghost records with the end word after them, when
// there is one: 0 when it has none. The game stops reading a file at its first record that fails,
// and keeps the file aside as damaged when that record is damaged, so nothing after that point is
// worth bringing over.
std::size_t sound_ghosts_length(std::span<const std::uint8_t> bytes) {
  GhostReader in(bytes);
  std::size_t sound = 0;
  GhostRecord ghost;
  for (;;) {
    reset_ghost_record(ghost);
    try {
      if (!read_ghost_record(ghost, in, bytes.size())) break;
    } catch (const std::runtime_error&) {
      break;
    }
    sound = in.position();
  }
  if (sound > 0 && bytes.size() - sound >= 4 && le::i32(bytes.data() + sound) == 0) sound += 4;
  return sound;
}

} // namespace

// The setup bounds a drive's save files by these sizes before they reach the store.
static_assert(drive_players_file_limit == players_file_limit);
static_assert(drive_scores_file_size == scores_file_size);
static_assert(drive_teams_file_size == teams_file_size);
static_assert(drive_phantom_file_limit == ghost_file_limit);

// ---- PlayerStore --------------------------------------------------------------------------

bool PlayerStore::read_players_file(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < players_header_size) bad_players_file("the file ends before its record count");
  const std::uint8_t version = bytes[0];
  std::int32_t count = le::i32(bytes.data() + 1);
  if (version != 20 && version != 24 && version != 25) {
    spdlog::warn("Save Data: The drive's players.rwm has the unknown version {}; no profiles are taken",
                 version);
    return false;
  }
  if (count < 0) bad_players_file("negative record count");
  count = std::min(count, max_profiles);
  const std::size_t record_size = version == 24 ? v24_profile_size : sizeof(PlayerProfile);
  const std::uint64_t needed = players_header_size + static_cast<std::uint64_t>(count) * record_size;
  if (bytes.size() < needed) bad_players_file("the file ends before its last record");

  std::vector<PlayerProfile> read(static_cast<std::size_t>(count));
  const std::uint8_t* p = bytes.data() + players_header_size;
  for (auto& record : read) {
    if (version == 24) {
      if (!read_v24_profile(p, record)) std::memset(&record, 0, sizeof record);
    } else {
      std::memcpy(&record, p, sizeof record);
    }
    p += record_size;
  }

  std::unordered_map<PhoneKey, std::int32_t, PhoneKeyHash> index;
  for (std::size_t i = 0; i < read.size(); ++i) {
    PlayerProfile copy = read[i];
    if (!copy.is_unusable()) index.emplace(copy.phone, static_cast<std::int32_t>(i));
  }
  std::vector<bool> bits(read.size(), false);
  if (version != 20) {
    std::erase_if(read, [](PlayerProfile& r) { return r.is_unusable(); });
    for (auto& r : read) r.terminate_texts();
    bits.assign(bits.size(), true);
  }

  records = std::move(read);
  phone_index = std::move(index);
  keep = std::move(bits);
  index_remap.clear();
  recount();
  return true;
}

void PlayerStore::recount() {
  kept_count = 0;
  // Only positions that a listed profile stands for count: a version-20 file's unusable
  // records have no keep box.
  for (const auto& [phone, position] : phone_index)
    if (keep[static_cast<std::size_t>(position)]) ++kept_count;
}

bool PlayerStore::is_kept(const PhoneKey& phone) const {
  const auto it = phone_index.find(phone);
  return it != phone_index.end() && keep[static_cast<std::size_t>(it->second)];
}

void PlayerStore::set_kept(const PhoneKey& phone, bool kept) {
  const auto it = phone_index.find(phone);
  if (it == phone_index.end()) return;
  keep[static_cast<std::size_t>(it->second)] = kept;
  recount();
}

void PlayerStore::set_keep_all(bool kept) {
  for (const auto& record : records) {
    const auto it = phone_index.find(record.phone);
    if (it != phone_index.end()) keep[static_cast<std::size_t>(it->second)] = kept;
  }
  recount();
}

void PlayerStore::build_index_remap() {
  index_remap.clear();
  std::int32_t n = 0;
  for (const auto& record : records) {
    PlayerProfile copy = record;
    if (copy.is_unusable()) continue;
    const auto it = phone_index.find(record.phone);
    if (it == phone_index.end() || !keep[static_cast<std::size_t>(it->second)]) continue;
    index_remap.emplace(it->second, n);
    // Every kept record is written, so the next one's index follows it.
    ++n;
  }
}

std::vector<std::uint8_t> PlayerStore::players_file_bytes() {
  recount();
  std::vector<std::uint8_t> out(players_header_size + max_profiles * sizeof(PlayerProfile), 0);
  std::int32_t written = 0;
  std::uint8_t* p = out.data() + players_header_size;
  for (const auto& record : records) {
    if (written == max_profiles) break;
    PlayerProfile copy = record;
    if (copy.is_unusable()) continue;
    const auto it = phone_index.find(record.phone);
    if (it == phone_index.end() || !keep[static_cast<std::size_t>(it->second)]) continue;
    std::memcpy(p, &record, sizeof record);
    p += sizeof record;
    ++written;
  }
  for (std::int32_t i = written; i < max_profiles; ++i) {
    std::memcpy(p, &zero_profile_checksum, sizeof zero_profile_checksum);
    p += sizeof(PlayerProfile);
  }
  out[0] = 25;
  std::memcpy(out.data() + 1, &written, sizeof written);
  return out;
}

void PlayerStore::write_players_file(SaveFileBatch& batch, const SaveDataFolder& folder) {
  batch.push_back({save_subfolder(folder, "PLAYERS") / "players.rwm", players_file_bytes()});
}

void PlayerStore::clear() {
  records.clear();
  phone_index.clear();
  keep.clear();
  kept_count = 0;
  index_remap.clear();
}

// ---- ScoreTablesBuffer ----------------------------------------------------------------------

ScoreTables& ScoreTablesBuffer::ensure_tables() {
  if (!tables) tables = std::make_unique<ScoreTables>(); // value-initialised: zero
  return *tables;
}

bool ScoreTablesBuffer::read_scores_file(std::span<const std::uint8_t> bytes) {
  ScoreTables& t = ensure_tables();
  if (bytes.empty()) return false;
  version = bytes[0];
  if (version != 31 || bytes.size() < scores_file_size) return false;
  const std::uint8_t* body = bytes.data() + 1;
  if (game::record_checksum(body, sizeof(ScoreTables)) != le::load<std::uint64_t>(body + sizeof(ScoreTables)))
    return false;
  std::memcpy(&t, body, sizeof t);
  return true;
}

void ScoreTablesBuffer::apply_index_remap(const std::unordered_map<std::int32_t, std::int32_t>& remap) {
  ScoreTables& t = ensure_tables();
  if (retain == 0) {
    t = ScoreTables{};
    return;
  }
  std::array<std::int32_t, max_profiles> map;
  map.fill(-1);
  for (const auto& [from, to] : remap)
    if (from >= 0 && from < max_profiles) map[static_cast<std::size_t>(from)] = to;
  for_each_score_table(t, [&map](ScoreTable& table) {
    for (ScoreEntry& e : table) {
      if (e.profile == -1) continue;
      if (e.profile < 0 || e.profile >= max_profiles) {
        e.descriptor = 0;
        e.value = 0;
        e.profile = -1;
      } else {
        e.profile = map[static_cast<std::size_t>(e.profile)];
      }
    }
  });
}

std::vector<std::uint8_t> ScoreTablesBuffer::scores_file_bytes() const {
  std::vector<std::uint8_t> out(scores_file_size, 0);
  out[0] = 31;
  if (tables) std::memcpy(out.data() + 1, tables.get(), sizeof(ScoreTables));
  const std::uint64_t sum = game::record_checksum(out.data() + 1, sizeof(ScoreTables));
  std::memcpy(out.data() + 1 + sizeof(ScoreTables), &sum, sizeof sum);
  return out;
}

void ScoreTablesBuffer::write_scores_file(SaveFileBatch& batch, const SaveDataFolder& folder) const {
  batch.push_back({save_subfolder(folder, "PLAYERS") / "scores.rwm", scores_file_bytes()});
}

void ScoreTablesBuffer::clear() {
  tables.reset();
  version = 0;
  retain = 1;
}

// ---- PhantomFileStore -----------------------------------------------------------------------

void PhantomFileStore::write_files(SaveFileBatch& batch, const SaveDataFolder& folder) const {
  if (files.empty()) return;
  const std::filesystem::path phan = save_subfolder(folder, "PHAN");
  for (const auto& [name, bytes] : files) batch.push_back({phan / name, {}, bytes});
}

// ---- SaveDataStore --------------------------------------------------------------------------

SaveDataStore::SaveDataStore(SaveDataFolder* folder) : folder(folder) {}

std::vector<std::string> SaveDataStore::import_from_drive(FileContentsMap drive_files) {
  return import_from_drive(std::make_shared<const FileContentsMap>(std::move(drive_files)));
}

std::vector<std::string>
SaveDataStore::import_from_drive(std::shared_ptr<const FileContentsMap> drive_files) {
  if (!drive_files) return {};
  const FileContentsMap& drive = *drive_files;
  // The drive's files that hold nothing the game would take stay out: written, they would only
  // replace the player's own.
  std::vector<std::string> left_out;
  // The players file first: when it is damaged nothing is taken, since the fast times and
  // ghosts of the drive belong to its profiles.
  if (auto it = drive.find("PLAYERS/players.rwm"); it != drive.end()) {
    bool read = false;
    try {
      read = players.read_players_file(it->second);
    } catch (const std::runtime_error& e) {
      spdlog::error("Save Data: The drive's players.rwm was not taken: {}", e.what());
      throw std::runtime_error(std::string("The drive's save data cannot be imported: ") + e.what());
    }
    if (read && !players.phone_index.empty()) {
      players_imported = true;
    } else {
      spdlog::warn("Save Data: The drive's players.rwm holds no usable profile; it is left out");
      left_out.push_back(it->first);
      // A file of a known version was read in: what it left in the store stands for nothing.
      if (read) {
        players.clear();
        players_imported = false;
      }
    }
  }
  // The fast times name profiles by their index in the players file: the drive's stand only with
  // its profiles, and the save folder's own only with the profiles they replace.
  std::vector<std::string> texts;
  const auto name_file = [](std::string_view text, const std::string& path) {
    return left_out_files_text(text, text, {path});
  };
  bool fast_times_left_out = false;
  if (auto it = drive.find("PLAYERS/scores.rwm"); it != drive.end()) {
    if (!scores.read_scores_file(it->second)) {
      spdlog::warn("Save Data: The drive's scores.rwm is not a sound version-31 table; it is left out");
      fast_times_left_out = true;
      if (!players_imported) left_out.push_back(it->first);
    } else if (!players_imported) {
      // Read in only to be checked: without its profiles it stands for nothing.
      scores.clear();
      spdlog::warn("Save Data: The drive's scores.rwm is left out with the profiles its fast times name");
      texts.push_back(name_file("Save file holds the fast times of profiles that are left out and is left "
                                "out with them; the save folder keeps its own:",
                                it->first));
    } else {
      scores_imported = true;
    }
  }
  if (players_imported && !scores_imported) {
    spdlog::warn("Save Data: The drive's profiles come without their fast times, which start empty");
    texts.push_back(
        fast_times_left_out
            ? name_file("Save file holds no valid record and is left out; the fast times start "
                        "empty, as the save folder's own belong to the profiles the drive's replace:",
                        "PLAYERS/scores.rwm")
            : "The drive's fast times are left out, so the fast times start empty: the save "
              "folder's own belong to the profiles the drive's replace.");
  }
  if (auto it = drive.find("PLAYERS/teams.rwm"); it != drive.end()) {
    if (is_sound_teams_file(it->second)) {
      teams_bytes.assign(it->second.begin(),
                         it->second.begin() + static_cast<std::ptrdiff_t>(teams_file_size));
      teams_imported = true;
    } else {
      spdlog::warn("Save Data: The drive's teams.rwm is not a sound recent-times table; it is left out");
      left_out.push_back(it->first);
    }
  }
  bool taken_ghosts = false;
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 8; ++j) {
      const std::string name = format_phantom_file_name("", "", i, j);
      const auto it = drive.find("PHAN/" + name);
      if (it == drive.end()) continue;
      const std::size_t sound = sound_ghosts_length(it->second);
      if (sound == 0) {
        spdlog::warn("Save Data: The drive's {} holds no sound ghost; it is left out", it->first);
        left_out.push_back(it->first);
        continue;
      }
      phantoms.files[name] = std::span(it->second).first(sound);
      taken_ghosts = true;
    }
  }
  if (taken_ghosts) phantoms.drive_files.push_back(std::move(drive_files));
  if (!left_out.empty())
    texts.insert(texts.begin(),
                 left_out_files_text(
                     "Save file holds no valid record and is left out; the save folder keeps its own:",
                     "Save files hold no valid record and are left out; the save folder keeps its own:",
                     std::move(left_out)));
  return texts;
}

void SaveDataStore::apply_keep_flags() {
  players.build_index_remap();
  scores.apply_index_remap(players.index_remap);
  if (phantoms.retain == 0) phantoms.clear();
}

void SaveDataStore::commit() {
  if (factory_reset != 0) {
    clear();
    return;
  }
  if (folder == nullptr) throw std::runtime_error("Save Data: no save folder to commit to");
  apply_keep_flags();
  // Only what the drive held replaces local files, and a file the import left out is as none: a
  // drive without a players file leaves the local profiles alone. The fast times name profiles by
  // index, so they go with the players file, all or nothing: the drive's remapped to the kept
  // profiles, or empty when the drive's are left out, since the local ones name the profiles
  // replaced. The recent race times name no profile: only the drive's own table replaces the local
  // one.
  SaveFileBatch batch;
  if (players_imported) {
    players.write_players_file(batch, *folder);
    scores.write_scores_file(batch, *folder);
  }
  if (teams_imported) batch.push_back({save_subfolder(*folder, "PLAYERS") / "teams.rwm", teams_bytes});
  phantoms.write_files(batch, *folder);
  replace_save_files(batch);
  // A table the game loaded earlier in this run would otherwise be saved over what was just
  // committed.
  reload_records_on_next_use();
  const std::size_t kept = static_cast<std::size_t>(players.kept_count);
  spdlog::info("Save Data: Committed {} profiles and {} phantom files", players_imported ? kept : 0,
               phantoms.files.size());
  clear();
}

void SaveDataStore::clear() {
  players.clear();
  scores.clear();
  teams_bytes.clear();
  phantoms.clear();
  players_imported = false;
  scores_imported = false;
  teams_imported = false;
}

} // namespace tvl::neov
