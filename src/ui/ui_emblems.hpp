// The emblems of the interface: the two games' (main menu, pause menu) and the program's with
// its glow (About page).
#pragma once

#include <cstddef>

namespace tvl::ui {

inline constexpr int emblem_texels = 256;
// 0 the older game's, 1 the newer game's, 2 the program's, 3 the glow drawn over the program's.
inline constexpr int emblem_count = 4;

// Writes one emblem as 256 x 256 RGBA texels.
void write_emblem(int index, unsigned char* dst, std::size_t stride_bytes);

} // namespace tvl::ui
