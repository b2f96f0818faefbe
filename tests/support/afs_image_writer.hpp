// Builds arcade drive images (home blocks, index.sys, headers, extents, directories) for tests.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tvl::test {

// Writes a whole drive in memory. Paths are "/"-separated without a leading "/"; the root
// directory is "". Block numbers returned by the layout queries are logical (before the
// partition shift); byte_offset() turns them into image offsets.
class AfsImageWriter {
public:
  AfsImageWriter(std::uint32_t total_blocks, std::uint32_t partition_shift = 0);

  // Adds a plain file with `copies` (1..3) data copies, each split into extents of at
  // most `extent_blocks` blocks (0: one extent). Missing parent directories are created.
  void add_file(const std::string& path, std::vector<std::uint8_t> data, int copies = 1,
                std::uint32_t extent_blocks = 0);
  void add_directory(const std::string& path);
  // A directory record in `directory` named `name` that refers to the node at `target`.
  void add_link(const std::string& directory, const std::string& name, const std::string& target);
  // Bytes placed after a directory's records (before its terminating zero word).
  void append_directory_bytes(const std::string& directory, std::vector<std::uint8_t> bytes);
  // How many home block copies to write (1..3; backups only where the drive has room).
  void set_home_copies(int copies) { home_copies_ = copies; }
  // Each home block copy gets its own index.sys instead of sharing one.
  void set_separate_index_per_home_copy(bool separate) { separate_index_ = separate; }
  // Directories of one file are shared so extra "." and ".." records are written too.
  void set_dot_entries(bool dots) { dot_entries_ = dots; }

  std::vector<std::uint8_t> build();

  std::uint32_t file_number(const std::string& path) const;
  std::uint32_t header_block(const std::string& path, int copy = 0) const;
  std::uint32_t data_block(const std::string& path, int copy = 0) const;
  std::uint32_t home_block(int copy) const { return home_blocks_[static_cast<std::size_t>(copy)]; }
  std::uint32_t index_header_block(int home_copy) const;
  std::uint32_t index_data_block(int home_copy) const;
  std::uint64_t byte_offset(std::uint32_t block) const { return (std::uint64_t{block} + shift_) * 512; }
  std::uint32_t index_entries() const { return static_cast<std::uint32_t>(nodes_.size()); }

  // The block the reader looks at for backup copy `which` (1 or 2) of a drive of
  // `image_blocks` physical blocks; 0 when it does not look.
  static std::uint32_t backup_home_block(std::uint64_t image_blocks, int which);

private:
  struct Record {
    std::uint32_t target;
    std::string name;
  };
  struct Node {
    std::string path;
    bool directory = false;
    std::vector<std::uint8_t> data;
    int copies = 1;
    std::uint32_t extent_blocks = 0;
    std::vector<Record> records;
    std::vector<std::uint8_t> extra;
    std::array<std::uint32_t, 3> header_blocks{};
    std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, 3> extents;
  };

  std::uint32_t ensure_directory(const std::string& path);
  std::uint32_t allocate(std::uint32_t blocks);
  std::vector<std::uint8_t> directory_data(const Node& node) const;
  void write_header(std::vector<std::uint8_t>& image, std::uint32_t block, std::uint32_t id,
                    std::uint32_t size, bool directory,
                    const std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, 3>& extents) const;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> place_data(std::vector<std::uint8_t>& image,
                                                                  const std::vector<std::uint8_t>& data,
                                                                  std::uint32_t extent_blocks);

  std::uint32_t total_blocks_;
  std::uint32_t shift_;
  int home_copies_ = 3;
  bool separate_index_ = false;
  bool dot_entries_ = true;
  std::vector<Node> nodes_;
  std::map<std::string, std::uint32_t> numbers_;
  std::uint32_t next_block_ = 2;
  std::vector<std::uint32_t> reserved_;
  std::array<std::uint32_t, 3> home_blocks_{};
  std::array<std::uint32_t, 3> index_header_blocks_{};
  std::array<std::uint32_t, 3> index_data_blocks_{};
};

void put_u32(std::vector<std::uint8_t>& image, std::uint64_t offset, std::uint32_t value);

} // namespace tvl::test
