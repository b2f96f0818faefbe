// Writer of small dobs.rom files for the dynamic-object tests.
#include "support/dob_rom_writer.hpp"

#include <cstring>

namespace tvl::test {

// The rows form an identity rotation, so the object is only moved to the given position, not
// turned.
DobRomTransform dob_at(float x, float y, float z) { return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}; }

DobRomWriter& DobRomWriter::add(std::string_view name, std::string_view text,
                                const DobRomTransform& transform) {
  // The stated length counts this zero byte, so "CAR" is written with length 4; a name may have at
  // most 254 characters for its length to fit in one byte.
  const std::string name_z = std::string(name) + '\0';
  const std::string text_z = std::string(text) + '\0';
  return add_raw(std::uint8_t(name_z.size()), name_z, std::uint16_t(text_z.size()), text_z, transform);
}

DobRomWriter& DobRomWriter::add_raw(std::uint8_t name_length, std::string_view name,
                                    std::uint16_t text_length, std::string_view text,
                                    const DobRomTransform& transform) {
  bytes_.push_back(name_length);
  bytes_.insert(bytes_.end(), name.begin(), name.end());
  // Low byte first: a length of 300 (0x012C) is written as 2C 01.
  bytes_.push_back(std::uint8_t(text_length & 0xFF));
  bytes_.push_back(std::uint8_t(text_length >> 8));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  // Twelve floats of four bytes each, copied in the host's byte order.
  std::uint8_t raw[48];
  std::memcpy(raw, transform.data(), sizeof raw);
  bytes_.insert(bytes_.end(), raw, raw + sizeof raw);
  return *this;
}

DobRomWriter& DobRomWriter::skip() {
  bytes_.push_back(0);
  bytes_.push_back(1);
  return *this;
}

std::vector<std::uint8_t> DobRomWriter::bytes() const {
  // The end mark goes on a copy, so records can still be added after a call.
  std::vector<std::uint8_t> out = bytes_;
  out.push_back(0);
  return out;
}

} // namespace tvl::test
