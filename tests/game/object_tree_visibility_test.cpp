// The object tree's show/hide and changed-translucency operations of the car effects and dobs.
#include "game/object_tree.hpp"

#include <gtest/gtest.h>

namespace tvl::game {
namespace {

TEST(ObjectTreeVisibility, SetVisibleChangesOnlyRealTransitions) {
  object_tree.reset();
  const std::int32_t n = object_tree.create_node_identity(make_asset_handle(0, 0), -1, 0x2000);
  object_tree.set_visible(-1, 1); // nothing
  object_tree.set_visible(n, 0);
  EXPECT_EQ(object_tree.node(n).flags, 0x2100u);
  object_tree.node(n).flags |= 0x80000200u;
  object_tree.set_visible(n, 0); // already hidden
  EXPECT_EQ(object_tree.node(n).flags, 0x80002300u);
  object_tree.set_visible(n, 2); // neither show nor hide
  EXPECT_EQ(object_tree.node(n).flags, 0x80002300u);
  object_tree.set_visible(n, 1); // the model shown; the branch bit and the others stay
  EXPECT_EQ(object_tree.node(n).flags, 0x2200u);
}

TEST(ObjectTreeVisibility, TranslucencyIsWrittenOnlyWhenItChanges) {
  object_tree.reset();
  const std::int32_t n = object_tree.create_node_identity(make_asset_handle(0, 0), -1, 0);
  EXPECT_FALSE(object_tree.set_translucency_if_changed(n, false, 10)); // 255 already
  EXPECT_EQ(object_tree.node(n).flags & node_translucency_applies, 0u);
  EXPECT_TRUE(object_tree.set_translucency_if_changed(n, true, 100));
  EXPECT_EQ(object_tree.node(n).translucency, 100);
  EXPECT_NE(object_tree.node(n).flags & node_translucency_applies, 0u);
  object_tree.node(n).flags |= 0x80;
  EXPECT_FALSE(object_tree.set_translucency_if_changed(n, false, 100));
  EXPECT_EQ(object_tree.node(n).translucency, 255);
  EXPECT_EQ(object_tree.node(n).flags & (node_translucency_applies | 0x80), 0u);
}

} // namespace
} // namespace tvl::game
