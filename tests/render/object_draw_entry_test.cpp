// The depth order of the object renderer's sorted lists.
#include "render/object_draw_entry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tvl {
namespace {

TEST(ObjectDrawListsSort, FarthestFirst) {
  std::vector<ObjectDrawEntry> entries{
      {0, 5.0f, 0, {}}, {1, 50.0f, 0, {}}, {2, 0.5f, 0, {}}, {3, 20.0f, 0, {}}};
  sort_list_by_depth(entries);
  std::vector<std::int32_t> order;
  for (const auto& e : entries) order.push_back(e.object);
  EXPECT_EQ(order, (std::vector<std::int32_t>{1, 3, 0, 2}));
}

} // namespace
} // namespace tvl
