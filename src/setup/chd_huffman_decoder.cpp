// Tree import, canonical code assignment and lookup table of CHD's Huffman codes.
#include "setup/chd_huffman_decoder.hpp"

#include <array>

namespace tvl {

// Rebuilds a Huffman code from stored code lengths and expands it into a table that decodes a
// symbol with one lookup. Either import fills the lengths and then runs build(), which checks them
// and fills the table. An import must succeed before decode_one() is used: the initial zero
// entries yield symbol 0 and consume no bits.
ChdHuffmanDecoder::ChdHuffmanDecoder(std::uint32_t num_codes, int max_bits)
    : num_codes_(num_codes),
      max_bits_(max_bits),
      lengths_(num_codes, 0),
      lookup_(std::size_t{1} << max_bits, 0) {}

bool ChdHuffmanDecoder::import_tree_rle(ChdBitReader& bits) {
  const int field_bits = max_bits_ >= 16 ? 5 : (max_bits_ >= 8 ? 4 : 3);
  std::uint32_t code = 0;
  while (code < num_codes_) {
    std::uint32_t length = bits.read(field_bits);
    if (length != 1) {
      lengths_[code++] = static_cast<std::uint8_t>(length);
      continue;
    }
    // A 1 escapes: 1 again is a literal length 1, anything else a run.
    length = bits.read(field_bits);
    if (length == 1) {
      lengths_[code++] = 1;
      continue;
    }
    // With 4-bit fields, the values 1, 5, 2 mean five codes of length 5. A run past the last code
    // rejects the tree.
    std::uint32_t repeat = bits.read(field_bits) + 3;
    if (code + repeat > num_codes_) {
      return false;
    }
    while (repeat-- > 0) {
      lengths_[code++] = static_cast<std::uint8_t>(length);
    }
  }
  return !bits.overflow() && build();
}

bool ChdHuffmanDecoder::import_tree_huffman(ChdBitReader& bits) {
  // The code lengths are themselves Huffman-coded: 24 symbols, lengths of up to 6 bits.
  ChdHuffmanDecoder small(24, 6);
  small.lengths_[0] = static_cast<std::uint8_t>(bits.read(3));
  // Symbols 1 to start - 1 are unused; a stored 2 gives start 3, so symbols 1 and 2 get length 0.
  const std::uint32_t start = bits.read(3) + 1;
  std::uint32_t last_read = 0;
  for (std::uint32_t i = 1; i < 24; ++i) {
    if (i < start || last_read == 7) {
      small.lengths_[i] = 0;
    } else {
      // A 7 ends the list, leaving this and all later symbols at length 0.
      last_read = bits.read(3);
      small.lengths_[i] = static_cast<std::uint8_t>(last_read == 7 ? 0 : last_read);
    }
  }
  if (!small.build()) {
    return false;
  }

  // Width of the extra count for long runs: for 256 codes, 247 needs 8 bits.
  int run_bits = 0;
  for (std::uint32_t t = num_codes_ - 9; t != 0; t >>= 1) {
    ++run_bits;
  }
  std::uint32_t code = 0;
  std::uint8_t last = 0;
  while (code < num_codes_) {
    const std::uint32_t value = small.decode_one(bits);
    if (value != 0) {
      last = static_cast<std::uint8_t>(value - 1);
      lengths_[code++] = last;
      continue;
    }
    // Symbol 0 repeats the previous length 2 to 8 times, or 9 plus the extra count; a run too long
    // is cut at the last code.
    std::uint32_t count = bits.read(3) + 2;
    if (count == 7 + 2) {
      count += bits.read(run_bits);
    }
    for (; count != 0 && code < num_codes_; --count) {
      lengths_[code++] = last;
    }
    if (bits.overflow()) {
      return false;
    }
  }
  return !bits.overflow() && build();
}

bool ChdHuffmanDecoder::build() {
  // Canonical codes, longest first from 0, so a code's value follows from the lengths.
  std::array<std::uint32_t, 33> histogram{};
  for (std::uint8_t length : lengths_) {
    if (length > max_bits_) {
      return false;
    }
    ++histogram[length];
  }
  std::uint32_t start = 0;
  for (int length = 32; length > 0; --length) {
    const std::uint32_t next = (start + histogram[static_cast<std::size_t>(length)]) >> 1;
    // An odd sum leaves a code without a sibling, so it is refused except at length 1, where a
    // lone code may stand.
    if (length != 1 && next * 2 != start + histogram[static_cast<std::size_t>(length)]) {
      return false;
    }
    // The count becomes the first code of that length: lengths 1, 2, 2 give codes 1, 00 and 01.
    histogram[static_cast<std::size_t>(length)] = start;
    start = next;
  }
  std::fill(lookup_.begin(), lookup_.end(), 0);
  for (std::uint32_t symbol = 0; symbol < num_codes_; ++symbol) {
    const int length = lengths_[symbol];
    if (length == 0) {
      continue;
    }
    const std::uint32_t code = histogram[static_cast<std::size_t>(length)]++;
    const int shift = max_bits_ - length;
    // A short code owns every index that begins with it: with max_bits 2, code 1 of length 1 fills
    // entries 2 and 3.
    const std::uint32_t first = code << shift;
    const std::uint32_t count = std::uint32_t{1} << shift;
    // Too many codes for the available bits would run past the table.
    if (first + count > lookup_.size()) {
      return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      lookup_[first + i] = (symbol << 5) | static_cast<std::uint32_t>(length);
    }
  }
  return true;
}

} // namespace tvl
