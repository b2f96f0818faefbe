// Home blocks, index.sys, file headers and directory walk of the arcade drive's file system.
#include "setup/arcade_file_system.hpp"

#include "platform/atomic_file.hpp"
#include "setup/task_status.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include <spdlog/spdlog.h>

namespace tvl {

namespace {

constexpr std::uint64_t max_home_search_blocks = 512000;
constexpr std::size_t header_bytes_read = 504;
constexpr std::size_t extents_per_list = 20;
constexpr std::size_t extent_list_offset = 24;
constexpr std::size_t extent_list_bytes = 160;
constexpr std::uint8_t directory_type = 2;
// Trees deeper than this are taken as damaged rather than risking the stack.
constexpr std::size_t max_directory_depth = 256;
// All directories of a real drive together hold well under a megabyte. A damaged drive may
// list directories over and over; every visit counts at least one block against this budget,
// which keeps the walk from reading or holding gigabytes.
constexpr std::uint64_t max_directory_bytes = 16u << 20;
// A directory record names its file with 24 bits: index.sys entries past these cannot be
// reached, and an index.sys longer than them is damaged.
constexpr std::uint64_t max_index_entries = std::uint64_t{1} << 24;
// Far more files than any drive of the games holds (a file reachable by several paths counts
// once per path).
constexpr std::size_t max_file_records = std::size_t{1} << 17;
// Copies are merged and written in slices of this size (whole blocks and whole index.sys
// entries) so a large file never needs its copies in memory at once.
constexpr std::uint64_t slice_bytes = 3u << 20;
// The longest directory record: the file number, the length byte and a 256-byte name.
constexpr std::uint64_t max_directory_record = 4 + 1 + 256;
// The record list is reserved up front for the used entries of index.sys, but never past this
// count (a few megabytes): a damaged drive may fill index.sys with millions of entries.
constexpr std::size_t max_reserved_records = 4096;

std::uint32_t load_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

[[noreturn]] void throw_invalid_address() {
  throw std::filesystem::filesystem_error("Attempted to read from invalid address",
                                          std::make_error_code(std::errc::invalid_seek));
}

// Leading extents of one list: those before the first start block 0.
std::uint32_t count_extents(const std::array<Extent, 20>& list) {
  std::uint32_t n = 0;
  while (n < extents_per_list && list[n].start_block != 0) {
    ++n;
  }
  return n;
}

} // namespace

struct ArcadeFileSystem::Header {
  std::array<std::uint8_t, header_bytes_read> bytes{};

  std::uint32_t id() const { return load_u32(bytes.data()); }
  std::uint32_t size() const { return load_u32(bytes.data() + 4); }
  std::uint8_t type() const { return bytes[13]; }
  std::array<Extent, 20> extent_list(std::size_t copy) const {
    std::array<Extent, 20> list{};
    const std::uint8_t* p = bytes.data() + extent_list_offset + extent_list_bytes * copy;
    for (std::size_t i = 0; i < extents_per_list; ++i) {
      list[i].start_block = load_u32(p + i * 8);
      list[i].block_count = load_u32(p + i * 8 + 4);
    }
    return list;
  }
};

// Reads any byte range of one copy of a file: its extents laid end to end, cut to the
// file's size, with zero bytes where the extents hold less than the size.
class ArcadeFileSystem::CopyReader {
public:
  CopyReader(const ArcadeFileSystem& fs, const std::array<Extent, 20>& list, std::uint32_t count) : fs_(fs) {
    for (std::uint32_t i = 0; i < count; ++i) {
      // Every extent must lie on the image, even one past the file's size.
      const std::optional<BlockRun> blocks = fs.image_blocks(list[i]);
      if (!blocks) {
        throw_invalid_address();
      }
      const std::uint64_t length = blocks->count * block_size;
      pieces_.push_back({blocks->first * block_size, length});
      held_ += length;
    }
  }

  // Bytes the extents hold; the copy reads as zeros past them.
  std::uint64_t held() const { return held_; }

  // Fills `out` with bytes [pos, pos + out.size()) of the copy.
  void read(std::uint64_t pos, std::span<std::uint8_t> out) const {
    std::uint64_t logical = 0;
    std::size_t done = 0;
    for (const Piece& piece : pieces_) {
      if (done == out.size()) {
        break;
      }
      const std::uint64_t want = pos + done;
      if (want < logical + piece.length) {
        const std::uint64_t in_piece = want - logical;
        const std::uint64_t take = std::min<std::uint64_t>(piece.length - in_piece, out.size() - done);
        if (!fs_.image_->read(out.subspan(done, take), piece.offset + in_piece, take)) {
          throw_invalid_address();
        }
        done += take;
      }
      logical += piece.length;
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::uint8_t{0});
  }

private:
  struct Piece {
    std::uint64_t offset;
    std::uint64_t length;
  };
  const ArcadeFileSystem& fs_;
  std::vector<Piece> pieces_;
  std::uint64_t held_ = 0;
};

namespace {

// Merges one slice of the copies into `out`; returns false where the copies stop agreeing
// (and `out` then ends at that position).
bool merge_slice(const std::vector<std::vector<std::uint8_t>>& copies, std::size_t length,
                 std::vector<std::uint8_t>& out) {
  if (copies.size() == 1) {
    out.insert(out.end(), copies[0].begin(), copies[0].begin() + static_cast<std::ptrdiff_t>(length));
    return true;
  }
  const auto& a = copies[0];
  const auto& b = copies[1];
  if (copies.size() == 2) {
    for (std::size_t i = 0; i < length; ++i) {
      if (a[i] != b[i]) {
        return false;
      }
      out.push_back(a[i]);
    }
    return true;
  }
  const auto& c = copies[2];
  for (std::size_t i = 0; i < length; ++i) {
    if (a[i] == b[i] || a[i] == c[i]) {
      out.push_back(a[i]);
    } else if (b[i] == c[i]) {
      out.push_back(b[i]);
    } else {
      return false;
    }
  }
  return true;
}

} // namespace

ArcadeFileSystem::ArcadeFileSystem(std::unique_ptr<DiskImage> image) : image_(std::move(image)) {
  read_home_blocks();

  std::vector<FileRecord> complete;
  bool have_complete = false;
  std::vector<FileRecord> attempt;
  // The home block and index.sys header of the copy whose list is kept.
  std::array<std::uint8_t, 152> complete_home_block{};
  std::array<std::uint8_t, 504> complete_index_header{};
  for (int copy = 0; copy < 3; ++copy) {
    if (copy > 0 && home_blocks_.block_numbers[static_cast<std::size_t>(copy)] == 0) {
      continue;
    }
    // Each attempt starts from an empty list, so a failed one leaves only what it reached.
    attempt.clear();
    try {
      load_index(copy);
      attempt.reserve(std::min(index_.size(), max_reserved_records));
      walk_tree(attempt);
      // A later copy that fails midway must not replace a list an earlier copy
      // produced in full; among complete lists the last one wins.
      complete = std::move(attempt);
      attempt.clear();
      have_complete = true;
      complete_home_block = home_block_;
      complete_index_header = index_header_;
    } catch (const std::exception& e) {
      spdlog::error("Error while reading data using home block #{:d}: {}", copy + 1, e.what());
    }
  }
  if (have_complete) {
    home_block_ = complete_home_block;
    index_header_ = complete_index_header;
  }
  const std::vector<FileRecord>& chosen = have_complete ? complete : attempt;
  files_.reserve(chosen.size());
  for (const FileRecord& record : chosen) {
    files_.try_emplace(record.full_path, record);
  }
}

void ArcadeFileSystem::read_block(std::uint64_t block, std::span<std::uint8_t> out) const {
  const std::uint64_t offset = (block + partition_shift_) * block_size;
  if (!image_->read(out.first(block_size), offset, block_size)) {
    throw_invalid_address();
  }
}

std::optional<BlockRun> ArcadeFileSystem::image_blocks(const Extent& extent) const {
  const BlockRun blocks{std::uint64_t{extent.start_block} + partition_shift_, extent.block_count};
  if (blocks.end() > image_->size() / block_size) {
    return std::nullopt;
  }
  return blocks;
}

void ArcadeFileSystem::read_home_blocks() {
  partition_shift_ = 0;
  auto& first = home_blocks_.blocks[0];
  read_block(2, first);
  if (load_u32(first.data()) == home_block_id) {
    partition_shift_ = 1;
  } else {
    read_block(1, first);
    if (load_u32(first.data()) != home_block_id) {
      throw std::runtime_error("Home block does not have expected ID");
    }
  }
  home_blocks_.block_numbers[0] = 1;

  const std::uint64_t n = std::min(image_->size() / block_size, max_home_search_blocks);
  const std::uint64_t candidates[2] = {((n / 3) & ~std::uint64_t{0xFF}) + 1,
                                       ((2 * n / 3) & ~std::uint64_t{0xFF}) + 1};
  for (std::size_t i = 0; i < 2; ++i) {
    if (candidates[i] >= n) {
      continue;
    }
    std::array<std::uint8_t, block_size> block{};
    read_block(candidates[i], block);
    if (load_u32(block.data()) == home_block_id) {
      home_blocks_.block_numbers[i + 1] = static_cast<std::uint32_t>(candidates[i]);
      home_blocks_.blocks[i + 1] = block;
    }
  }
}

ArcadeFileSystem::Header ArcadeFileSystem::read_header(const IndexEntry& entry,
                                                       std::uint32_t expected_id) const {
  std::array<std::uint8_t, block_size> block{};
  for (std::uint32_t number : entry.header_blocks) {
    read_block(number, block);
    if (load_u32(block.data()) == expected_id) {
      Header header;
      std::memcpy(header.bytes.data(), block.data(), header_bytes_read);
      return header;
    }
  }
  throw std::runtime_error("Block does not have expected index.sys or file header");
}

std::uint64_t
ArcadeFileSystem::stream_merged(const std::array<std::array<Extent, 20>, 3>& lists, std::uint32_t size,
                                std::uint64_t limit,
                                const std::function<void(std::span<const std::uint8_t>)>& sink) const {
  // The copies are the leading lists that hold extents; a list after an empty one is unused.
  std::vector<CopyReader> readers;
  std::uint64_t held = 0;
  for (const auto& list : lists) {
    const std::uint32_t count = count_extents(list);
    if (count == 0) {
      break;
    }
    readers.emplace_back(*this, list, count);
    held = std::max(held, readers.back().held());
  }
  if (readers.empty()) {
    return 0;
  }
  // Past what every copy's extents hold all copies read as zeros and agree, so only that part
  // is read: a size field cannot make the reader hold more than the drive has.
  const std::uint64_t end = std::min<std::uint64_t>({size, held, limit});
  std::vector<std::vector<std::uint8_t>> slices(readers.size());
  std::vector<std::uint8_t> merged;
  for (std::uint64_t pos = 0; pos < end; pos += slice_bytes) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(slice_bytes, end - pos));
    for (std::size_t i = 0; i < readers.size(); ++i) {
      slices[i].resize(length);
      readers[i].read(pos, slices[i]);
    }
    merged.clear();
    const bool agreed = merge_slice(slices, length, merged);
    sink(merged);
    if (!agreed) {
      return pos + merged.size();
    }
  }
  return size;
}

std::vector<std::uint8_t> ArcadeFileSystem::read_merged(const std::array<std::array<Extent, 20>, 3>& lists,
                                                        std::uint32_t size) const {
  // Only what the extents hold is read; the zeros past them, up to the size, are added in one step.
  // Callers bound the size with fits_in_image first, as the extraction does.
  std::vector<std::uint8_t> out;
  const std::uint64_t length = stream_merged(lists, size, size, [&](std::span<const std::uint8_t> part) {
    out.insert(out.end(), part.begin(), part.end());
  });
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// Past its extents a directory reads as zeros, which end it: no record can start there, and one
// that starts inside them ends within one record's length.
std::vector<std::uint8_t> ArcadeFileSystem::read_header_data(const Header& header,
                                                             std::uint64_t limit) const {
  std::vector<std::uint8_t> out;
  const std::uint64_t length = stream_merged(
      {header.extent_list(0), header.extent_list(1), header.extent_list(2)}, header.size(), limit,
      [&](std::span<const std::uint8_t> part) { out.insert(out.end(), part.begin(), part.end()); });
  // Zeros past the extents end a directory, so one record's length of them is all it needs.
  out.resize(
      static_cast<std::size_t>(std::min<std::uint64_t>({length, out.size() + max_directory_record, limit})));
  return out;
}

void ArcadeFileSystem::load_index(int copy) {
  const auto& block = home_blocks_.blocks[static_cast<std::size_t>(copy)];
  std::memcpy(home_block_.data(), block.data(), home_block_.size());
  IndexEntry index_entry;
  for (std::size_t i = 0; i < 3; ++i) {
    index_entry.header_blocks[i] = load_u32(block.data() + 68 + 4 * i);
  }
  const Header header = read_header(index_entry, index_header_id);
  index_header_ = header.bytes;
  if (header.size() > max_index_entries * 12) {
    throw std::runtime_error("index.sys is larger than the file system can address");
  }
  // Entries are parsed slice by slice. Runs of empty entries are only counted until a used one
  // follows, so the table holds what the drive holds, not what the size field claims.
  index_.clear();
  std::uint64_t pending_empty = 0;
  const std::uint64_t length =
      stream_merged({header.extent_list(0), header.extent_list(1), header.extent_list(2)}, header.size(),
                    header.size(), [&](std::span<const std::uint8_t> part) {
                      for (std::size_t at = 0; at + 12 <= part.size(); at += 12) {
                        IndexEntry entry;
                        for (std::size_t j = 0; j < 3; ++j) {
                          entry.header_blocks[j] = load_u32(part.data() + at + j * 4);
                        }
                        if (entry.header_blocks == IndexEntry{}.header_blocks) {
                          ++pending_empty;
                          continue;
                        }
                        index_.insert(index_.end(), static_cast<std::size_t>(pending_empty), IndexEntry{});
                        pending_empty = 0;
                        index_.push_back(entry);
                      }
                    });
  if (length % 12 != 0) {
    throw std::runtime_error("index.sys file size did not match expected size");
  }
  index_count_ = length / 12;
  index_.shrink_to_fit();
}

const IndexEntry& ArcadeFileSystem::index_entry(std::uint64_t number) const {
  static const IndexEntry empty{};
  if (number >= index_count_) {
    throw std::runtime_error("Directory entry refers past the end of index.sys");
  }
  return number < index_.size() ? index_[static_cast<std::size_t>(number)] : empty;
}

void ArcadeFileSystem::walk_tree(std::vector<FileRecord>& out) const {
  constexpr std::uint32_t root_entry = 2;
  const IndexEntry& root_index = index_entry(root_entry);
  // The directories from the root down to the one being walked. A directory reachable by two
  // paths is walked under both; only one that contains its own ancestor is a cycle.
  std::unordered_set<std::uint32_t> ancestors;

  struct Walker {
    const ArcadeFileSystem& fs;
    std::vector<FileRecord>& out;
    std::unordered_set<std::uint32_t>& ancestors;
    std::uint64_t directory_bytes = 0;

    void walk(std::uint32_t number, const Header& dir, const std::string& parent, std::size_t depth) {
      if (depth > max_directory_depth) {
        throw std::runtime_error("Directory tree is nested too deeply");
      }
      if (!ancestors.insert(number).second) {
        throw std::runtime_error("Directory contains one of its own ancestors");
      }
      // Read no further than the budget allows (one byte more shows it is exceeded).
      const std::vector<std::uint8_t> data =
          fs.read_header_data(dir, max_directory_bytes - directory_bytes + 1);
      directory_bytes += std::max<std::uint64_t>(data.size(), block_size);
      if (directory_bytes > max_directory_bytes) {
        throw std::runtime_error("Directories are larger than any drive holds");
      }
      std::size_t pos = 0;
      while (pos + 4 <= data.size()) {
        const std::uint32_t word = load_u32(data.data() + pos);
        if (word == 0) {
          break;
        }
        if (pos + 5 > data.size()) {
          throw std::runtime_error("Directory record runs past the end of the directory");
        }
        const std::size_t field = data[pos + 4] == 0 ? 256 : data[pos + 4];
        if (pos + 5 + field > data.size()) {
          throw std::runtime_error("Directory record runs past the end of the directory");
        }
        const char* name_start = reinterpret_cast<const char*>(data.data() + pos + 5);
        const void* terminator = std::memchr(name_start, 0, field);
        if (terminator == nullptr) {
          throw std::runtime_error("Directory record name has no terminator");
        }
        const std::string name(name_start, static_cast<const char*>(terminator));
        pos += 5 + field;
        if (name == "." || name == "..") {
          continue;
        }
        const std::uint32_t file_number = word & 0x00FFFFFFu;
        const IndexEntry& entry = fs.index_entry(file_number);
        const std::string full_path = parent.empty() ? name : parent + "/" + name;
        const Header header = fs.read_header(entry, file_header_id);
        if (header.type() == directory_type) {
          walk(file_number, header, full_path, depth + 1);
          continue;
        }
        if (out.size() >= max_file_records) {
          throw std::runtime_error("Directories list more files than any drive holds");
        }
        FileRecord record;
        record.file_number = file_number;
        record.size = header.size();
        record.full_path = full_path;
        record.name = name;
        std::memcpy(record.header_bytes.data(), header.bytes.data() + 16, 8);
        for (std::size_t copy = 0; copy < 3; ++copy) {
          record.extents[copy] = header.extent_list(copy);
          record.extent_counts[copy] = count_extents(record.extents[copy]);
          if (record.extent_counts[copy] != 0) {
            ++record.copy_count;
          }
        }
        out.push_back(std::move(record));
      }
      ancestors.erase(number);
    }
  };

  const Header root = read_header(root_index, file_header_id);
  if (root.type() != directory_type) {
    return;
  }
  Walker{*this, out, ancestors}.walk(root_entry, root, std::string(), 0);
}

const FileRecord& ArcadeFileSystem::find(std::string_view path) const {
  const auto it = files_.find(std::string(path));
  if (it == files_.end()) {
    throw std::filesystem::filesystem_error("File not found: " + std::string(path),
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return it->second;
}

std::vector<std::uint8_t> ArcadeFileSystem::read_file(std::string_view path) const {
  const FileRecord& record = find(path);
  return read_merged(record.extents, record.size);
}

std::vector<std::uint8_t> ArcadeFileSystem::read_file(std::string_view path, std::uint64_t limit) const {
  const FileRecord& record = find(path);
  std::vector<std::uint8_t> out;
  stream_merged(record.extents, record.size, limit,
                [&](std::span<const std::uint8_t> part) { out.insert(out.end(), part.begin(), part.end()); });
  return out;
}

std::uint64_t ArcadeFileSystem::held_size(std::string_view path) const {
  const FileRecord& record = find(path);
  // The copies are the leading lists that hold extents, as reading takes them.
  std::uint64_t held = 0;
  for (const auto& list : record.extents) {
    const std::uint32_t count = count_extents(list);
    if (count == 0) break;
    std::uint64_t copy = 0;
    for (std::uint32_t i = 0; i < count; ++i) copy += std::uint64_t{list[i].block_count} * block_size;
    held = std::max(held, copy);
  }
  return std::min<std::uint64_t>(held, record.size);
}

std::optional<std::vector<std::vector<BlockRun>>> ArcadeFileSystem::copy_blocks(std::string_view path) const {
  const FileRecord& record = find(path);
  std::vector<std::vector<BlockRun>> copies;
  for (const auto& list : record.extents) {
    const std::uint32_t count = count_extents(list);
    if (count == 0) break;
    std::vector<BlockRun>& copy = copies.emplace_back();
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::optional<BlockRun> blocks = image_blocks(list[i]);
      if (!blocks) return std::nullopt;
      copy.push_back(*blocks);
    }
  }
  return copies;
}

void ArcadeFileSystem::extract_file(TaskStatus& status, std::uint64_t total_bytes, std::string_view path,
                                    const std::filesystem::path& host_file) const {
  const FileRecord& record = find(path);
  platform::replace_file_with(host_file, [&](const std::filesystem::path& temp) {
    platform::FileWriter stream(temp, host_file);

    if (record.copy_count > 0 && record.extent_counts[0] > 0) {
      // The host file is copy 1 as it stands, padded with zeros to the file's size; copies are
      // merged only by read_file. Both go through one slice at a time.
      const CopyReader reader(*this, record.extents[0], record.extent_counts[0]);
      std::vector<std::uint8_t> slice;
      const std::uint64_t size = record.size;
      for (std::uint64_t pos = 0; pos < size; pos += slice_bytes) {
        // A cancel takes effect within one chunk, not at the end of a large file.
        if (status.cancel_requested()) throw task_cancelled{};
        const std::size_t length = static_cast<std::size_t>(std::min(slice_bytes, size - pos));
        slice.resize(length);
        reader.read(pos, slice);
        stream.write(slice.data(), length);
        // Each chunk's share right after it is written, so large files move the bar as they go.
        if (total_bytes > 0) {
          status.add_progress(static_cast<double>(length) / static_cast<double>(total_bytes) * 100.0);
        }
      }
    }
    stream.close();
  });
}

bool ArcadeFileSystem::fits_in_image(std::uint64_t size) const { return size <= image_->size(); }

std::uint32_t ArcadeFileSystem::file_size(std::string_view path) const {
  const auto it = files_.find(std::string(path));
  return it == files_.end() ? 0 : it->second.size;
}

bool ArcadeFileSystem::exists(std::string_view path) const {
  return files_.find(std::string(path)) != files_.end();
}

} // namespace tvl
