// CHD version 5: header parsing, hunk maps (plain and Huffman-coded) and hunk reads.
#include "setup/chd_file.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "setup/chd_bit_reader.hpp"
#include "setup/chd_codec.hpp"
#include "setup/chd_decode_pool.hpp"
#include "platform/system_info.hpp"
#include "setup/chd_huffman_decoder.hpp"

namespace tvl {

namespace {

constexpr std::uint32_t header_length_v5 = 124;
// Hunks this large are not written by any CHD tool; refusing them keeps a damaged header
// from asking for a huge buffer.
constexpr std::uint32_t max_hunk_bytes = 16u << 20;
// The hunk map takes 16 bytes per hunk in memory. 64M hunks is a 256 GiB drive at the
// usual 4 KiB hunk; a header claiming more is taken as damaged rather than allocated.
constexpr std::uint64_t max_total_hunks = std::uint64_t{1} << 26;
// One hunk-kind symbol of the compressed map (at least one bit) covers at most this many
// hunks: itself plus the longest run (2 + 16 + 15 * 16 + 15).
constexpr std::uint64_t max_hunks_per_map_bit = 1 + 2 + 16 + 15 * 16 + 15;
// Hunks a file may describe per byte of its own, beyond a fixed allowance. Runs of self or parent
// references cost next to nothing in the compressed map, so a small file could otherwise make
// the reader allocate a map for a drive it does not hold; a real dump stores far more than a
// byte per four hunks, and a delta image may always describe as many hunks as its parent.
constexpr std::uint64_t hunks_per_file_byte = 4;
constexpr std::uint64_t hunk_allowance = std::uint64_t{1} << 20;

// Hunk kinds of the compressed map.
enum MapType : std::uint8_t {
  map_codec0 = 0,
  map_codec3 = 3,
  map_none = 4,
  map_self = 5,
  map_parent = 6,
  map_rle_small = 7,
  map_rle_large = 8,
  map_self_0 = 9,
  map_self_1 = 10,
  map_parent_self = 11,
  map_parent_0 = 12,
  map_parent_1 = 13,
  // Entries of an uncompressed image whose map holds 0: the parent's hunk, or zeros.
  map_zero_or_parent = 0xFE,
};

std::uint64_t load_be(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    v = (v << 8) | p[i];
  }
  return v;
}

// CRC-16/CCITT (polynomial 0x1021, most significant bit first). Every hunk read is checked
// against one, so it goes eight bytes a step: table k gives a byte's share of the CRC with k zero
// bytes after it, and the eight lookups of a step do not wait on one another.
struct Crc16Tables {
  std::uint16_t t[8][256];
};

const Crc16Tables& crc16_tables() {
  static const Crc16Tables tables = [] {
    Crc16Tables c{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t v = i << 8;
      for (int b = 0; b < 8; ++b) {
        v = (v & 0x8000) ? ((v << 1) ^ 0x1021) : (v << 1);
      }
      c.t[0][i] = static_cast<std::uint16_t>(v);
    }
    for (int k = 1; k < 8; ++k) {
      for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint16_t prev = c.t[k - 1][i];
        c.t[k][i] = static_cast<std::uint16_t>((prev << 8) ^ c.t[0][prev >> 8]);
      }
    }
    return c;
  }();
  return tables;
}

std::uint16_t crc16(const std::uint8_t* data, std::size_t length, std::uint16_t crc = 0xFFFF) {
  const auto& t = crc16_tables().t;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const std::uint8_t* p = data + i;
    crc = static_cast<std::uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^
                                     t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; i < length; ++i) {
    crc = static_cast<std::uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ data[i]) & 0xFF]);
  }
  return crc;
}

bool is_zero(const std::array<std::uint8_t, 20>& sha1) {
  return std::all_of(sha1.begin(), sha1.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace

struct ChdFile::State {
  // Laid out to take 16 bytes: there is one per hunk.
  struct Entry {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::uint16_t crc = 0;
    std::uint8_t type = 0;
  };

  int fd = -1;
  std::uint64_t file_size = 0;
  const ChdFile* parent = nullptr;
  std::vector<Entry> map;
  // Guards the creation of `pool`; the pool serialises its own callers.
  std::mutex pool_lock;
  std::unique_ptr<ChdDecodePool> pool;

  ~State() {
    pool.reset();
    if (fd >= 0) {
      ::close(fd);
    }
  }

  bool read_at(std::uint64_t offset, std::uint8_t* out, std::size_t length) const {
    if (offset > file_size || length > file_size - offset) {
      return false;
    }
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
};

ChdFile::ChdFile() = default;
ChdFile::~ChdFile() = default;

bool ChdFile::is_open() const { return state_ != nullptr; }

void ChdFile::close() {
  state_.reset();
  header_ = ChdHeader{};
}

ChdError ChdFile::open(const std::filesystem::path& path, ChdFile* parent) {
  close();
  auto state = std::make_unique<State>();
  state->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (state->fd < 0) {
    return ChdError::file_not_found;
  }
  struct stat info {};
  if (::fstat(state->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return ChdError::invalid_file;
  }
  state->file_size = static_cast<std::uint64_t>(info.st_size);

  std::array<std::uint8_t, header_length_v5> raw{};
  if (!state->read_at(0, raw.data(), 16)) {
    return ChdError::invalid_file;
  }
  if (std::memcmp(raw.data(), "MComprHD", 8) != 0) {
    return ChdError::invalid_file;
  }
  ChdHeader h;
  h.length = static_cast<std::uint32_t>(load_be(raw.data() + 8, 4));
  h.version = static_cast<std::uint32_t>(load_be(raw.data() + 12, 4));
  if (h.version != 5) {
    return ChdError::unsupported_version;
  }
  if (h.length != header_length_v5 || !state->read_at(0, raw.data(), header_length_v5)) {
    return ChdError::invalid_file;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    h.compressors[i] = static_cast<std::uint32_t>(load_be(raw.data() + 16 + 4 * i, 4));
  }
  h.logical_bytes = load_be(raw.data() + 32, 8);
  h.map_offset = load_be(raw.data() + 40, 8);
  h.meta_offset = load_be(raw.data() + 48, 8);
  h.hunk_bytes = static_cast<std::uint32_t>(load_be(raw.data() + 56, 4));
  h.unit_bytes = static_cast<std::uint32_t>(load_be(raw.data() + 60, 4));
  std::memcpy(h.raw_sha1.data(), raw.data() + 64, 20);
  std::memcpy(h.sha1.data(), raw.data() + 84, 20);
  std::memcpy(h.parent_sha1.data(), raw.data() + 104, 20);

  if (h.hunk_bytes == 0 || h.hunk_bytes > max_hunk_bytes || h.unit_bytes == 0 ||
      h.hunk_bytes % h.unit_bytes != 0) {
    return ChdError::invalid_file;
  }
  const std::uint64_t hunks = h.logical_bytes / h.hunk_bytes + (h.logical_bytes % h.hunk_bytes != 0 ? 1 : 0);
  if (hunks > max_total_hunks) {
    return ChdError::invalid_file;
  }
  h.total_hunks = static_cast<std::uint32_t>(hunks);
  for (std::uint32_t codec : h.compressors) {
    if (codec != 0 && !chd_codec_supported(codec)) {
      return ChdError::unsupported_format;
    }
  }

  // A delta image names its parent by the parent's SHA-1.
  if (!is_zero(h.parent_sha1)) {
    if (parent == nullptr || !parent->is_open()) {
      return ChdError::requires_parent;
    }
    if (parent->header().sha1 != h.parent_sha1) {
      return ChdError::invalid_parent;
    }
    if (parent->header().unit_bytes != h.unit_bytes) {
      return ChdError::invalid_parent;
    }
  } else if (parent != nullptr) {
    return ChdError::invalid_parent;
  }
  // The map's memory follows what the file (or its parent) holds, not what the header claims.
  const std::uint64_t describable =
      std::max<std::uint64_t>(state->file_size * hunks_per_file_byte + hunk_allowance,
                              parent != nullptr ? parent->header().total_hunks : 0);
  if (hunks > describable) {
    return ChdError::invalid_file;
  }
  state->parent = parent;
  header_ = h;
  state_ = std::move(state);

  const ChdError err = h.compressors[0] == 0 ? read_plain_map() : read_compressed_map();
  if (err != ChdError::none) {
    close();
  }
  return err;
}

ChdError ChdFile::read_plain_map() {
  State& s = *state_;
  const std::uint64_t bytes = std::uint64_t{header_.total_hunks} * 4;
  if (header_.map_offset > s.file_size || bytes > s.file_size - header_.map_offset) {
    return ChdError::read_error;
  }
  std::vector<std::uint8_t> raw(bytes);
  if (!s.read_at(header_.map_offset, raw.data(), raw.size())) {
    return ChdError::read_error;
  }
  s.map.resize(header_.total_hunks);
  for (std::uint32_t i = 0; i < header_.total_hunks; ++i) {
    const std::uint64_t block = load_be(raw.data() + 4 * std::size_t{i}, 4);
    State::Entry& e = s.map[i];
    if (block == 0) {
      e.type = map_zero_or_parent;
    } else {
      e.type = map_none;
      e.offset = block * header_.hunk_bytes;
      e.length = header_.hunk_bytes;
    }
  }
  return ChdError::none;
}

ChdError ChdFile::read_compressed_map() {
  State& s = *state_;
  std::array<std::uint8_t, 16> head{};
  if (!s.read_at(header_.map_offset, head.data(), head.size())) {
    return ChdError::read_error;
  }
  const std::uint64_t map_bytes = load_be(head.data(), 4);
  std::uint64_t cur_offset = load_be(head.data() + 4, 6);
  const std::uint16_t map_crc = static_cast<std::uint16_t>(load_be(head.data() + 10, 2));
  const int length_bits = head[12];
  const int self_bits = head[13];
  const int parent_bits = head[14];
  if (length_bits > 32 || self_bits > 32 || parent_bits > 32) {
    return ChdError::invalid_file;
  }
  if (map_bytes > s.file_size - (header_.map_offset + 16) || header_.map_offset + 16 > s.file_size) {
    return ChdError::read_error;
  }
  std::vector<std::uint8_t> packed(map_bytes);
  if (!s.read_at(header_.map_offset + 16, packed.data(), packed.size())) {
    return ChdError::read_error;
  }

  const std::uint32_t hunks = header_.total_hunks;
  // Checked before the map is allocated: a short map cannot describe a huge drive.
  if (hunks > map_bytes * 8 * max_hunks_per_map_bit) {
    return ChdError::invalid_file;
  }
  ChdBitReader bits(packed);
  ChdHuffmanDecoder decoder(16, 8);
  if (!decoder.import_tree_rle(bits)) {
    return ChdError::decompression_error;
  }
  s.map.assign(hunks, State::Entry{});

  // First pass: the kind of every hunk, with runs of the previous kind.
  std::uint8_t last_type = 0;
  std::uint32_t repeat = 0;
  for (std::uint32_t i = 0; i < hunks; ++i) {
    if (repeat > 0) {
      s.map[i].type = last_type;
      --repeat;
      continue;
    }
    const std::uint32_t value = decoder.decode_one(bits);
    if (value == map_rle_small) {
      s.map[i].type = last_type;
      repeat = 2 + decoder.decode_one(bits);
    } else if (value == map_rle_large) {
      s.map[i].type = last_type;
      repeat = 2 + 16 + (decoder.decode_one(bits) << 4);
      repeat += decoder.decode_one(bits);
    } else {
      s.map[i].type = last_type = static_cast<std::uint8_t>(value);
    }
    if (bits.overflow()) {
      return ChdError::decompression_error;
    }
  }

  // Second pass: lengths, offsets and CRCs, with the raw 12-byte entries rebuilt one by
  // one to check the map's own CRC.
  std::uint16_t rebuilt_crc = 0xFFFF;
  std::uint64_t last_self = 0;
  std::uint64_t last_parent = 0;
  const std::uint64_t units_per_hunk = header_.hunk_bytes / header_.unit_bytes;
  for (std::uint32_t i = 0; i < hunks; ++i) {
    State::Entry& e = s.map[i];
    e.offset = cur_offset;
    e.length = 0;
    e.crc = 0;
    switch (e.type) {
      case map_codec0:
      case map_codec0 + 1:
      case map_codec0 + 2:
      case map_codec3:
        e.length = bits.read(length_bits);
        cur_offset += e.length;
        e.crc = static_cast<std::uint16_t>(bits.read(16));
        break;
      case map_none:
        e.length = header_.hunk_bytes;
        cur_offset += e.length;
        e.crc = static_cast<std::uint16_t>(bits.read(16));
        break;
      case map_self: e.offset = last_self = bits.read(self_bits); break;
      case map_parent: e.offset = last_parent = bits.read(parent_bits); break;
      case map_self_1: ++last_self; [[fallthrough]];
      case map_self_0:
        e.type = map_self;
        e.offset = last_self;
        break;
      case map_parent_self:
        e.type = map_parent;
        e.offset = last_parent = std::uint64_t{i} * units_per_hunk;
        break;
      case map_parent_1: last_parent += units_per_hunk; [[fallthrough]];
      case map_parent_0:
        e.type = map_parent;
        e.offset = last_parent;
        break;
      default: return ChdError::decompression_error;
    }
    std::array<std::uint8_t, 12> r{};
    r[0] = e.type;
    r[1] = static_cast<std::uint8_t>(e.length >> 16);
    r[2] = static_cast<std::uint8_t>(e.length >> 8);
    r[3] = static_cast<std::uint8_t>(e.length);
    for (int b = 0; b < 6; ++b) {
      r[4 + b] = static_cast<std::uint8_t>(e.offset >> (8 * (5 - b)));
    }
    r[10] = static_cast<std::uint8_t>(e.crc >> 8);
    r[11] = static_cast<std::uint8_t>(e.crc);
    rebuilt_crc = crc16(r.data(), r.size(), rebuilt_crc);
  }
  if (bits.overflow() || rebuilt_crc != map_crc) {
    return ChdError::decompression_error;
  }

  // Check every reference once here so reads can trust the map: data inside the file,
  // codecs present, self references pointing back (resolved to their final hunk so a
  // read never chains), parent references inside the parent.
  for (std::uint32_t i = 0; i < hunks; ++i) {
    State::Entry& e = s.map[i];
    if (e.type <= map_codec3 || e.type == map_none) {
      if (e.offset > s.file_size || e.length > s.file_size - e.offset) {
        return ChdError::read_error;
      }
      if (e.type <= map_codec3 && header_.compressors[e.type] == 0) {
        return ChdError::invalid_data;
      }
    } else if (e.type == map_self) {
      if (e.offset >= i) {
        return ChdError::invalid_data;
      }
      const State::Entry& target = s.map[e.offset];
      if (target.type == map_self) {
        e.offset = target.offset;
      }
    } else if (e.type == map_parent) {
      if (s.parent == nullptr) {
        return ChdError::requires_parent;
      }
      const std::uint64_t parent_size =
          std::uint64_t{s.parent->header().hunk_bytes} * s.parent->header().total_hunks;
      if (e.offset > parent_size / header_.unit_bytes ||
          e.offset * header_.unit_bytes + header_.hunk_bytes > parent_size) {
        return ChdError::hunk_out_of_range;
      }
    }
  }
  return ChdError::none;
}

ChdError ChdFile::read_bytes(std::uint64_t offset, std::span<std::uint8_t> destination) const {
  const std::uint64_t h = header_.hunk_bytes;
  std::vector<std::uint8_t> buffer;
  std::size_t done = 0;
  while (done < destination.size()) {
    const std::uint64_t pos = offset + done;
    const std::uint64_t hunk = pos / h;
    const std::uint64_t in_hunk = pos % h;
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(h - in_hunk, destination.size() - done));
    if (hunk > 0xFFFFFFFFu) {
      return ChdError::hunk_out_of_range;
    }
    if (in_hunk == 0 && take == h) {
      const ChdError err = read_hunk(static_cast<std::uint32_t>(hunk), destination.subspan(done, take));
      if (err != ChdError::none) {
        return err;
      }
    } else {
      buffer.resize(h);
      const ChdError err = read_hunk(static_cast<std::uint32_t>(hunk), buffer);
      if (err != ChdError::none) {
        return err;
      }
      std::memcpy(destination.data() + done, buffer.data() + in_hunk, take);
    }
    done += take;
  }
  return ChdError::none;
}

ChdError ChdFile::read_hunk(std::uint32_t hunk, std::span<std::uint8_t> destination) const {
  if (!state_) {
    return ChdError::invalid_state;
  }
  if (hunk >= header_.total_hunks) {
    return ChdError::hunk_out_of_range;
  }
  if (destination.size() < header_.hunk_bytes) {
    return ChdError::invalid_parameter;
  }
  const State& s = *state_;
  const std::span<std::uint8_t> out = destination.first(header_.hunk_bytes);
  const State::Entry& e = s.map[hunk];
  switch (e.type) {
    case map_none:
      if (!s.read_at(e.offset, out.data(), out.size())) {
        return ChdError::read_error;
      }
      // Plain images carry no CRCs.
      if (header_.compressors[0] != 0 && crc16(out.data(), out.size()) != e.crc) {
        return ChdError::decompression_error;
      }
      return ChdError::none;
    case map_zero_or_parent:
      if (s.parent != nullptr) {
        return s.parent->read_bytes(std::uint64_t{hunk} * header_.hunk_bytes, out);
      }
      std::fill(out.begin(), out.end(), std::uint8_t{0});
      return ChdError::none;
    case map_self: return read_hunk(static_cast<std::uint32_t>(e.offset), out);
    case map_parent: return s.parent->read_bytes(e.offset * header_.unit_bytes, out);
    default: break;
  }
  thread_local std::vector<std::uint8_t> packed;
  packed.resize(e.length);
  if (!s.read_at(e.offset, packed.data(), packed.size())) {
    return ChdError::read_error;
  }
  const ChdError err = chd_decompress(header_.compressors[e.type], packed, out);
  if (err != ChdError::none) {
    return err;
  }
  if (crc16(out.data(), out.size()) != e.crc) {
    return ChdError::decompression_error;
  }
  return ChdError::none;
}

ChdError ChdFile::read_hunks(std::uint32_t first, std::uint32_t count,
                             std::span<std::uint8_t> destination) const {
  const std::uint64_t h = header_.hunk_bytes;
  if (std::uint64_t{first} + count > header_.total_hunks) {
    return ChdError::hunk_out_of_range;
  }
  if (destination.size() < std::uint64_t{count} * h) {
    return ChdError::invalid_parameter;
  }
  std::atomic<std::int32_t> failure{0};
  const std::function<void(std::uint32_t)> job = [&](std::uint32_t i) {
    if (failure.load(std::memory_order_relaxed) != 0) {
      return;
    }
    ChdError err = ChdError::none;
    // An exception must not leave a pool thread; the only one possible is running out
    // of memory for a hunk's packed data.
    try {
      err = read_hunk(first + i, destination.subspan(std::size_t{i} * h, h));
    } catch (...) {
      err = ChdError::out_of_memory;
    }
    if (err != ChdError::none) {
      std::int32_t expected = 0;
      failure.compare_exchange_strong(expected, static_cast<std::int32_t>(err));
    }
  };
  {
    // The pool is made on the first large read and lives as long as the file is open.
    std::lock_guard guard(state_->pool_lock);
    if (!state_->pool) {
      // The cores the process may use, not all the machine's: threads beyond them only take
      // turns on the same cores.
      const unsigned cores = platform::usable_processors();
      state_->pool = std::make_unique<ChdDecodePool>(std::min(cores, 16u) - 1);
    }
  }
  state_->pool->run(count, job);
  return static_cast<ChdError>(failure.load());
}

} // namespace tvl
