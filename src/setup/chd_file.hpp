// Reader of CHD version 5 hard-disk images: header, hunk map, codecs and delta parents.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace tvl {

// Error codes of CHD handling; the numbering is the one CHD tools use, so a code read from
// a log matches theirs.
enum class ChdError : std::int32_t {
  none = 0,
  no_interface = 1,
  out_of_memory = 2,
  invalid_file = 3,
  invalid_parameter = 4,
  invalid_data = 5,
  file_not_found = 6,
  requires_parent = 7,
  file_not_writeable = 8,
  read_error = 9,
  write_error = 10,
  codec_error = 11,
  invalid_parent = 12,
  hunk_out_of_range = 13,
  decompression_error = 14,
  compression_error = 15,
  cant_create_file = 16,
  cant_verify = 17,
  not_supported = 18,
  metadata_not_found = 19,
  invalid_metadata_size = 20,
  unsupported_version = 21,
  verify_incomplete = 22,
  invalid_metadata = 23,
  invalid_state = 24,
  operation_pending = 25,
  no_async_operation = 26,
  unsupported_format = 27,
};

struct ChdHeader {
  std::uint32_t length = 0;
  std::uint32_t version = 0;
  std::array<std::uint32_t, 4> compressors{};
  std::uint64_t logical_bytes = 0;
  std::uint64_t map_offset = 0;
  std::uint64_t meta_offset = 0;
  std::uint32_t hunk_bytes = 0;
  std::uint32_t unit_bytes = 0;
  std::uint32_t total_hunks = 0;
  std::array<std::uint8_t, 20> raw_sha1{};
  std::array<std::uint8_t, 20> sha1{};
  std::array<std::uint8_t, 20> parent_sha1{};
};

class ChdFile {
public:
  ChdFile();
  ~ChdFile();
  ChdFile(const ChdFile&) = delete;
  ChdFile& operator=(const ChdFile&) = delete;

  // Opens read-only. A delta image needs its parent, which must stay open while this
  // file is used; its SHA-1 must be the one the delta image names.
  ChdError open(const std::filesystem::path& path, ChdFile* parent);
  void close();
  bool is_open() const;

  const ChdHeader& header() const { return header_; }

  // Decodes one hunk into `destination` (at least hunk_bytes long) and checks its CRC.
  // Safe to call from several threads at once.
  ChdError read_hunk(std::uint32_t hunk, std::span<std::uint8_t> destination) const;
  // Decodes `count` consecutive hunks into `destination`, spreading them over threads.
  ChdError read_hunks(std::uint32_t first, std::uint32_t count, std::span<std::uint8_t> destination) const;

  // Reads any byte range of the drive; used by delta images to reach their parent.
  ChdError read_bytes(std::uint64_t offset, std::span<std::uint8_t> destination) const;

private:
  ChdError read_plain_map();
  ChdError read_compressed_map();

  struct State;
  std::unique_ptr<State> state_;
  ChdHeader header_;
};

} // namespace tvl
