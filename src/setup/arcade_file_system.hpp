// Read-only access to the arcade hard drive's own file system through a DiskImage.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "setup/disk_image.hpp"
#include "setup/task_status.hpp"

namespace tvl {

struct Extent {
  std::uint32_t start_block = 0;
  std::uint32_t block_count = 0;
};

// Consecutive blocks of the image, by their number on the image (after the partition shift).
struct BlockRun {
  std::uint64_t first = 0;
  std::uint64_t count = 0;

  std::uint64_t end() const { return first + count; }
};

// Block numbers of the three header copies of one file; the position in index.sys is the
// file number.
struct IndexEntry {
  std::array<std::uint32_t, 3> header_blocks{};
};

struct HomeBlockSet {
  // Block number of each copy; 0 for a backup copy that was not found.
  std::array<std::uint32_t, 3> block_numbers{};
  std::array<std::array<std::uint8_t, 512>, 3> blocks{};
};

struct FileRecord {
  std::uint32_t file_number = 0;
  std::uint32_t size = 0;
  std::string full_path;
  std::string name;
  std::array<std::uint8_t, 8> header_bytes{};
  std::array<std::uint32_t, 3> extent_counts{};
  std::uint32_t copy_count = 0;
  std::array<std::array<Extent, 20>, 3> extents{};
};

class ArcadeFileSystem {
public:
  static constexpr std::uint32_t block_size = 512;
  static constexpr std::uint32_t home_block_id = 0xFEEDF00D;
  static constexpr std::uint32_t index_header_id = 0xF00DFACE;
  static constexpr std::uint32_t file_header_id = 0xC0EDBABE;

  // Reads the whole directory tree of the opened image. A missing home block ends the
  // construction with its error; a damaged tree under one home block copy is logged and
  // the next copy is tried.
  explicit ArcadeFileSystem(std::unique_ptr<DiskImage> image);

  // Throws std::filesystem::filesystem_error "File not found: <path>" for an absent path.
  const FileRecord& find(std::string_view path) const;
  // The file's bytes with its copies merged, padded with zeros to its size where its extents
  // hold less, as extract_file pads; may be shorter than its size where copies disagree. What it
  // holds is its size, whatever the drive holds: a caller checks the size with fits_in_image first.
  std::vector<std::uint8_t> read_file(std::string_view path) const;
  // The file's first `limit` bytes at most, merged the same way, but without the zeros past what
  // its extents hold: what it costs follows what the drive holds, not what its size claims.
  std::vector<std::uint8_t> read_file(std::string_view path, std::uint64_t limit) const;
  // The bytes of the file that its extents hold on the image, up to its size: what reading it
  // without the zeros past them costs.
  std::uint64_t held_size(std::string_view path) const;
  // The image blocks of each copy of the file, its extents in order (the copies reading takes: the
  // leading lists that hold extents). Nothing when an extent lies past the image's end, where
  // reading the file fails.
  std::optional<std::vector<std::vector<BlockRun>>> copy_blocks(std::string_view path) const;
  // Writes the file's first copy, padded with zeros to its size, to `host_file` a slice at a
  // time and adds its share of `total_bytes` to the status's progress. A caller checks the size
  // with fits_in_image first.
  void extract_file(TaskStatus& status, std::uint64_t total_bytes, std::string_view path,
                    const std::filesystem::path& host_file) const;
  // Whether a file of `size` bytes could be on this drive: no larger than the whole image. A file
  // claiming more is damaged, and reading or writing it would take what its header says.
  bool fits_in_image(std::uint64_t size) const;
  std::uint32_t file_size(std::string_view path) const;
  bool exists(std::string_view path) const;

  const std::unordered_map<std::string, FileRecord>& files() const { return files_; }
  const HomeBlockSet& home_blocks() const { return home_blocks_; }
  std::uint32_t partition_shift() const { return partition_shift_; }
  const DiskImage& image() const { return *image_; }

private:
  struct Header;
  class CopyReader;

  void read_block(std::uint64_t block, std::span<std::uint8_t> out) const;
  // The extent's blocks on the image; nothing when they run past its end.
  std::optional<BlockRun> image_blocks(const Extent& extent) const;
  void read_home_blocks();
  Header read_header(const IndexEntry& entry, std::uint32_t expected_id) const;
  // A directory's merged data, at most `limit` bytes of it and no more zeros past its extents
  // than one record needs.
  std::vector<std::uint8_t> read_header_data(const Header& header, std::uint64_t limit) const;
  // Merges every copy the lists hold, a slice at a time, handing the merged bytes up to
  // min(size, limit, what the extents hold) to `sink`. Returns the merged length over the
  // whole size: the size itself, or where the copies stop agreeing.
  std::uint64_t stream_merged(const std::array<std::array<Extent, 20>, 3>& lists, std::uint32_t size,
                              std::uint64_t limit,
                              const std::function<void(std::span<const std::uint8_t>)>& sink) const;
  // Every copy the lists hold, cut or padded to `size`, merged.
  std::vector<std::uint8_t> read_merged(const std::array<std::array<Extent, 20>, 3>& lists,
                                        std::uint32_t size) const;
  void load_index(int copy);
  // Entry `number` of index.sys; throws past its end.
  const IndexEntry& index_entry(std::uint64_t number) const;
  void walk_tree(std::vector<FileRecord>& out) const;

  std::unique_ptr<DiskImage> image_;
  std::uint32_t partition_shift_ = 0;
  // index.sys up to its last used entry; the entries past it up to index_count_ are empty.
  std::vector<IndexEntry> index_;
  std::uint64_t index_count_ = 0;
  std::unordered_map<std::string, FileRecord> files_;
  std::array<std::uint8_t, 152> home_block_{};
  std::array<std::uint8_t, 504> index_header_{};
  HomeBlockSet home_blocks_;
};

} // namespace tvl
