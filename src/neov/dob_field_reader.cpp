// The binary field reader of dobs.rom and the token rules of a dob's text.
#include "neov/dob_field_reader.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tvl::neov {

namespace {

// Loader threads take and give back readers one file at a time; the pool is not shared across
// threads at once (the race load runs on one thread).
std::array<DobFieldReader, DobFieldReader::pool_size> readers;

// Kind 0 must not get here, as it would count as two bytes; read_fields returns on it first.
std::size_t element_bytes(std::uint32_t kind, std::uint32_t element_size) {
  if (kind >= 1 && kind <= 4) return 1;
  if (kind <= 6) return 2;
  if (kind <= 9) return 4;
  if (kind == 10) return 8;
  if (kind == dob_field_blob) return element_size;
  return 0;
}

// The signs separate just as blanks do, so "a=5", "a: 5" and "a 5" give the same two tokens.
constexpr std::string_view delimiters = ":=# \t\r\n";

} // namespace

// The bytes are not copied: the buffer must outlive the reader, and also any pointer field read
// from it.
DobFieldReader* DobFieldReader::acquire(const std::uint8_t* buffer, std::size_t size) {
  for (DobFieldReader& r : readers) {
    if (r.in_use_) continue;
    r.in_use_ = true;
    r.start_ = buffer;
    r.cursor_ = 0;
    r.size_ = size;
    return &r;
  }
  return nullptr;
}

void DobFieldReader::release(DobFieldReader* reader) {
  if (reader) reader->in_use_ = false;
}

int DobFieldReader::in_use_count() {
  int n = 0;
  for (const DobFieldReader& r : readers) n += r.in_use_ ? 1 : 0;
  return n;
}

// A spec of 0x0503 is kind 5, count 3, and takes 6 bytes. A kind above the pointer kind is skipped
// without moving the cursor.
void DobFieldReader::read_fields(const DobFieldSpec* first, const DobFieldSpec* end) {
  for (const DobFieldSpec* spec = first; spec != end; ++spec) {
    const std::uint32_t kind = spec->kind_count >> 8;
    if (kind == 0) return;
    if (kind > dob_field_pointer) continue;
    const std::uint32_t count = (spec->kind_count & 0xFF) == 0 ? 1 : spec->kind_count & 0xFF;
    // A pointer field takes up 8 bytes in the file, but its destination receives the address of
    // those bytes in the buffer, not their content.
    const std::size_t bytes =
        kind == dob_field_pointer ? 8 : std::size_t(count) * element_bytes(kind, spec->element_size);
    // Checked before the copy, so the cursor stays at the field's start; fields before it have
    // already been written.
    if (bytes > remaining()) throw std::runtime_error("Dob file ends inside a record");
    if (kind == dob_field_pointer)
      *static_cast<const std::uint8_t**>(spec->destination) = start_ + cursor_;
    else if (bytes != 0)
      std::memcpy(spec->destination, start_ + cursor_, bytes);
    cursor_ += bytes;
  }
}

// 58 follows the code of '9'. The cast keeps bytes above 127 from turning negative and passing as
// numbers. Signs such as '/' do pass, and dob_number makes them 0.
bool is_number_start(std::string_view token) {
  return !token.empty() && static_cast<unsigned char>(token[0]) < 58;
}

// from_chars rejects a leading plus, so it is removed first. "12abc" gives 12, "1e400" gives 0 as
// out of range, and "1e39" is clamped to FLT_MAX.
double dob_number(std::string_view token) {
  if (!token.empty() && token[0] == '+') token.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc{} || !std::isfinite(value)) return 0.0;
  // Every value ends up in a float: keep it inside the float range.
  return std::clamp(value, double(-FLT_MAX), double(FLT_MAX));
}

// Runs of delimiters are skipped whole, so an empty token can only mean the end of the text. A
// pending token is served without touching position_, which already lies behind it.
std::string_view DobTokenReader::next() {
  if (has_pending_) {
    has_pending_ = false;
    return pending_;
  }
  const std::size_t begin = text_.find_first_not_of(delimiters, position_);
  if (begin == std::string_view::npos) {
    position_ = text_.size();
    return {};
  }
  std::size_t stop = text_.find_first_of(delimiters, begin);
  if (stop == std::string_view::npos) stop = text_.size();
  position_ = stop;
  return text_.substr(begin, stop - begin);
}

// On false, out keeps its value, so a caller's default survives a missing number.
bool DobTokenReader::number(double& out) {
  const std::string_view token = next();
  if (token.empty()) return false;
  if (!is_number_start(token)) {
    pending_ = token;
    has_pending_ = true;
    return false;
  }
  out = dob_number(token);
  return true;
}

bool DobTokenReader::any_number(double& out) {
  const std::string_view token = next();
  if (token.empty()) return false;
  out = dob_number(token);
  return true;
}

// Has to read a token to know, since only delimiters may be left; the token found is kept for the
// next call.
bool DobTokenReader::at_end() {
  if (has_pending_) return false;
  const std::string_view token = next();
  if (token.empty()) return true;
  pending_ = token;
  has_pending_ = true;
  return false;
}

} // namespace tvl::neov
