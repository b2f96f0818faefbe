// NameEntryWheel: the glyph wheel of the older game's best-times name entry.
#pragma once

#include <cstdint>

namespace tvl::cgm {

inline constexpr std::int16_t name_entry_last_glyph = 40;

struct NameEntryWheel {
  // The glyph under the selector, 0..40.
  std::int16_t cursor = 0;
  // 1 while the wheel is turned to that end and the glyph window can still move that way.
  std::uint8_t turning_left = 0;
  std::uint8_t turning_right = 0;
  // This frame's scroll of the glyphs, written by glyph 0's behaviour for the others.
  std::int16_t scroll_step = 0;
  // The window of glyphs shown.
  std::int16_t last_visible = 0;
  std::int16_t first_visible = 0;
  std::uint16_t previous_step = 0;
};

// Main thread only: the name entry writes it each frame, the glyph and arrow sprites read it.
extern NameEntryWheel name_entry_wheel;

} // namespace tvl::cgm
