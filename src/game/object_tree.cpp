// The object tree's pool, links and branch operations, and object creation for game code.
#include "game/object_tree.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/app_globals.hpp"
#include "assets/object_loader_registry.hpp"

namespace tvl::game {

// Keeps the scene's objects in a fixed pool of nodes that refer to each other by index, as
// first-child and next-sibling chains below a root chain. reset fills the pool and the queue of
// free indices. Creation takes an index from the queue, fills the node and links it, and the
// create_object functions then run the model's handlers on it. Removal cuts the links first and
// then returns the indices to the queue, so an index kept after removal may later mean another
// object. The setters edit nodes in place and raise change_count when a texture choice changes.
ObjectTree object_tree;

namespace {

bool has_model(AssetHandle h) { return asset_handle_valid(h); }

// A negative value turns translucency off by clearing bit 13, together with bits 3 to 7 and 27 to
// 31, and leaves the stored value as it was. Other values keep their low byte, so 256 is stored as
// 0.
void apply_translucency(ObjectNode& n, std::int32_t value) {
  if (value < 0) {
    n.flags &= 0x07FFDF07u;
    return;
  }
  n.translucency = static_cast<std::uint8_t>(value & 0xFF);
  n.flags |= node_translucency_applies;
}

} // namespace

// Indices are queued in ascending order, so the first node created after a reset gets index 0.
// own_index is set here once and stays with its slot through later reuse.
void ObjectTree::reset() {
  free_indices_.clear();
  for (std::int32_t i = 0; i < capacity; ++i) free_indices_.push_back(i);
  nodes.assign(static_cast<std::size_t>(capacity), ObjectNode{});
  for (std::int32_t i = 0; i < capacity; ++i) node(i).own_index = i;
  root = -1;
}

std::int32_t ObjectTree::take_free_index() {
  // Game code never holds more than the pool; running out would otherwise hand one index to two
  // objects.
  if (free_indices_.empty()) throw std::runtime_error("Object tree has no free node left");
  // Taken from the front while freed indices join at the back, so a freed index is reused as late
  // as possible.
  const std::int32_t index = free_indices_.front();
  free_indices_.pop_front();
  return index;
}

// Clears what an earlier object left in a reused slot. The matrix and kind are not touched here
// and must be set by the caller, as create_node does.
void ObjectTree::init_node(std::int32_t index, AssetHandle model, std::uint32_t flags, std::uint32_t flags2) {
  ObjectNode& n = node(index);
  n.flags = flags;
  n.flags2 = flags2;
  n.model = model;
  n.parent = -1;
  n.first_child = -1;
  n.next_sibling = -1;
  n.texture_override = -1;
  n.texture_bank = -1;
  n.reflection_amount = 0.0f;
  n.reflection_texture = no_asset;
  n.depth_bias = 0.0f;
  n.translucency = 255;
  n.in_tree = 1;
  n.marker = -1;
  n.change_count = 0;
  n.scale = {1.0f, 1.0f, 1.0f};
}

// A negative parent means the root chain. at_front matters only there; below a parent the node
// joins the end of the chain.
void ObjectTree::add_child(std::int32_t index, std::int32_t parent, bool at_front) {
  if (parent >= capacity) throw std::runtime_error("Attempted to add a child with a bad parent! Call NXQ!");
  ObjectNode& n = node(index);
  n.parent = parent;
  n.in_tree = 1;
  if (parent < 0) {
    if (at_front) {
      const std::int32_t old_root = root;
      root = index;
      // The old root is hooked behind the last sibling of the new one: with root chain 0, 1,
      // adding 2 in front gives 2, 0, 1. Re-adding the current root must not link it to itself,
      // hence the -1.
      node(find_last_sibling(index)).next_sibling = old_root == index ? -1 : old_root;
    } else if (root < 0) {
      root = index;
    } else {
      node(find_last_sibling(root)).next_sibling = index;
    }
    return;
  }
  ObjectNode& p = node(parent);
  if (p.first_child < 0)
    p.first_child = index;
  else
    node(find_last_sibling(p.first_child)).next_sibling = index;
}

std::int32_t ObjectTree::create_node(AssetHandle model, Vec3 position, const Matrix3& orientation,
                                     std::int32_t parent, std::uint32_t flags, std::uint32_t flags2) {
  // Checked before an index is taken, so a bad parent loses no node.
  if (parent >= capacity) throw std::runtime_error("Attempted to add a child with a bad parent! Call NXQ!");
  const std::int32_t index = take_free_index();
  init_node(index, model, flags, flags2);
  ObjectNode& n = node(index);
  n.kind = has_model(model) ? 2 : 1;
  // Row-vector layout: the orientation fills rows 0 to 2 and the position is row 3.
  n.matrix = {orientation[0], orientation[1], orientation[2], 0.0f,
              orientation[3], orientation[4], orientation[5], 0.0f,
              orientation[6], orientation[7], orientation[8], 0.0f,
              position.x,     position.y,     position.z,     1.0f};
  // At the root level, list A nodes go to the front of the chain, so the draw walk reaches them
  // first.
  add_child(index, parent, (flags & node_list_a) != 0);
  return index;
}

std::int32_t ObjectTree::create_node_identity(AssetHandle model, std::int32_t parent, std::uint32_t flags) {
  return create_node(model, Vec3{}, identity_matrix3, parent, flags, 0);
}

// Searches the child chains of the live nodes instead of reading the parent field, so the answer
// follows the actual links. A node on the root chain gives -1. The cost grows with the pool.
std::int32_t ObjectTree::find_parent(std::int32_t key) const {
  for (const ObjectNode& n : nodes) {
    if (n.in_tree != 1) continue;
    // Bounded by the pool so a damaged chain cannot loop for ever.
    std::int32_t c = n.first_child;
    for (std::int32_t steps = 0; c >= 0 && steps < capacity; ++steps) {
      if (c == key) return n.own_index;
      c = node(c).next_sibling;
    }
  }
  return -1;
}

// Scans the pool, since links run forward only. The first node of a chain gives -1. key must be a
// real index, because -1 would match a live node that ends its chain.
std::int32_t ObjectTree::find_previous_sibling(std::int32_t key) const {
  for (const ObjectNode& n : nodes)
    if (n.in_tree == 1 && n.next_sibling == key) return n.own_index;
  return -1;
}

std::int32_t ObjectTree::find_last_sibling(std::int32_t start) const {
  std::int32_t i = start;
  for (std::int32_t steps = 0; steps < capacity; ++steps) {
    const std::int32_t next = node(i).next_sibling;
    // Stops at the end of the chain or when it leads back to start; the step limit covers loops
    // that miss start.
    if (next < 0 || next == start) break;
    i = next;
  }
  return i;
}

// Cuts or bridges the chain around the node: in 3, 5, 8, unlinking 5 gives 3, 8, while with
// siblings the chain ends at 3. The node's own links stay as they were, since free_chain still
// follows them and reparent clears them itself.
void ObjectTree::unlink(std::int32_t index, bool with_siblings) {
  ObjectNode& n = node(index);
  const std::int32_t replacement = with_siblings ? -1 : n.next_sibling;
  const std::int32_t p = find_parent(index);
  if (p >= 0) {
    ObjectNode& parent = node(p);
    if (parent.first_child == index) {
      parent.first_child = replacement;
    } else {
      const std::int32_t prev = find_previous_sibling(index);
      if (prev >= 0) node(prev).next_sibling = replacement;
    }
    return;
  }
  // The root chain is cut the same way as a child chain, so a removed chain never stays the root.
  if (root == index) {
    root = replacement;
  } else {
    const std::int32_t prev = find_previous_sibling(index);
    if (prev >= 0) node(prev).next_sibling = replacement;
  }
}

void ObjectTree::free_chain(std::int32_t start, bool with_siblings) {
  // Pre-order: node, its subtree, then its later siblings, so indices return to the queue in the
  // order the nodes are reached.
  std::vector<std::int32_t> pending{start};
  while (!pending.empty()) {
    const std::int32_t i = pending.back();
    pending.pop_back();
    // Links of -1 are pushed without a test and discarded here.
    if (i < 0 || i >= capacity) continue;
    ObjectNode& n = node(i);
    // A node already freed is not queued twice (two objects would share one index).
    if (n.in_tree != 1) continue;
    const std::int32_t child = n.first_child;
    const std::int32_t next = n.next_sibling;
    n.model = removed_node_model;
    n.first_child = -1;
    n.next_sibling = -1;
    n.texture_override = -1;
    n.texture_bank = -1;
    n.in_tree = 0;
    // The registry entry is not the reused index's.
    n.draw_list_slot = -1;
    free_indices_.push_back(i);
    // The sibling is pushed before the child so that the child is popped first. Without
    // with_siblings only the start node's siblings are spared; those of deeper nodes belong to the
    // branch and go too.
    if (with_siblings || i != start) pending.push_back(next);
    pending.push_back(child);
  }
}

void ObjectTree::remove(std::int32_t index, bool with_siblings) {
  if (index < 0 || index >= capacity) throw std::runtime_error("Attempted to remove an invalid object index");
  // Removing a node twice does nothing, as long as its index has not been handed out again in
  // between.
  if (node(index).in_tree != 1) return;
  // Must come before free_chain, which wipes the links and the in_tree marks that the search for
  // the parent depends on.
  unlink(index, with_siblings);
  free_chain(index, with_siblings);
}

// A null argument leaves that part of the matrix unchanged. Scale is kept apart in the node, so it
// survives a new orientation.
void ObjectTree::set_transform(std::int32_t index, const Vec3* position, const Matrix3* orientation) {
  Matrix4& m = node(index).matrix;
  if (position) {
    m[12] = position->x;
    m[13] = position->y;
    m[14] = position->z;
    m[15] = 1.0f;
  }
  if (orientation) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r * 4 + c] = (*orientation)[r * 3 + c];
      m[r * 4 + 3] = 0.0f;
    }
  }
}

// Only a different texture raises change_count, which the draw entries carry. The amount travels
// in the uniform block, which is rewritten whenever the node is drawn.
void ObjectTree::set_reflection(std::int32_t index, AssetHandle texture, float amount) {
  ObjectNode& n = node(index);
  if (n.reflection_texture != texture) ++n.change_count;
  n.reflection_texture = texture;
  n.reflection_amount = amount;
}

// New nodes have marker -1, so this has no effect until a node is marked as a car body.
void ObjectTree::set_reflection_if_marked(std::int32_t index, AssetHandle texture, float amount) {
  if (node(index).marker == car_body_marker) set_reflection(index, texture, amount);
}

// -1 means no override. Setting the same texture again does not count as a change.
void ObjectTree::set_texture_override(std::int32_t index, std::int32_t texture) {
  ObjectNode& n = node(index);
  if (n.texture_override != texture) ++n.change_count;
  n.texture_override = texture;
}

void ObjectTree::set_texture_bank(std::int32_t index, std::int32_t bank) {
  ObjectNode& n = node(index);
  if (n.texture_bank != bank) ++n.change_count;
  n.texture_bank = bank;
}

void ObjectTree::reparent(std::int32_t index, std::int32_t new_parent) {
  const std::int32_t p = find_parent(index);
  // A child of node 0 stays where it is when moved to node 0. With another unchanged parent the
  // node moves to the end of the chain.
  if (p == 0 && new_parent == 0) return;
  // Unlinked exactly as a removal without siblings.
  unlink(index, false);
  // unlink leaves this link in place; without clearing it the node would drag its old later
  // siblings under the new parent.
  node(index).next_sibling = -1;
  add_child(index, new_parent, false);
}

void ObjectTree::set_translucency(std::int32_t index, std::int32_t value) {
  apply_translucency(node(index), value);
}

// Values of show other than 0 and 1 change nothing. Showing clears bit 8, with bits 3 to 7 and 27
// to 31, but not bit 9, which show_branch also clears.
void ObjectTree::set_visible(std::int32_t index, std::int32_t show) {
  if (index < 0) return;
  std::uint32_t& flags = node(index).flags;
  const bool hidden = (flags & node_model_hidden) != 0;
  if (show == 1 && hidden)
    flags &= 0x7fffe07u;
  else if (show == 0 && !hidden)
    flags |= node_model_hidden;
}

// Returns enable as given, not whether anything changed. Disabling is the same as asking for 255,
// the opaque value.
bool ObjectTree::set_translucency_if_changed(std::int32_t index, bool enable, std::uint8_t value) {
  ObjectNode& n = node(index);
  const std::uint8_t wanted = enable ? value : 255;
  if (wanted != n.translucency) {
    n.translucency = wanted;
    n.flags |= node_translucency_applies;
    // At 255 the mask takes bit 13 off again, as a negative value does in apply_translucency.
    if (wanted == 255) n.flags &= 0x7ffdf07u;
  }
  return enable;
}

std::uint32_t ObjectTree::low_flag_bits(std::int32_t index) const {
  return node(index).flags & node_lod_bits;
}

// An index of -1 gives -1 back, so lookups can be chained without testing each step.
std::int32_t ObjectTree::first_child(std::int32_t index) const {
  return index < 0 ? -1 : node(index).first_child;
}

std::int32_t ObjectTree::next_sibling(std::int32_t index) const {
  return index < 0 ? -1 : node(index).next_sibling;
}

// Visits a node before its children and its children before its later siblings. fn runs before the
// links are read, so a link it changes is followed in its new form. index must be valid, since it
// is not checked.
void ObjectTree::for_each_in_branch(std::int32_t index, bool with_siblings,
                                    const std::function<void(ObjectNode&)>& fn) {
  std::vector<std::int32_t> pending{index};
  // Bounded by the pool so a damaged chain cannot loop for ever.
  for (std::int32_t steps = 0; !pending.empty() && steps < capacity; ++steps) {
    const std::int32_t i = pending.back();
    pending.pop_back();
    ObjectNode& n = node(i);
    fn(n);
    if (n.next_sibling >= 0 && (with_siblings || i != index)) pending.push_back(n.next_sibling);
    if (n.first_child >= 0) pending.push_back(n.first_child);
  }
}

// Scope 1 hides the node, 2 its branch, 3 also its later siblings, each by marking single nodes.
// Other values set one flag on the top node that makes the draw walk skip the subtree, leaving the
// descendants' own flags alone.
void ObjectTree::hide_branch(std::int32_t index, std::int32_t scope) {
  const auto hide = [](ObjectNode& n) { n.flags |= node_model_hidden; };
  switch (scope) {
    case 1: hide(node(index)); break;
    case 2: for_each_in_branch(index, false, hide); break;
    case 3: for_each_in_branch(index, true, hide); break;
    default: node(index).flags |= node_branch_hidden; break;
  }
}

// Scopes are numbered one lower than in hide_branch: 0 is the node, 1 the branch, 2 also the later
// siblings, and other values do nothing. Scope 0 does not reveal descendants that were hidden one
// by one.
void ObjectTree::show_branch(std::int32_t index, std::int32_t scope) {
  const auto show = [](ObjectNode& n) {
    n.flags &= 0x07FFFC07u;
    // A node without a model goes back to hidden, matching how create_object makes it.
    if (!has_model(n.model)) n.flags |= node_model_hidden;
  };
  switch (scope) {
    case 0: show(node(index)); break;
    case 1: for_each_in_branch(index, false, show); break;
    case 2: for_each_in_branch(index, true, show); break;
    default: break;
  }
}

// Scope 2 includes the later siblings and other values cover just the branch. A negative value
// turns translucency off, as for a single node.
void ObjectTree::set_branch_translucency(std::int32_t index, std::int32_t value, std::int32_t scope) {
  for_each_in_branch(index, scope == 2, [value](ObjectNode& n) { apply_translucency(n, value); });
}

std::int32_t object_tree_root() { return object_tree.root; }

std::int32_t create_object_at(AssetHandle model, Vec3 position, const Matrix3& orientation,
                              std::int32_t parent, std::uint32_t flags, std::uint32_t flags2) {
  if (!has_model(model)) flags |= node_model_hidden;
  const std::int32_t index = object_tree.create_node(model, position, orientation, parent, flags, flags2);
  // Runs last, so handlers get a node that is already filled and linked.
  run_object_handlers(model, index);
  return index;
}

std::int32_t create_object(AssetHandle model, std::int32_t parent, std::uint32_t flags) {
  if (!has_model(model)) flags |= node_model_hidden;
  const std::int32_t index = object_tree.create_node_identity(model, parent, flags);
  run_object_handlers(model, index);
  return index;
}

void run_object_handlers(AssetHandle model, std::int32_t node) {
  // Game 2 runs no handlers from this table.
  if (active_game.load() == 2) return;
  run_object_handlers_with(object_loader_registry().object_handler_table, model, node);
}

void run_object_handlers_with(std::span<const ObjectHandlerFn> table, AssetHandle model, std::int32_t node) {
  if (table.empty() || !has_model(model)) return;
  const ObjectRecord& record = *get_object_by_handle(model);
  // Holding the shared pointer keeps the handler records alive while the handlers run.
  const std::shared_ptr<ObjectLoader> loader = get_object_loader(asset_handle_loader(model));
  const std::vector<ObjectHandlerRecord>& handlers = loader->handler_records();
  // The range is clipped to the loader's records: first 4 and count 3 with 6 records runs 4 and 5.
  // A first of -1 with count 0 gives an end of -1 and runs nothing. The sum is made in 64 bits so
  // it cannot overflow.
  const std::int64_t first = std::max<std::int64_t>(record.first_handler, 0);
  const std::int64_t end = std::min<std::int64_t>(std::int64_t{record.first_handler} + record.handler_count,
                                                  static_cast<std::int64_t>(handlers.size()));
  const auto table_size = static_cast<std::int64_t>(table.size());
  for (std::int64_t i = first; i < end; ++i) {
    const ObjectHandlerRecord& h = handlers[static_cast<std::size_t>(i)];
    // A handler number outside the table is skipped, as is an empty table slot, and the remaining
    // records still run.
    if (h.handler < 0 || h.handler >= table_size) continue;
    if (const ObjectHandlerFn fn = table[static_cast<std::size_t>(h.handler)]) fn(model, node, h);
  }
}

} // namespace tvl::game
