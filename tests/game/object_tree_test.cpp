// The object tree: index reuse, chain order on create, remove and reparent, branch flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/object_tree.hpp"

namespace tvl::game {
namespace {

constexpr AssetHandle model_a = make_asset_handle(0, 1);

// SetUp resets the fixture's own tree before each test, so indices count up from 0 and tests such
// as Reparent can use plain numbers for nodes. The global object_tree is not covered by this
// reset.
class ObjectTreeTest : public ::testing::Test {
protected:
  void SetUp() override { tree.reset(); }

  std::int32_t make(std::int32_t parent, std::uint32_t flags = 0, AssetHandle model = model_a) {
    return tree.create_node_identity(model, parent, flags);
  }

  // Follows next_sibling until a negative index ends the chain. The cap of 64 entries keeps a
  // chain wrongly linked into a ring from looping forever, so a longer chain would come back cut
  // short.
  std::vector<std::int32_t> chain(std::int32_t first) const {
    std::vector<std::int32_t> out;
    for (std::int32_t i = first; i >= 0 && out.size() < 64; i = tree.next_sibling(i)) out.push_back(i);
    return out;
  }
  std::vector<std::int32_t> children(std::int32_t parent) const { return chain(tree.first_child(parent)); }

  ObjectTree tree;
};

// Passes only when fn throws a std::runtime_error whose whole text equals message. An exception of
// another type is not caught here and fails the test through the framework.
void expect_message(const std::function<void()>& fn, const std::string& message) {
  try {
    fn();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), message);
  }
}

TEST_F(ObjectTreeTest, ResetGivesFreshNodesAndIndicesInOrder) {
  EXPECT_EQ(tree.node_count(), 4096);
  EXPECT_EQ(tree.root, -1);
  const ObjectNode& n = tree.node(77);
  EXPECT_EQ(n.own_index, 77);
  EXPECT_EQ(n.in_tree, 0);
  EXPECT_EQ(n.draw_list_slot, -1);

  for (std::int32_t expected : {0, 1, 2, 3}) EXPECT_EQ(make(-1), expected);
  // Index 1 is freed while 4 to 4095 are still unused, so the loop below must not meet it; taking
  // it afterwards empties the queue and the next take throws.
  tree.remove(1, false);
  // A freed index goes to the back: it comes again only after every first index was taken once.
  for (std::int32_t i = 4; i < 4096; ++i) ASSERT_EQ(tree.take_free_index(), i);
  EXPECT_EQ(tree.take_free_index(), 1);
  expect_message([&] { tree.take_free_index(); }, "Object tree has no free node left");
}

TEST_F(ObjectTreeTest, CreateInitialisesTheNode) {
  // The rotation's three rows land in elements 0-2, 4-6 and 8-10 of the node's matrix, and the
  // position in 12-14.
  const Matrix3 turn{0, 0, 1, 0, 1, 0, -1, 0, 0};
  const std::int32_t i = tree.create_node(model_a, Vec3{1, 2, 3}, turn, -1, 0x10, 0x8);
  const ObjectNode& n = tree.node(i);
  EXPECT_EQ(n.flags, 0x10u);
  EXPECT_EQ(n.flags2, 0x8u);
  EXPECT_EQ(n.kind, 2);
  EXPECT_EQ(n.translucency, 255);
  EXPECT_EQ(n.marker, -1);
  EXPECT_EQ(n.reflection_texture, no_asset);
  EXPECT_EQ(n.texture_bank, -1);
  EXPECT_EQ(n.scale, (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(n.matrix, (Matrix4{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 2, 3, 1}));

  // The kind follows from the model handle: 1 for no_asset, 2 for the real handle above.
  EXPECT_EQ(tree.node(make(-1, 0, no_asset)).kind, 1);
  // Game-side creation hides the model of a node that has none.
  EXPECT_EQ(tree.node(make(-1, 0, make_asset_handle(3, -1))).flags & node_model_hidden, 0u);
  // create_object works on the global tree rather than the fixture's, so that one needs its own
  // reset before its nodes are looked up.
  object_tree.reset();
  const std::int32_t hidden = create_object(make_asset_handle(3, -1), -1, 0);
  EXPECT_NE(object_tree.node(hidden).flags & node_model_hidden, 0u);
}

TEST_F(ObjectTreeTest, RootChainFrontFlagAndChildAppend) {
  const std::int32_t a = make(-1);
  const std::int32_t b = make(-1);
  // On the root chain node_list_a puts the new node first and makes it the root; without the flag,
  // nodes are appended.
  const std::int32_t front = make(-1, node_list_a);
  EXPECT_EQ(tree.root, front);
  EXPECT_EQ(chain(tree.root), (std::vector<std::int32_t>{front, a, b}));

  const std::int32_t c1 = make(a);
  const std::int32_t c2 = make(a, node_list_a); // at front is ignored below a parent
  const std::int32_t c3 = make(a);
  EXPECT_EQ(children(a), (std::vector<std::int32_t>{c1, c2, c3}));
  EXPECT_EQ(tree.node(c2).parent, a);
  EXPECT_EQ(tree.find_parent(c3), a);
  EXPECT_EQ(tree.find_previous_sibling(c3), c2);
  EXPECT_EQ(tree.find_last_sibling(c1), c3);

  // Valid parents end at 4095, so 4096 is the first index past the tree.
  expect_message([&] { make(4096); }, "Attempted to add a child with a bad parent! Call NXQ!");
  // The failed create took no index.
  EXPECT_EQ(make(-1), c3 + 1);
}

TEST_F(ObjectTreeTest, RemoveKeepsSiblingsLinkedAndFreesTheSubtree) {
  const std::int32_t p = make(-1);
  const std::int32_t c1 = make(p);
  const std::int32_t c2 = make(p);
  const std::int32_t c3 = make(p);
  const std::int32_t g1 = make(c2);
  const std::int32_t g2 = make(g1);
  const std::size_t free_before = tree.free_count();

  // With false only c2 and what hangs below it go: c1 is linked on to c3, and three indices (c2,
  // g1, g2) return to the free queue.
  tree.remove(c2, false);
  EXPECT_EQ(children(p), (std::vector<std::int32_t>{c1, c3}));
  EXPECT_EQ(tree.free_count(), free_before + 3);
  for (std::int32_t i : {c2, g1, g2}) {
    EXPECT_EQ(tree.node(i).in_tree, 0) << i;
    EXPECT_EQ(tree.node(i).model, removed_node_model) << i;
  }
  // Removing again must not queue the index twice.
  tree.remove(c2, false);
  EXPECT_EQ(tree.free_count(), free_before + 3);

  for (std::int32_t bad : {-1, 4096})
    expect_message([&] { tree.remove(bad, false); }, "Attempted to remove an invalid object index");
}

TEST_F(ObjectTreeTest, RemoveWithSiblingsCutsTheChain) {
  const std::int32_t r0 = make(-1);
  const std::int32_t r1 = make(-1);
  const std::int32_t r2 = make(-1);
  const std::int32_t c = make(r2);
  // With true the later siblings go too, along with their children: removing r1 also takes r2 and
  // its child c, while r0 before it stays.
  tree.remove(r1, true);
  EXPECT_EQ(chain(tree.root), (std::vector<std::int32_t>{r0}));
  EXPECT_EQ(tree.node(c).in_tree, 0);

  // Cutting the root chain at its first node empties it instead of leaving a freed root.
  tree.remove(r0, true);
  EXPECT_EQ(tree.root, -1);

  const std::int32_t a = make(-1);
  const std::int32_t b = make(-1);
  // Removing the first root node alone moves the root on to its next sibling.
  tree.remove(a, false);
  EXPECT_EQ(tree.root, b);
}

TEST_F(ObjectTreeTest, Reparent) {
  for (int i = 0; i < 6; ++i) make(-1); // nodes 0..5 on the root chain
  const std::int32_t under0 = make(0);
  tree.reparent(under0, 0);
  EXPECT_EQ(children(0), (std::vector<std::int32_t>{under0}));

  const std::int32_t x = make(5);
  const std::int32_t y = make(5);
  // Reparenting to the parent a node already has still moves it to the end of the chain: x, y
  // becomes y, x.
  tree.reparent(x, 5);
  EXPECT_EQ(children(5), (std::vector<std::int32_t>{y, x}));

  // Node 3 leaves the middle of the root chain, so 2 must be linked to 4, and it joins node 0's
  // children after under0.
  tree.reparent(3, 0);
  EXPECT_EQ(chain(tree.root), (std::vector<std::int32_t>{0, 1, 2, 4, 5}));
  EXPECT_EQ(children(0), (std::vector<std::int32_t>{under0, 3}));
  // A parent of -1 means the root chain, where the node is appended too.
  tree.reparent(x, -1);
  EXPECT_EQ(chain(tree.root), (std::vector<std::int32_t>{0, 1, 2, 4, 5, x}));
  EXPECT_EQ(children(5), (std::vector<std::int32_t>{y}));
}

TEST_F(ObjectTreeTest, HideAndShowScopes) {
  const std::int32_t a = make(-1);
  const std::int32_t a1 = make(a);
  const std::int32_t a11 = make(a1);
  const std::int32_t b = make(-1);
  const std::int32_t b1 = make(b);
  const auto flags = [&](std::int32_t i) { return tree.node(i).flags; };
  const auto clear = [&] {
    for (std::int32_t i : {a, a1, a11, b, b1}) tree.node(i).flags = 0;
  };

  struct Case {
    std::int32_t scope;
    std::vector<std::int32_t> model_hidden;
    std::uint32_t node_flag;
  };
  // Scope 1 hides the model of the node alone, 2 adds its subtree, and 3 adds the siblings after
  // it with their subtrees. Scope 0 sets the branch flag on the node instead, and so does a scope
  // outside 1 to 3, such as 7.
  const Case cases[] = {{0, {}, node_branch_hidden},
                        {1, {a}, node_model_hidden},
                        {2, {a, a1, a11}, node_model_hidden},
                        {3, {a, a1, a11, b, b1}, node_model_hidden},
                        {7, {}, node_branch_hidden}};
  for (const Case& c : cases) {
    clear();
    tree.hide_branch(a, c.scope);
    EXPECT_EQ(flags(a), c.node_flag) << "scope " << c.scope;
    for (std::int32_t i : {a1, a11, b, b1}) {
      const bool expected =
          std::find(c.model_hidden.begin(), c.model_hidden.end(), i) != c.model_hidden.end();
      EXPECT_EQ(flags(i) == node_model_hidden, expected) << "scope " << c.scope << " node " << i;
    }
  }

  // Starting from all bits set exposes exactly what showing clears: bits 3 to 9 and 27 to 31,
  // which leaves 0x07FFFC07.
  for (std::int32_t i : {a, a1, a11, b, b1}) tree.node(i).flags = 0xFFFFFFFFu;
  // Scopes are not numbered as in hide_branch: here 1 already reaches the whole subtree, and 2
  // goes on to the following siblings and their children.
  tree.show_branch(a, 1);
  EXPECT_EQ(flags(a), 0x07FFFC07u);
  EXPECT_EQ(flags(a11), 0x07FFFC07u);
  EXPECT_EQ(flags(b), 0xFFFFFFFFu);
  tree.show_branch(a, 2);
  EXPECT_EQ(flags(b1), 0x07FFFC07u);

  // A node without a model keeps its model hidden whatever the scope.
  const std::int32_t empty = make(-1, node_model_hidden | node_branch_hidden, no_asset);
  tree.show_branch(empty, 0);
  EXPECT_EQ(flags(empty), node_model_hidden);
}

TEST_F(ObjectTreeTest, ReflectionTranslucencyAndTransform) {
  const std::int32_t a = make(-1);
  const std::int32_t a1 = make(a);
  const std::int32_t b = make(-1);
  const AssetHandle tex = make_asset_handle(2, 9);
  tree.set_reflection(a, tex, 0.5f);
  // The same texture again updates the amount but does not raise change_count.
  tree.set_reflection(a, tex, 0.7f);
  EXPECT_EQ(tree.node(a).change_count, 1);
  EXPECT_FLOAT_EQ(tree.node(a).reflection_amount, 0.7f);
  // A new node's marker is -1, so this call does nothing until the marker becomes car_body_marker.
  tree.set_reflection_if_marked(b, tex, 1.0f);
  EXPECT_EQ(tree.node(b).change_count, 0);
  tree.node(b).marker = car_body_marker;
  tree.set_reflection_if_marked(b, tex, 1.0f);
  EXPECT_EQ(tree.node(b).reflection_texture, tex);

  // Only the low byte of the value is kept, so 0x180 is stored as 0x80. Scope 1 covers the child
  // a1 but not the sibling b.
  tree.set_branch_translucency(a, 0x180, 1);
  EXPECT_EQ(tree.node(a1).translucency, 0x80);
  EXPECT_NE(tree.node(a1).flags & node_translucency_applies, 0u);
  EXPECT_EQ(tree.node(b).flags & node_translucency_applies, 0u);
  tree.node(a).flags |= 0xF8000000u | node_drawn;
  // A value of -1 turns translucency off: node_translucency_applies and the top five flag bits are
  // cleared, while node_drawn survives.
  tree.set_translucency(a, -1);
  EXPECT_EQ(tree.node(a).flags, node_drawn);

  const Vec3 p{4, 5, 6};
  // A null argument leaves its part of the matrix alone: this call keeps the identity rotation,
  // and the next one keeps the position 4, 5, 6.
  tree.set_transform(a, &p, nullptr);
  EXPECT_EQ(tree.node(a).matrix, (Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}));
  const Matrix3 m{0, 1, 0, 1, 0, 0, 0, 0, -1};
  tree.set_transform(a, nullptr, &m);
  EXPECT_EQ(tree.node(a).matrix, (Matrix4{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 4, 5, 6, 1}));
  tree.node(a).flags |= 3;
  // node_drawn is still set on this node, yet the result is 3, so that flag is masked out.
  EXPECT_EQ(tree.low_flag_bits(a), 3u);
  // Asking for the children of no node gives -1, which chain() reads as an empty list.
  EXPECT_EQ(tree.first_child(-1), -1);
}

} // namespace
} // namespace tvl::game
