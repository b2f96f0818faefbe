// Read-only ZIP archive and entry types over libzip (the small part of libzippp the program needs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct zip;

namespace tvl {

class ZipArchive;

// One entry as listed by its archive; a default entry belongs to no archive.
class ZipEntry {
public:
  ZipEntry() = default;

  const std::string& get_name() const { return name; }
  std::uint64_t get_size() const { return size; }
  std::uint64_t get_index() const { return index; }
  bool is_directory() const { return !name.empty() && name.back() == '/'; }
  bool is_file() const { return !is_directory(); }
  bool is_null() const { return owner == nullptr; }

private:
  friend class ZipArchive;
  ZipEntry(const ZipArchive* owner, std::string name, std::uint64_t index, std::uint64_t size);

  const ZipArchive* owner = nullptr;
  std::string name;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
};

class ZipArchive {
public:
  explicit ZipArchive(std::string path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens read-only; libzip's error text is logged, not thrown.
  bool open();
  void close();
  bool is_open() const { return handle != nullptr; }
  const std::string& get_path() const { return path; }

  // 0 when the archive is not open.
  std::int64_t get_nb_entries() const;
  std::vector<ZipEntry> get_entries() const;

  // Reads the entry's uncompressed data, growing `out` only as data arrives so that a size
  // claimed by the archive never decides an allocation on its own. Returns the bytes read;
  // fewer than the entry's size means the data could not be read in full.
  std::uint64_t read_entry(const ZipEntry& entry, std::vector<std::byte>& out) const;

  bool owns(const ZipEntry& entry) const { return entry.owner == this && is_open(); }

private:
  std::string path;
  zip* handle = nullptr;
};

} // namespace tvl
