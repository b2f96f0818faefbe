// Arcade drives of each game built from the real manifests.
#include "drive_fixtures.hpp"

#include "core/asset_manifest.hpp"
#include "support/save_data_writers.hpp"

#include <memory>

namespace tvl::test {

// Builds arcade drives in memory for the setup tests. make_drive picks a manifest by kind and
// passes each file through add(), which records the same bytes in the files map and in the image
// writer, so a test can compare what was extracted with what went in. Contents and sizes derive
// from the drive path alone, so they repeat on every run.
void DriveFixture::add(const std::string& path, std::vector<std::uint8_t> data) {
  if (const auto it = replace.find(path); it != replace.end()) data = it->second;
  files[path] = data;
  writer.add_file(path, std::move(data));
}

// An FNV-1a hash of the path seeds a 32-bit xorshift generator, and each byte is the low eight
// bits of its next state. A shorter size therefore gives a prefix of a longer one.
std::vector<std::uint8_t> drive_file_bytes(const std::string& path, std::size_t size) {
  std::uint32_t h = 2166136261u;
  for (const char c : path) {
    h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
  }
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    bytes[i] = static_cast<std::uint8_t>(h);
  }
  return bytes;
}

namespace {

// Ranges from 200 to 971 bytes: path bytes 10 and 9 give 200 + 30 + 2 = 232.
std::size_t size_for(const std::string& path) {
  return 200 + drive_file_bytes(path, 2)[0] * 3u + drive_file_bytes(path, 2)[1] % 7u;
}

std::vector<std::uint8_t> text_bytes(const char* text) {
  const std::string s(text);
  return {s.begin(), s.end()};
}

} // namespace

DriveFixture make_drive(DriveKind kind, std::map<std::string, std::vector<std::uint8_t>> replace) {
  DriveFixture drive;
  // Must be set before the first add(), which looks up replacements as files arrive.
  drive.replace = std::move(replace);
  AssetType manifest_type = AssetType::CragmoorDrive;
  switch (kind) {
    case DriveKind::Cragmoor: manifest_type = AssetType::CragmoorDrive; break;
    case DriveKind::Hillrn: manifest_type = AssetType::HillrnDrive; break;
    case DriveKind::Neovis:
    case DriveKind::Neoviste: manifest_type = AssetType::NeovisteDrive; break;
    case DriveKind::Neovisse: manifest_type = AssetType::NeovisseDrive; break;
  }
  for (const ManifestEntry& entry : build_asset_manifest(manifest_type)) {
    if (entry.required != 0) {
      drive.add(entry.path, drive_file_bytes(entry.path, size_for(entry.path)));
    }
  }
  if (kind == DriveKind::Cragmoor || kind == DriveKind::Hillrn) {
    return drive;
  }
  drive.add("TRACKS/TRACK1/progress.rom", drive_file_bytes("progress", 300));
  drive.add("CARS/CAR1/COL1/dobs.rom", drive_file_bytes("dobs1", 4));
  drive.add("CARS/CAR1/COL2/dobs.rom", drive_file_bytes("dobs2", 50));
  drive.add("upd_vers", text_bytes("1.02\r\n"));
  // Neovis shares Neoviste's manifest and gets no game_version, the only difference between the
  // two drives.
  if (kind == DriveKind::Neoviste) {
    drive.add("game_version", text_bytes("0.57\r\n"));
  } else if (kind == DriveKind::Neovisse) {
    drive.add("game_version", text_bytes("1.10\r\n"));
  }
  drive.add("PLAYERS/players.rwm",
            neov::test::players_file(25, {neov::test::make_profile("ANN", "5550001111", 2000, 120, 4)}));
  drive.add("PLAYERS/scores.rwm", neov::test::scores_file(*std::make_unique<neov::ScoreTables>()));
  drive.add("PLAYERS/teams.rwm", neov::test::teams_file(neov::RecentTimesTable{}, 0));
  drive.add("PHAN/phan1_1.rom", neov::test::phantom_file({180000}, 1));
  drive.add("PHAN/phan2_3.rom", drive_file_bytes("phan2_3", 63));
  // Kept last: the unreadable save file test cuts a raw dump at this file's data and expects the
  // other files to survive.
  drive.add("PHAN/phan7_8.rom", neov::test::phantom_file({170000, 190000}, 8));
  return drive;
}

} // namespace tvl::test
