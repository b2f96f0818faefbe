// The two game emblems shown by the main menu, the pause menu and the About page.
#pragma once

#include <cstddef>

namespace tvl::ui {

inline constexpr int emblem_texels = 256;

// Writes emblem 0 (the older game's) or 1 (the newer game's) as 256 x 256 RGBA texels.
void write_emblem(int index, unsigned char* dst, std::size_t stride_bytes);

} // namespace tvl::ui
