// The finish-line objects of a track: the world loader registers each finish banner as it creates
// it, and when the viewed player starts the last lap the banners show "FINISH". The older game's
// track objects feed the list; the newer game creates no track objects through the handler table,
// so its list stays empty. Main thread only.
#pragma once

#include "assets/asset_handle.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl::game {

struct FinishLineEntry {
  AssetHandle object = no_asset;
  // The polygon selector of the banner's model (see set_model_polygon_texture).
  std::int32_t part = 0;
  std::int32_t node = -1;
};
inline constexpr std::size_t finish_line_capacity = 10;
struct FinishLineList {
  std::array<FinishLineEntry, finish_line_capacity> entries{};
  std::size_t count = 0;
  bool overflow_logged = false;
};
extern FinishLineList finish_lines;
// A track with more banners than the list holds keeps the first ten; the surplus is logged once.
void register_finish_line(AssetHandle object, std::int32_t node, std::int32_t part);
// The registered banners take the "FINISH" texture of their own group, and the list empties.
void show_finish_texture();
void clear_finish_lines();

} // namespace tvl::game
