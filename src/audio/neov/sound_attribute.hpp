// Neovista's per-sound attribute rows of the common and language banks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvl::neov {

struct SoundAttribute {
  std::uint32_t length_ms = 0;
  std::uint8_t main_volume = 0;
  std::uint8_t subwoofer_volume = 0;
  std::uint8_t subwoofer_only = 0;
  std::uint8_t pan_high = 0;
  std::uint8_t pan_low = 0;
  std::uint8_t spare[3] = {};
};

struct SoundAttributeTable {
  const SoundAttribute* rows = nullptr;
  std::size_t count = 0;
};

inline constexpr std::size_t common_attribute_count = 80;
inline constexpr std::size_t language_attribute_count = 35;

extern const SoundAttribute common_attributes[common_attribute_count];
// The 35 rows of an audio language; Japanese (4) and unknown indices use the English rows.
const SoundAttribute* language_attributes(std::uint8_t language);

// Points the language entry of sound_attribute_tables at that language's rows.
void select_language_attributes(std::uint8_t language);

} // namespace tvl::neov
