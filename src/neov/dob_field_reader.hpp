// The binary field reader of dobs.rom: a pool of three cursors over whole files in memory, and
// the token rules of a dob's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tvl::neov {

// kind << 8 | count (count 0 means 1), the element size of a blob, and where the values go.
struct DobFieldSpec {
  std::uint32_t kind_count = 0;
  std::uint32_t element_size = 0;
  void* destination = nullptr;
};

inline constexpr std::uint32_t dob_field_byte = 3;
inline constexpr std::uint32_t dob_field_u16 = 5;
inline constexpr std::uint32_t dob_field_blob = 11;
inline constexpr std::uint32_t dob_field_pointer = 12;

constexpr DobFieldSpec dob_field(std::uint32_t kind, void* destination, std::uint32_t element_size = 0,
                                 std::uint32_t count = 0) {
  return {kind << 8 | count, element_size, destination};
}

class DobFieldReader {
public:
  static constexpr int pool_size = 3;

  // The first free reader over the bytes, or null when all three are in use.
  static DobFieldReader* acquire(const std::uint8_t* buffer, std::size_t size);
  static void release(DobFieldReader* reader);
  // Readers in use, for diagnostics and tests.
  static int in_use_count();

  // False for an empty reader.
  bool at_end() const { return size_ != 0 && cursor_ == size_; }
  std::size_t remaining() const { return size_ - cursor_; }
  // Copies the fields in order until `end` or a spec of kind 0. A field that runs past the end of
  // the bytes throws std::runtime_error "Dob file ends inside a record" and copies nothing of it.
  void read_fields(const DobFieldSpec* first, const DobFieldSpec* end);

private:
  bool in_use_ = false;
  const std::uint8_t* start_ = nullptr;
  std::size_t cursor_ = 0;
  std::size_t size_ = 0;
};

struct DobFieldReaderRelease {
  void operator()(DobFieldReader* reader) const { DobFieldReader::release(reader); }
};
// Holds a reader until the scope ends, whichever way it ends.
using DobFieldReaderLease = std::unique_ptr<DobFieldReader, DobFieldReaderRelease>;

// A token that the text reader reads as a number: its first character's code is below 58
// (digits, sign, point).
bool is_number_start(std::string_view token);
// The token's leading decimal number, 0 when it has none.
double dob_number(std::string_view token);

// Splits a dob's text at ":=# \t\r\n" and hands out its tokens, with one token of look-ahead.
class DobTokenReader {
public:
  explicit DobTokenReader(std::string_view text) : text_(text) {}

  // The next token, or an empty view at the end of the text.
  std::string_view next();
  // Reads the next token as a number when it is one; otherwise leaves it to be read as the next
  // keyword and returns false (also at the end).
  bool number(double& out);
  // The next token, whatever it is, converted to a number (a non-number reads as 0); false at
  // the end of the text.
  bool any_number(double& out);
  bool at_end();
  // Makes `token` (read from this text) the next one again.
  void put_back(std::string_view token) {
    pending_ = token;
    has_pending_ = true;
  }

private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::string_view pending_;
  bool has_pending_ = false;
};

} // namespace tvl::neov
