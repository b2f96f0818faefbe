// Validation of the older game's audio ROMs, loose or in a ZIP archive.
#include "setup/asset_extractor.hpp"

#include "core/ignore_case.hpp"
#include "setup/task_status.hpp"
#include "setup/zip_archive_reader.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace tvl {

namespace {

// Goes by the last extension alone, ignoring case: "set.ZIP" passes, "set.zip.bak" does not.
bool extension_is_zip(const std::filesystem::path& path) {
  return equals_ignore_case(path.extension().string(), ".zip");
}

// What was checked of a ROM of the right size that no row took, and what did not match: the
// checksum where rows know one, the name where rows go by name alone.
std::string unrecognised_audio_rom_text(const AudioRomChecksumTable& rows) {
  std::string names;
  bool any_checksum = false;
  for (const AudioRomChecksum& row : rows) {
    if (row.expected_crc) {
      any_checksum = true;
    } else {
      names += (names.empty() ? "" : ", ") + std::string(row.file_name);
    }
  }
  // An empty list means no row goes by name, so only the checksum can have failed. With one
  // checksum row and two name rows B and C, names is "B, C" and the combined message below is
  // used.
  if (names.empty()) {
    return "Audio ROM did not match the expected checksum.";
  }
  if (any_checksum) {
    return "Audio ROM did not match the expected checksum, and its name is not one of " + names + ".";
  }
  return "Audio ROM has the expected size, but its name is not one of " + names + ".";
}

} // namespace

bool AssetExtractor::validate_audio_rom_file(TaskStatus& status, AssetType declared_type,
                                             const std::filesystem::path& path) {
  // Tested before the size, which an archive would not be expected to match. The archive path
  // looks for every ROM at once and uses the declared type only to address a message.
  if (extension_is_zip(path)) {
    return validate_audio_rom_zip(status, declared_type, path);
  }
  // file_size throws when the file cannot be read, so that case leaves by exception and not by the
  // return below.
  if (std::filesystem::file_size(path) != audio_rom_size) {
    push(declared_type, StatusMessageKind::Error, "Audio ROM did not match the expected file size.");
    return false;
  }
  if (status.cancel_requested()) {
    return false;
  }
  const Crc32Result checksum = crc32_of_file(status, *status_queue, declared_type, path);
  if (!checksum || status.cancel_requested()) {
    return false;
  }
  // The checksum or name decides the type, so a ROM picked in the wrong slot is recorded and
  // reported under the one it belongs to.
  const AssetType found = identify_audio_rom(declared_type, true, checksum, path, {});
  if (found == AssetType::None) {
    return false;
  }
  push(found, StatusMessageKind::Verified, "");
  return true;
}

// Callers must have checked the size already: a match is recorded with audio_rom_size, unmeasured.
// Checksums are tried over all rows before any name, so a misleading name cannot override a known
// checksum.
AssetType AssetExtractor::identify_audio_rom(AssetType declared_type, bool report, Crc32Result checksum,
                                             const std::filesystem::path& path, std::string_view entry_name) {
  if (!checksum) {
    return AssetType::None;
  }
  for (const AudioRomChecksum& row : checksums) {
    if (row.expected_crc == *checksum) {
      record_source(row.type, path, std::string(entry_name), audio_rom_size);
      return row.type;
    }
  }
  for (const AudioRomChecksum& row : checksums) {
    if (row.first_game_crc == *checksum) {
      if (report) {
        push(row.type, StatusMessageKind::Error,
             "Audio ROM was from the original Hillrun and will not work.");
      }
      // Returning here keeps a ROM of the first game from being accepted by name further down.
      return AssetType::None;
    }
  }
  // Rows without a known checksum take a ROM of the right size by its file or entry name.
  std::string_view name = entry_name;
  // Declared outside the branch because name is only a view into it and is still read in the loop
  // below.
  std::string file_name;
  if (name.empty()) {
    file_name = path.filename().string();
    name = file_name;
  } else if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
    // Drops the folders inside the archive: for "roms/a.bin" the slash is at 4, so 5 characters go
    // and "a.bin" is compared.
    name.remove_prefix(slash + 1);
  }
  for (const AudioRomChecksum& row : checksums) {
    if (!row.expected_crc && equals_ignore_case(name, row.file_name)) {
      spdlog::warn("Setup: The checksum of audio ROM {} could not be verified (CRC-32 {:08x})",
                   entry_name.empty() ? path.string() : path.string() + ":" + std::string(entry_name),
                   *checksum);
      record_source(row.type, path, std::string(entry_name), audio_rom_size);
      return row.type;
    }
  }
  if (report) {
    // The text is built at run time, so it goes through push_inline; push takes static text.
    push_inline(declared_type, StatusMessageKind::Error, unrecognised_audio_rom_text(checksums));
  }
  return AssetType::None;
}

bool AssetExtractor::validate_audio_rom_zip(TaskStatus& status, AssetType declared_type,
                                            const std::filesystem::path& path) {
  const ZipArchiveReader reader(path);
  if (status.cancel_requested()) {
    return false;
  }
  const std::vector<const ZipEntry*> candidates = rom_sized_zip_entries(reader.entries);
  if (status.cancel_requested()) {
    return false;
  }
  if (candidates.empty()) {
    push(declared_type, StatusMessageKind::Error,
         "Unable to find audio ROMs of the expected size when decompressed within the ZIP file.");
    // The message is already queued, so only the state is set.
    status.set_state(TaskState::Failed);
    return false;
  }
  for (const ZipEntry* entry : candidates) {
    if (status.cancel_requested()) {
      return false;
    }
    const std::vector<std::byte> data = reader.read_zip_entry(*entry);
    if (data.size() != entry->get_size()) {
      // A damaged entry cannot be any ROM; the count below reports what is missing.
      spdlog::error("Setup: Unable to read {} from {}", entry->get_name(), path.string());
      continue;
    }
    // The result is dropped because a match is stored in the sources, which the count below reads
    // back. Reporting is off, so unrelated entries of the same size raise no errors.
    identify_audio_rom(declared_type, false, crc32_of_bytes(data), path, entry->get_name());
  }
  int verified = 0;
  for (const AudioRomChecksum& row : checksums) {
    if (status.cancel_requested()) {
      return false;
    }
    const std::optional<AssetSource> source = find_source(row.type);
    if (source && !source->path.empty()) {
      // Sent as each ROM is found, before the total is known: with three present, three Verified
      // messages precede the failure.
      push(row.type, StatusMessageKind::Verified, "");
      ++verified;
    }
  }
  if (verified < 4) {
    status.fail("Unable to find all audio ROMs within the ZIP file.");
    return false;
  }
  status.set_state(TaskState::Succeeded);
  return true;
}

} // namespace tvl
