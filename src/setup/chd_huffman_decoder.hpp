// Canonical Huffman decoding as CHD uses it: for the compressed hunk map and the huff codec.
#pragma once

#include <cstdint>
#include <vector>

#include "setup/chd_bit_reader.hpp"

namespace tvl {

class ChdHuffmanDecoder {
public:
  ChdHuffmanDecoder(std::uint32_t num_codes, int max_bits);

  // Code lengths stored as a run-length list (the hunk map's tree).
  bool import_tree_rle(ChdBitReader& bits);
  // Code lengths stored through a small Huffman tree of their own (the huff codec's tree).
  bool import_tree_huffman(ChdBitReader& bits);

  std::uint32_t decode_one(ChdBitReader& bits) const {
    const std::uint32_t entry = lookup_[bits.peek(max_bits_)];
    bits.remove(static_cast<int>(entry & 0x1F));
    return entry >> 5;
  }

private:
  bool build();

  std::uint32_t num_codes_;
  int max_bits_;
  std::vector<std::uint8_t> lengths_;
  // Indexed by the next max_bits bits: symbol << 5 | code length.
  std::vector<std::uint32_t> lookup_;
};

} // namespace tvl
