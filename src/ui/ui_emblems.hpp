// The emblems of the interface: the two games' (main menu, pause menu) and the program's with
// its glow (About page).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvl::ui {

inline constexpr int emblem_texels = 256;
// 0 the older game's, 1 the newer game's, 2 the program's, 3 the glow drawn over the program's.
inline constexpr int emblem_count = 4;

// The main menu's one picture of the two games' emblems, the newer game's over the older game's,
// kept in the atlas beside the four emblems.
inline constexpr int mixed_emblem = emblem_count;

// Writes one emblem as 256 x 256 RGBA texels.
void write_emblem(int index, unsigned char* dst, std::size_t stride_bytes);

// The newer game's emblem drawn at level / 255 of its opacity over the older game's, as one
// picture of straight-alpha RGBA texels: drawn over any background it gives what drawing the two
// in turn gives, so the menu fills the emblem's square once instead of twice. Both sources and
// the result hold texel_count texels, packed.
void mix_emblems(const unsigned char* past, const unsigned char* future, std::uint8_t level,
                 unsigned char* out, std::size_t texel_count);

} // namespace tvl::ui
