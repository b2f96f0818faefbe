// Read-only ZIP archive access through libzip.
#include "platform/zip_archive.hpp"

#include <zip.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace tvl {

// Lists and reads the entries of a ZIP archive through a libzip handle that ZipArchive owns from
// open to close. get_entries stamps each entry with the archive's address and its index there, and
// read_entry uses that stamp to refuse entries of another archive or a closed one. Failures to
// open or read are logged and show in the return value.
ZipEntry::ZipEntry(const ZipArchive* owner_, std::string name_, std::uint64_t index_, std::uint64_t size_)
    : owner(owner_), name(std::move(name_)), index(index_), size(size_) {}

ZipArchive::ZipArchive(std::string path_) : path(std::move(path_)) {}

ZipArchive::~ZipArchive() { close(); }

bool ZipArchive::open() {
  if (handle != nullptr) {
    return true;
  }
  int error_code = 0;
  handle = zip_open(path.c_str(), ZIP_RDONLY, &error_code);
  if (handle == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, error_code);
    spdlog::error("ZIP File: Unable to open \"{}\": {}", path, zip_error_strerror(&error));
    zip_error_fini(&error);
    return false;
  }
  return true;
}

void ZipArchive::close() {
  if (handle != nullptr) {
    // Read-only: nothing to write back, so discard rather than close.
    zip_discard(handle);
    handle = nullptr;
  }
}

std::int64_t ZipArchive::get_nb_entries() const {
  if (handle == nullptr) {
    return 0;
  }
  // libzip reports an error as a negative count; raising it to 0 keeps the unsigned cast in
  // get_entries from turning it into a huge reserve.
  return std::max<std::int64_t>(zip_get_num_entries(handle, 0), 0);
}

std::vector<ZipEntry> ZipArchive::get_entries() const {
  std::vector<ZipEntry> entries;
  const auto count = static_cast<std::uint64_t>(get_nb_entries());
  entries.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(handle, i, 0, &st) != 0) {
      // A skipped entry makes list positions differ from archive positions, so each entry stores i
      // rather than relying on its place in the vector.
      continue;
    }
    const bool has_name = (st.valid & ZIP_STAT_NAME) != 0 && st.name != nullptr;
    const bool has_size = (st.valid & ZIP_STAT_SIZE) != 0;
    entries.push_back(ZipEntry(this, has_name ? std::string(st.name) : std::string(), i,
                               has_size ? static_cast<std::uint64_t>(st.size) : 0));
  }
  return entries;
}

std::uint64_t ZipArchive::read_entry(const ZipEntry& entry, std::vector<std::byte>& out) const {
  out.clear();
  if (!owns(entry)) {
    return 0;
  }
  zip_file_t* file = zip_fopen_index(handle, entry.index, 0);
  if (file == nullptr) {
    spdlog::error("ZIP File: Unable to open entry \"{}\": {}", entry.name, zip_strerror(handle));
    return 0;
  }
  constexpr std::uint64_t chunk = 1 << 20;
  std::uint64_t done = 0;
  while (done < entry.size) {
    const std::uint64_t want = std::min(chunk, entry.size - done);
    // The buffer grows at most 1 MiB beyond the bytes already received: an entry of 2.5 MiB is
    // requested as 1, 1 and 0.5 MiB when each read is filled, and a short read just moves the next
    // request.
    out.resize(static_cast<std::size_t>(done + want));
    const zip_int64_t got = zip_fread(file, out.data() + done, want);
    if (got <= 0) {
      if (got < 0) {
        spdlog::error("ZIP File: Unable to read entry \"{}\": {}", entry.name, zip_file_strerror(file));
      }
      // An early end of data or a read error keeps what arrived so far; done stays below
      // entry.size, which also skips the end check below.
      break;
    }
    done += static_cast<std::uint64_t>(got);
  }
  if (done == entry.size) {
    // libzip checks the CRC only when a read reaches the end of the data, so ask for one
    // byte more: a damaged entry fails here, and one that holds more than it claims too.
    std::byte extra{};
    const zip_int64_t more = zip_fread(file, &extra, 1);
    if (more < 0) {
      spdlog::error("ZIP File: Entry \"{}\" is damaged: {}", entry.name, zip_file_strerror(file));
      done = 0;
    } else if (more > 0) {
      spdlog::error("ZIP File: Entry \"{}\" holds more data than its size", entry.name);
      done = 0;
    }
  }
  zip_fclose(file);
  // Trims the unfilled part of the last chunk, and empties the buffer when the end check has set
  // done to 0.
  out.resize(static_cast<std::size_t>(done));
  return done;
}

} // namespace tvl
