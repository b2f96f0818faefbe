// The gamepad families' element names and prompt-font glyph code points.
#pragma once

#include <array>

namespace tvl::input_names {

// [family][axis]
extern const std::array<std::array<const char*, 6>, 4> axis_names;
// [0 generic and Xbox, 1 PlayStation, 2 Nintendo][axis]
extern const std::array<std::array<char32_t, 6>, 3> axis_glyphs;
// [generic, Xbox 360, Xbox One, PS3, PS4, PS5, Nintendo][button]; null = no name
extern const std::array<std::array<const char*, 21>, 7> button_names;
// [generic, Xbox 360, PS3, PS4, PS5, Switch Pro, Joy-Con][button]; 0 = no glyph
extern const std::array<std::array<char32_t, 21>, 7> button_glyphs;

} // namespace tvl::input_names
