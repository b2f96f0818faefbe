// Finish banners switching to the FINISH texture on the last lap.
#include "game/finish_lines.hpp"
#include "game/boot_reset.hpp"

#include "assets/asset_banks.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/texture_loader.hpp"
#include "game/object_tree.hpp"

#include <spdlog/spdlog.h>

namespace tvl::game {

FinishLineList finish_lines{};
const BootValues finish_lines_boot_values{shared_boot_resets(), finish_lines};

void register_finish_line(AssetHandle object, std::int32_t node, std::int32_t part) {
  if (finish_lines.count >= finish_lines.entries.size()) {
    if (!finish_lines.overflow_logged)
      spdlog::warn("Track: more than {} finish-line objects; the others keep their texture",
                   finish_line_capacity);
    finish_lines.overflow_logged = true;
    return;
  }
  finish_lines.entries[finish_lines.count++] = {object, part, node};
}

void show_finish_texture() {
  for (std::size_t i = 0; i < finish_lines.count; ++i) {
    const FinishLineEntry& e = finish_lines.entries[i];
    // A polygon's texture number counts within its model's own group, so the picture is looked up
    // there: the first FINISH of all groups may sit in another one, where its number would name
    // some other picture of the banner's group.
    if (asset_handle_valid(e.object)) {
      const int own =
          get_object_loader(asset_handle_loader(e.object))->texture_loader().find_texture_index("FINISH");
      if (own >= 0) set_model_polygon_texture(e.object, e.part, own);
    }
    if (e.node >= 0 && e.node < object_tree.node_count()) ++object_tree.node(e.node).change_count;
  }
  finish_lines.count = 0;
}

void clear_finish_lines() { finish_lines = {}; }

} // namespace tvl::game
