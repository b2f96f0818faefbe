// The depth order of the object renderer's sorted lists.
#include "render/object_draw_entry.hpp"

#include <algorithm>

namespace tvl {

void sort_list_by_depth(std::span<ObjectDrawEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const ObjectDrawEntry& a, const ObjectDrawEntry& b) { return a.depth > b.depth; });
}

} // namespace tvl
