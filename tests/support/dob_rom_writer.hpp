// Writer of small dobs.rom files for the dynamic-object tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::test {

// Rows r0, r1, r2 then the position, in the file's axis convention.
using DobRomTransform = std::array<float, 12>;
DobRomTransform dob_at(float x, float y, float z);

class DobRomWriter {
public:
  explicit DobRomWriter(std::uint8_t version = 1) { bytes_.push_back(version); }

  // A record that stands alone: its name and text each end with a zero byte, so that nothing of
  // the record before shows through (an empty text is the zero byte alone).
  DobRomWriter& add(std::string_view name, std::string_view text,
                    const DobRomTransform& transform = dob_at(0, 0, 0));
  // A record whose stated lengths need not match what follows.
  DobRomWriter& add_raw(std::uint8_t name_length, std::string_view name, std::uint16_t text_length,
                        std::string_view text, const DobRomTransform& transform);
  // A zero name length followed by 1: "no record here, go on".
  DobRomWriter& skip();
  // The file, ended by a zero name length.
  std::vector<std::uint8_t> bytes() const;

private:
  std::vector<std::uint8_t> bytes_;
};

} // namespace tvl::test
