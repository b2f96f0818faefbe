// The newer game's save data taken over from an arcade drive: players, fast times, recent times
// and phantom files held as copies, chosen profile by profile, then committed to the save folder.
#pragma once

#include "neov/player_profile.hpp"
#include "neov/save_file.hpp"
#include "neov/score_tables.hpp"
#include "setup/file_contents_map.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace tvl {
class SaveDataFolder;
}

namespace tvl::neov {

class PlayerStore {
public:
  // Takes in a players.rwm from its bytes; false (logged, nothing taken) for an unknown version.
  // Raises std::runtime_error ("Invalid players file: ...") for a file that ends early or has a
  // negative count; the store is then left as it was.
  bool read_players_file(std::span<const std::uint8_t> bytes);
  // Version 25, the kept records in order as the count, zero records up to 1024.
  std::vector<std::uint8_t> players_file_bytes();
  // Adds players.rwm in the PLAYERS folder (created when missing) to the batch.
  void write_players_file(SaveFileBatch& batch, const SaveDataFolder& folder);

  bool is_kept(const PhoneKey& phone) const;
  void set_kept(const PhoneKey& phone, bool keep);
  void set_keep_all(bool keep);
  void build_index_remap();
  void clear();

  bool empty() const { return records.empty(); }
  std::size_t size() const { return records.size(); }

  // The usable profiles of the imported file, in file order.
  std::vector<PlayerProfile> records;
  // Phone -> position in the imported file (its profile index there).
  std::unordered_map<PhoneKey, std::int32_t, PhoneKeyHash> phone_index;
  // One bit per position of the imported file.
  std::vector<bool> keep;
  std::int32_t kept_count = 0;
  // Imported profile index -> index in the committed file.
  std::unordered_map<std::int32_t, std::int32_t> index_remap;

private:
  void recount();
};

class ScoreTablesBuffer {
public:
  // Takes in a scores.rwm; a file of another version, too short or with a bad checksum leaves the
  // copy as it was (zero when new) and gives false.
  bool read_scores_file(std::span<const std::uint8_t> bytes);
  // Zeroes the tables when not retained; else maps profile indices through the remap.
  void apply_index_remap(const std::unordered_map<std::int32_t, std::int32_t>& remap);
  std::vector<std::uint8_t> scores_file_bytes() const;
  // Adds scores.rwm in the PLAYERS folder (created when missing) to the batch.
  void write_scores_file(SaveFileBatch& batch, const SaveDataFolder& folder) const;
  // Frees the copy; retain back to 1.
  void clear();
  // A zeroed copy when there is none.
  ScoreTables& ensure_tables();

  std::uint8_t version = 0;
  // "Retain Fast Times".
  std::uint8_t retain = 1;
  std::unique_ptr<ScoreTables> tables;
};

class PhantomFileStore {
public:
  // Adds every stored file in the PHAN folder (created when there is one) to the batch, which
  // borrows the bytes: the store must outlive the batch's writing.
  void write_files(SaveFileBatch& batch, const SaveDataFolder& folder) const;
  void clear() {
    files.clear();
    drive_files.clear();
  }

  // "Retain Phantom Photons (Ghosts)".
  std::uint8_t retain = 1;
  // File name (phan1_3.rom) -> its ghosts: the drive's file up to the end of its last sound record,
  // seen in place in the drive's files.
  std::unordered_map<std::string, std::span<const std::uint8_t>> files;
  // The drive's files that `files` sees into, of every import since the last clear.
  std::vector<std::shared_ptr<const FileContentsMap>> drive_files;
};

class SaveDataStore {
public:
  explicit SaveDataStore(SaveDataFolder* folder);
  SaveDataStore(const SaveDataStore&) = delete;
  SaveDataStore& operator=(const SaveDataStore&) = delete;

  // Takes PLAYERS/players.rwm, PLAYERS/scores.rwm, PLAYERS/teams.rwm and PHAN/phan{i}_{j}.rom
  // (i, j in 1..8) from the drive's files, which it shares rather than copies. A file that holds no
  // valid record (no usable profile, a fast-time or recent-times table that fails its checks, no
  // sound ghost) is left out, so that the save folder keeps its own; so are the fast times of a
  // drive whose profiles are left out. Taken profiles without fast times replace the save folder's
  // with their fast times empty. The texts returned say each of these, for the drive's row. A
  // damaged players.rwm raises std::runtime_error naming it and its fault, before anything is taken.
  std::vector<std::string> import_from_drive(std::shared_ptr<const FileContentsMap> drive_files);
  std::vector<std::string> import_from_drive(FileContentsMap drive_files);
  void apply_keep_flags();
  // Writes what was imported into the save folder as one (the previous files kept as .bak
  // copies), then clears the store; with factory_reset set only clears. Raises
  // std::runtime_error naming the file and cause of a failure: the save folder is then as it
  // was and the store keeps the import.
  void commit();
  void clear();

  // Whether import_from_drive took each file.
  bool has_players() const { return players_imported; }
  bool has_scores() const { return scores_imported; }
  bool has_teams() const { return teams_imported; }

  SaveDataFolder* folder;
  std::uint8_t factory_reset = 0;
  PlayerStore players;
  ScoreTablesBuffer scores;
  PhantomFileStore phantoms;
  // The drive's teams.rwm as the game reads it: its first teams_file_size bytes.
  std::vector<std::uint8_t> teams_bytes;

private:
  bool players_imported = false;
  bool scores_imported = false;
  bool teams_imported = false;
};

} // namespace tvl::neov
