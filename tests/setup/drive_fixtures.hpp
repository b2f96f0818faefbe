// Arcade drives of each game built from the real manifests, for validation and extraction tests.
#pragma once

#include "support/afs_image_writer.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tvl::test {

enum class DriveKind { Cragmoor, Hillrn, Neovis, Neoviste, Neovisse };

struct DriveFixture {
  AfsImageWriter writer{8192};
  // Every file put on the drive, by its drive path.
  std::map<std::string, std::vector<std::uint8_t>> files;
  // Contents that add() puts on the drive instead of the ones it is given, by drive path.
  std::map<std::string, std::vector<std::uint8_t>> replace;

  void add(const std::string& path, std::vector<std::uint8_t> data);
  std::vector<std::uint8_t> build() { return writer.build(); }
};

// Small distinct contents for a drive path.
std::vector<std::uint8_t> drive_file_bytes(const std::string& path, std::size_t size);

// All required manifest files of the kind, its version or marker files and, for the newer
// game, save files the game takes: PLAYERS/players.rwm (one profile), scores.rwm, teams.rwm,
// PHAN/phan1_1.rom (one ghost), PHAN/phan7_8.rom (two), and PHAN/phan2_3.rom (63 bytes, too
// small to import). Of the optional
// files only TRACKS/TRACK1/progress.rom, CARS/CAR1/COL1/dobs.rom (4 bytes, below its minimum)
// and CARS/CAR1/COL2/dobs.rom exist. Files named in replace get those contents instead.
DriveFixture make_drive(DriveKind kind, std::map<std::string, std::vector<std::uint8_t>> replace = {});

} // namespace tvl::test
