// The save-data store: import from a drive's files, keep choices, remap and commit.
#include "neov/save_data_store.hpp"

#include "core/save_data_folder.hpp"
#include "assets/little_endian.hpp"
#include "game/record_checksum.hpp"
#include "neov/ghost_files.hpp"
#include "neov/players_file.hpp"
#include "neov/save_file.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tvl::neov {

namespace {

constexpr std::int32_t max_profiles = 1024;
constexpr std::size_t players_header_size = 5;

[[noreturn]] void bad_players_file(const char* why) {
  throw std::runtime_error(std::string("Invalid players file: ") + why);
}

} // namespace

std::uint64_t drive_save_file_limit(std::string_view drive_path) {
  if (drive_path == "PLAYERS/players.rwm") return players_file_limit;
  if (drive_path == "PLAYERS/scores.rwm") return scores_file_size;
  if (drive_path == "PLAYERS/teams.rwm") return teams_file_size;
  if (drive_path.starts_with("PHAN/")) return ghost_file_limit;
  return 0;
}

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

void ScoreTablesBuffer::read_scores_file(std::span<const std::uint8_t> bytes) {
  ScoreTables& t = ensure_tables();
  if (bytes.empty()) return;
  version = bytes[0];
  if (version != 31 || bytes.size() < scores_file_size) return;
  const std::uint8_t* body = bytes.data() + 1;
  if (game::record_checksum(body, sizeof(ScoreTables)) != le::load<std::uint64_t>(body + sizeof(ScoreTables)))
    return;
  std::memcpy(&t, body, sizeof t);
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
  for (const auto& [name, bytes] : files) batch.push_back({phan / name, bytes});
}

// ---- SaveDataStore --------------------------------------------------------------------------

SaveDataStore::SaveDataStore(SaveDataFolder* folder) : folder(folder) {}

void SaveDataStore::import_from_drive(const FileContentsMap& drive_files) {
  // The players file first: when it is damaged nothing is taken, since the fast times and
  // ghosts of the drive belong to its profiles.
  if (auto it = drive_files.find("PLAYERS/players.rwm"); it != drive_files.end()) {
    try {
      if (players.read_players_file(it->second)) players_imported = true;
    } catch (const std::runtime_error& e) {
      spdlog::error("Save Data: The drive's players.rwm was not taken: {}", e.what());
      throw std::runtime_error(std::string("The drive's save data cannot be imported: ") + e.what());
    }
  }
  if (auto it = drive_files.find("PLAYERS/scores.rwm"); it != drive_files.end()) {
    scores.read_scores_file(it->second);
    scores_imported = true;
    if (scores.version != 31 || it->second.size() < scores_file_size)
      spdlog::warn(
          "Save Data: The drive's scores.rwm is not a version-31 table; its fast times are left out");
  }
  if (auto it = drive_files.find("PLAYERS/teams.rwm"); it != drive_files.end()) {
    teams_bytes = it->second;
    teams_imported = true;
  }
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 8; ++j) {
      const std::string name = format_phantom_file_name("", "", i, j);
      if (auto it = drive_files.find("PHAN/" + name); it != drive_files.end())
        phantoms.files[name] = it->second;
    }
  }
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
  // Only what the drive held replaces local files: a drive without a players file leaves the
  // local profiles alone. New profile indices need a matching scores file, zeroed when the
  // drive had none; and the drive's records replace the local recent race times with its own,
  // an empty teams.rwm (which the game reads as an all-zero table) when it had none.
  // All or nothing: profiles and the fast times that name them by index must never disagree.
  SaveFileBatch batch;
  if (players_imported) players.write_players_file(batch, *folder);
  if (players_imported || scores_imported) scores.write_scores_file(batch, *folder);
  if (players_imported || scores_imported || teams_imported) {
    const std::size_t n = std::min(teams_bytes.size(), teams_file_size);
    batch.push_back({save_subfolder(*folder, "PLAYERS") / "teams.rwm",
                     std::vector<std::uint8_t>(teams_bytes.begin(),
                                               teams_bytes.begin() + static_cast<std::ptrdiff_t>(n))});
  }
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
