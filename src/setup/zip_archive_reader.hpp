// Lookups over a ZIP archive of audio ROMs: ROM-sized entries, entries by name, their bytes.
#pragma once

#include "platform/zip_archive.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace tvl {

// Uncompressed size of one audio ROM.
inline constexpr std::uint64_t audio_rom_size = 0x200000;

// Most entries an archive of audio ROMs may hold before it is refused.
inline constexpr std::int64_t max_zip_entries = 100000;

// What the lookups return when nothing matches.
extern const ZipEntry empty_zip_entry;

class ZipArchiveReader {
public:
  explicit ZipArchiveReader(std::filesystem::path path);
  ~ZipArchiveReader();
  ZipArchiveReader(const ZipArchiveReader&) = delete;
  ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

  // Empty when the entry is not this archive's or cannot be read in full.
  std::vector<std::byte> read_zip_entry(const ZipEntry& entry) const;
  // Throws when the entry cannot be read in full (nothing is written then) or the host file
  // cannot be written.
  void extract_zip_entry(const ZipEntry& entry, const std::filesystem::path& host_file) const;

  std::filesystem::path path;

private:
  ZipArchive archive;

public:
  // Every entry in archive order, listed once at construction.
  std::vector<ZipEntry> entries;
};

const ZipEntry& find_zip_entry(std::span<const ZipEntry> entries, std::string_view name);
std::vector<const ZipEntry*> rom_sized_zip_entries(std::span<const ZipEntry> entries);

} // namespace tvl
