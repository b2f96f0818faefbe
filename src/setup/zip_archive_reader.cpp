// Reading audio ROMs out of a ZIP archive.
#include "setup/zip_archive_reader.hpp"

#include "platform/atomic_file.hpp"

#include <spdlog/spdlog.h>

#include <fstream>
#include <stdexcept>
#include <utility>

namespace tvl {

// Lists a ZIP archive's entries once, then reads entries into memory or writes them to host files.
// Extraction goes through read_zip_entry, which reports failure as an empty vector, so its caller
// has to compare sizes. The lookups return references and pointers into the caller's span, which
// must outlive them; a failed search by name returns this shared blank entry instead.
const ZipEntry empty_zip_entry{};

// The archive is opened from the member path, which is declared before it and so already holds the
// moved value.
ZipArchiveReader::ZipArchiveReader(std::filesystem::path path_)
    : path(std::move(path_)), archive(path.string()) {
  // An archive that cannot be opened is simply one without entries; callers report that.
  if (!archive.open()) {
    return;
  }
  if (archive.get_nb_entries() > max_zip_entries) {
    throw std::runtime_error("ZIP file had more entries than expected");
  }
  entries = archive.get_entries();
}

ZipArchiveReader::~ZipArchiveReader() { archive.close(); }

std::vector<std::byte> ZipArchiveReader::read_zip_entry(const ZipEntry& entry) const {
  std::vector<std::byte> data;
  // A foreign entry of size zero would pass the size test, hence the separate ownership test.
  if (archive.read_entry(entry, data) != entry.get_size() || !archive.owns(entry)) {
    data.clear();
  }
  return data;
}

void ZipArchiveReader::extract_zip_entry(const ZipEntry& entry,
                                         const std::filesystem::path& host_file) const {
  try {
    const std::vector<std::byte> data = read_zip_entry(entry);
    // A short read must not leave a truncated ROM behind that later looks installed.
    if (data.size() != entry.get_size() || !archive.owns(entry)) {
      throw std::runtime_error("Unable to read \"" + entry.get_name() + "\" from the ZIP file " +
                               path.string());
    }
    platform::replace_file_with(host_file, [&](const std::filesystem::path& temp) {
      platform::FileWriter out(temp, host_file);
      out.write(data.data(), data.size());
      // Closed inside the callback, so the temporary file is finished before replace_file_with
      // carries on.
      out.close();
    });
  } catch (const std::exception& e) {
    spdlog::error("ZIP File: Failed to copy file to target directory: {}", e.what());
    throw;
  }
}

// Compares whole names exactly; of entries sharing a name, the first in the span wins.
const ZipEntry& find_zip_entry(std::span<const ZipEntry> entries, std::string_view name) {
  for (const ZipEntry& entry : entries) {
    if (entry.get_name() == name) {
      return entry;
    }
  }
  return empty_zip_entry;
}

std::vector<const ZipEntry*> rom_sized_zip_entries(std::span<const ZipEntry> entries) {
  std::vector<const ZipEntry*> result;
  for (const ZipEntry& entry : entries) {
    if (entry.is_file() && entry.get_size() == audio_rom_size) {
      result.push_back(&entry);
    }
  }
  return result;
}

} // namespace tvl
