// Most-significant-bit-first reader over a byte buffer, as CHD maps and codecs store bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tvl {

class ChdBitReader {
public:
  explicit ChdBitReader(std::span<const std::uint8_t> data) : data_(data) {}

  // Reads up to 32 bits; bits past the end read as 0 and set overflow().
  std::uint32_t read(int bits) {
    const std::uint32_t value = peek(bits);
    remove(bits);
    return value;
  }

  std::uint32_t peek(int bits) {
    if (bits == 0) {
      return 0;
    }
    while (have_ < bits) {
      std::uint32_t byte = 0;
      if (pos_ < data_.size()) {
        byte = data_[pos_];
      }
      ++pos_;
      buffer_ |= static_cast<std::uint64_t>(byte) << (56 - have_);
      have_ += 8;
    }
    return static_cast<std::uint32_t>(buffer_ >> (64 - bits));
  }

  void remove(int bits) {
    buffer_ <<= bits;
    have_ -= bits;
    consumed_bits_ += static_cast<std::uint64_t>(bits);
  }

  bool overflow() const { return consumed_bits_ > static_cast<std::uint64_t>(data_.size()) * 8; }
  // Whole bytes consumed so far, rounding a partial byte up.
  std::size_t bytes_consumed() const { return static_cast<std::size_t>((consumed_bits_ + 7) / 8); }

private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::uint64_t buffer_ = 0;
  int have_ = 0;
  std::uint64_t consumed_bits_ = 0;
};

} // namespace tvl
