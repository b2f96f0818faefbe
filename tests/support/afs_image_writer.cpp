// Lays out an arcade drive image block by block the way the reader expects it.
#include "support/afs_image_writer.hpp"

#include <algorithm>
#include <stdexcept>

namespace tvl::test {

namespace {

// Collects files, directories and links as numbered nodes, then turns them into a byte image in
// build(). The add calls fill nodes_ and the path-to-number map; build() then resets the
// allocator, reserves the home blocks, places headers and data, and last writes index.sys and the
// home blocks that point at it. A node's position in nodes_ is its file number, its row in
// index.sys and the number in directory records, so nodes are appended and not reordered. Block
// queries such as header_block() have real answers only after build().
constexpr std::uint32_t block_bytes = 512;

std::uint32_t blocks_for(std::uint64_t bytes) {
  return static_cast<std::uint32_t>((bytes + block_bytes - 1) / block_bytes);
}

} // namespace

// Stores the value low byte first, so 0x01020304 becomes 04 03 02 01. The whole word must fit, or
// nothing is written and out_of_range is thrown.
void put_u32(std::vector<std::uint8_t>& image, std::uint64_t offset, std::uint32_t value) {
  if (offset + 4 > image.size()) {
    throw std::out_of_range("put_u32 past the image");
  }
  for (int i = 0; i < 4; ++i) {
    image[offset + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

AfsImageWriter::AfsImageWriter(std::uint32_t total_blocks, std::uint32_t partition_shift)
    : total_blocks_(total_blocks), shift_(partition_shift) {
  // Entries 0 and 1 of index.sys are not files; entry 2 is the root directory.
  nodes_.resize(3);
  nodes_[0].path = "<index.sys>";
  nodes_[1].path = "<unused>";
  nodes_[2].path = "";
  nodes_[2].directory = true;
  numbers_[""] = 2;
}

// Rounds one third or two thirds of the drive down to a multiple of 256 and adds 1: with 3000
// blocks, 1000 becomes 768 and yields 769, and 2000 becomes 1792 and yields 1793. From 2 to 767
// blocks the first backup comes out as 1, the primary's own block, which build() has to filter
// out.
std::uint32_t AfsImageWriter::backup_home_block(std::uint64_t image_blocks, int which) {
  const std::uint64_t n = std::min<std::uint64_t>(image_blocks, 512000);
  const std::uint64_t c = ((which == 1 ? n / 3 : 2 * n / 3) & ~std::uint64_t{0xFF}) + 1;
  return c < n ? static_cast<std::uint32_t>(c) : 0;
}

// Creates missing parents first, by recursion that ends at the root seeded in the constructor.
// Asking for "a/b" on an empty drive makes "a" number 3 and "a/b" number 4. A path already taken
// by a file throws.
std::uint32_t AfsImageWriter::ensure_directory(const std::string& path) {
  if (auto it = numbers_.find(path); it != numbers_.end()) {
    if (!nodes_[it->second].directory) {
      throw std::invalid_argument("not a directory: " + path);
    }
    return it->second;
  }
  const auto slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::uint32_t parent_number = ensure_directory(parent);
  const auto number = static_cast<std::uint32_t>(nodes_.size());
  Node node;
  node.path = path;
  node.directory = true;
  nodes_.push_back(std::move(node));
  numbers_[path] = number;
  nodes_[parent_number].records.push_back({number, name});
  return number;
}

void AfsImageWriter::add_directory(const std::string& path) { ensure_directory(path); }

void AfsImageWriter::add_file(const std::string& path, std::vector<std::uint8_t> data, int copies,
                              std::uint32_t extent_blocks) {
  const auto slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Parents come before the new number is taken, since creating one appends a node and would make
  // that number wrong.
  const std::uint32_t parent_number = ensure_directory(parent);
  const auto number = static_cast<std::uint32_t>(nodes_.size());
  Node node;
  node.path = path;
  node.data = std::move(data);
  node.copies = std::clamp(copies, 1, 3);
  node.extent_blocks = extent_blocks;
  nodes_.push_back(std::move(node));
  numbers_[path] = number;
  nodes_[parent_number].records.push_back({number, name});
}

void AfsImageWriter::add_link(const std::string& directory, const std::string& name,
                              const std::string& target) {
  // No node is created: the record repeats the target's number, so two names share one header and
  // one set of data. An unknown target makes at() throw.
  nodes_[ensure_directory(directory)].records.push_back({numbers_.at(target), name});
}

void AfsImageWriter::append_directory_bytes(const std::string& directory, std::vector<std::uint8_t> bytes) {
  auto& extra = nodes_[ensure_directory(directory)].extra;
  extra.insert(extra.end(), bytes.begin(), bytes.end());
}

std::uint32_t AfsImageWriter::allocate(std::uint32_t blocks) {
  // Never hand out the blocks the reader probes for home block backups.
  for (;;) {
    const std::uint32_t start = next_block_;
    const std::uint32_t end = start + blocks;
    const auto hit = std::find_if(reserved_.begin(), reserved_.end(),
                                  [&](std::uint32_t r) { return r >= start && r < end; });
    if (hit == reserved_.end()) {
      next_block_ = end;
      // Blocks are counted from the partition start, so the shift is added before comparing with
      // the physical size.
      if (std::uint64_t{end} + shift_ > total_blocks_) {
        throw std::length_error("drive image too small for its contents");
      }
      return start;
    }
    // Retry just past the reserved block, as the new range may hit another one. For 4 blocks from
    // 255 with 257 reserved, the next try begins at 258, and 255 and 256 stay unused.
    next_block_ = *hit + 1;
  }
}

std::vector<std::uint8_t> AfsImageWriter::directory_data(const Node& node) const {
  std::vector<std::uint8_t> out;
  auto record = [&](std::uint32_t number, const std::string& name, std::size_t pad) {
    // The length counts the name, its terminating zero and the padding. If "abc" is the second
    // entry in records, pad is 2, the field is 3 + 1 + 2 = 6, and the whole record takes 11 bytes
    // with its number and length byte.
    const std::size_t field = name.size() + 1 + pad;
    for (int i = 0; i < 4; ++i) {
      // The high byte carries flags the reader ignores.
      out.push_back(static_cast<std::uint8_t>(i == 3 ? 0x80 : number >> (8 * i)));
    }
    // A length of 256 does not fit in the byte and is written as 0.
    out.push_back(static_cast<std::uint8_t>(field == 256 ? 0 : field));
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), 1 + pad, std::uint8_t{0});
  };
  const std::uint32_t self = numbers_.at(node.path);
  if (dot_entries_) {
    record(self, ".", 0);
    const auto slash = node.path.rfind('/');
    record(node.path.empty() ? self
                             : numbers_.at(slash == std::string::npos ? "" : node.path.substr(0, slash)),
           "..", 0);
  }
  std::size_t i = 0;
  for (const Record& r : node.records) {
    // Vary the padding after names so record lengths differ.
    record(r.target, r.name, (i++ % 3) * 2);
  }
  out.insert(out.end(), node.extra.begin(), node.extra.end());
  out.insert(out.end(), 4, std::uint8_t{0});
  return out;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>>
AfsImageWriter::place_data(std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& data,
                           std::uint32_t extent_blocks) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> extents;
  // Empty data still takes one block, so there is a first extent for data_block() and build() to
  // read.
  std::uint32_t remaining = std::max<std::uint32_t>(1, blocks_for(data.size()));
  const std::uint32_t piece = extent_blocks == 0 ? remaining : extent_blocks;
  std::uint64_t pos = 0;
  // For example, 1300 bytes with extent_blocks 2 need 3 blocks, placed as extents of 2 and 1 that
  // hold 1024 and 276 bytes. The rest of the last block keeps the image's zeros.
  while (remaining > 0) {
    const std::uint32_t count = std::min(piece, remaining);
    const std::uint32_t start = allocate(count);
    // Leave a gap block between extents so they are not contiguous by accident.
    if (extent_blocks != 0) {
      allocate(1);
    }
    const std::uint64_t take = std::min<std::uint64_t>(std::uint64_t{count} * block_bytes, data.size() - pos);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(pos), take,
                image.begin() + static_cast<std::ptrdiff_t>(byte_offset(start)));
    pos += take;
    extents.emplace_back(start, count);
    remaining -= count;
  }
  // A header gives each copy 160 bytes, room for 20 pairs of 8 bytes; one more would spill into
  // the next copy's slots.
  if (extents.size() > 20) {
    throw std::length_error("more than 20 extents");
  }
  return extents;
}

void AfsImageWriter::write_header(
    std::vector<std::uint8_t>& image, std::uint32_t block, std::uint32_t id, std::uint32_t size,
    bool directory,
    const std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, 3>& extents) const {
  const std::uint64_t base = byte_offset(block);
  put_u32(image, base, id);
  put_u32(image, base + 4, size);
  image[base + 13] = directory ? 2 : 1;
  for (int i = 0; i < 8; ++i) {
    image[base + 16 + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(0xD0 + i);
  }
  // The copies' slots start at 24, 184 and 344 and end at 504, inside the 512-byte block. Unused
  // pairs stay zero.
  for (std::size_t copy = 0; copy < 3; ++copy) {
    for (std::size_t e = 0; e < extents[copy].size(); ++e) {
      put_u32(image, base + 24 + 160 * copy + 8 * e, extents[copy][e].first);
      put_u32(image, base + 24 + 160 * copy + 8 * e + 4, extents[copy][e].second);
    }
  }
}

std::vector<std::uint8_t> AfsImageWriter::build() {
  std::vector<std::uint8_t> image(std::uint64_t{total_blocks_} * block_bytes, 0);
  // Starting over here lets build() run again after more nodes are added.
  next_block_ = 2;
  reserved_ = {1};
  home_blocks_ = {1, 0, 0};
  for (int which = 1; which <= 2; ++which) {
    const std::uint32_t c = backup_home_block(total_blocks_, which);
    if (c != 0) {
      // Reserved even when home_copies_ leaves this backup out, so a reader probing it finds zeros
      // and not file data.
      reserved_.push_back(c);
      if (which < home_copies_ && c != 1) {
        home_blocks_[static_cast<std::size_t>(which)] = c;
      }
    }
  }

  // Headers first, three copies each, then the data of every node.
  for (std::size_t n = 2; n < nodes_.size(); ++n) {
    for (auto& b : nodes_[n].header_blocks) {
      b = allocate(1);
    }
  }
  for (std::size_t n = 2; n < nodes_.size(); ++n) {
    Node& node = nodes_[n];
    const std::vector<std::uint8_t> data = node.directory ? directory_data(node) : node.data;
    for (int copy = 0; copy < (node.directory ? 1 : node.copies); ++copy) {
      node.extents[static_cast<std::size_t>(copy)] = place_data(image, data, node.extent_blocks);
    }
    // Headers are written after the data because they record its size and extents; the three
    // copies are identical.
    for (std::uint32_t b : node.header_blocks) {
      write_header(image, b, 0xC0EDBABE, static_cast<std::uint32_t>(data.size()), node.directory,
                   node.extents);
    }
  }

  std::vector<std::uint8_t> index(nodes_.size() * 12, 0);
  const int index_count = separate_index_ ? 3 : 1;
  for (int k = 0; k < index_count; ++k) {
    // The index lists its own header blocks, so they must be allocated and entered in its first
    // row before place_data() copies the bytes into the image.
    std::array<std::uint32_t, 3> header_blocks{allocate(1), allocate(1), allocate(1)};
    // Entry 0 describes index.sys itself.
    nodes_[0].header_blocks = header_blocks;
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
      for (std::size_t j = 0; j < 3; ++j) {
        const std::uint32_t value = n == 1 ? 0 : nodes_[n].header_blocks[j];
        index[n * 12 + j * 4] = static_cast<std::uint8_t>(value);
        index[n * 12 + j * 4 + 1] = static_cast<std::uint8_t>(value >> 8);
        index[n * 12 + j * 4 + 2] = static_cast<std::uint8_t>(value >> 16);
        index[n * 12 + j * 4 + 3] = static_cast<std::uint8_t>(value >> 24);
      }
    }
    std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, 3> extents;
    extents[0] = place_data(image, index, 0);
    for (std::uint32_t b : header_blocks) {
      write_header(image, b, 0xF00DFACE, static_cast<std::uint32_t>(index.size()), false, extents);
    }
    // A shared index serves all three slots, a separate one just slot k.
    for (int copy = k; copy < (separate_index_ ? k + 1 : 3); ++copy) {
      index_header_blocks_[static_cast<std::size_t>(copy)] = header_blocks[0];
      index_data_blocks_[static_cast<std::size_t>(copy)] = extents[0][0].first;
    }
    // Home block copies point at this index.sys.
    for (int copy = k; copy < (separate_index_ ? k + 1 : 3); ++copy) {
      const std::uint32_t hb = home_blocks_[static_cast<std::size_t>(copy)];
      if (hb == 0) {
        continue;
      }
      const std::uint64_t base = byte_offset(hb);
      put_u32(image, base, 0xFEEDF00D);
      for (std::size_t j = 0; j < 3; ++j) {
        put_u32(image, base + 68 + 4 * j, header_blocks[j]);
      }
    }
  }
  return image;
}

std::uint32_t AfsImageWriter::file_number(const std::string& path) const { return numbers_.at(path); }

std::uint32_t AfsImageWriter::header_block(const std::string& path, int copy) const {
  return nodes_[numbers_.at(path)].header_blocks[static_cast<std::size_t>(copy)];
}

// Throws out_of_range for a copy that was not placed, such as copy 1 of a directory; copy itself
// must be 0 to 2.
std::uint32_t AfsImageWriter::data_block(const std::string& path, int copy) const {
  return nodes_[numbers_.at(path)].extents[static_cast<std::size_t>(copy)].at(0).first;
}

std::uint32_t AfsImageWriter::index_header_block(int home_copy) const {
  return index_header_blocks_[static_cast<std::size_t>(home_copy)];
}

std::uint32_t AfsImageWriter::index_data_block(int home_copy) const {
  return index_data_blocks_[static_cast<std::size_t>(home_copy)];
}

} // namespace tvl::test
