// roaddat.rom: reading road blocks into the pool, and the checks that let the road queries index
// the block's arrays without looking again.
#include "game/road_data.hpp"
#include "game/boot_reset.hpp"
#include "game/car_records.hpp"

#include "core/app_globals.hpp"
#include "core/asset_store.hpp"
#include "assets/bounded_read.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace tvl {

namespace {

constexpr const char* invalid_road_data = "Invalid road data file";
constexpr int older_game = 1;

[[noreturn]] void refuse() { throw std::runtime_error(invalid_road_data); }

template <typename T>
void read_array(std::istream& in, std::vector<T>& out, std::int32_t count) {
  out.assign(std::size_t(count), T{});
  if (count == 0) return;
  const auto bytes = std::streamsize(sizeof(T) * std::size_t(count));
  in.read(reinterpret_cast<char*>(out.data()), bytes);
  if (in.gcount() != bytes) refuse();
}

// The words o .. o + n - 1 exist.
bool words_exist(std::size_t size, std::int64_t o, std::int64_t n) {
  return o >= 0 && n >= 0 && std::uint64_t(o) <= size && std::uint64_t(n) <= size - std::uint64_t(o);
}

// Outline and, for a banked polygon, its section lead into the block's arrays.
bool polygon_is_sound(const RoadBlock& b, const RoadPolygon& p) {
  const std::size_t words = b.vertex_words.size();
  if (!words_exist(words, p.outline, 1)) return false;
  const std::int64_t n = b.vertex_words[std::size_t(p.outline)];
  // Origin and at least one outline vertex: the test reads the first and the last of them.
  if (n < 2 || !words_exist(words, std::int64_t(p.outline) + 1, n)) return false;
  for (std::int64_t i = 1; i <= n; ++i) {
    if (b.vertex_words[std::size_t(p.outline + i)] >= b.vertices.size()) return false;
  }
  if (!p.banked()) return true;
  const std::int64_t section_word = std::int64_t(p.outline) + 1 + n;
  if (!words_exist(words, section_word, 1)) return false;
  const std::size_t s = b.vertex_words[std::size_t(section_word)];
  if (s >= b.sections.size()) return false;
  // The stretch from the last section record ends at the wrap section.
  const auto wrap = b.header.wrap_section;
  return s + 1 < b.sections.size() || (wrap >= 0 && std::size_t(wrap) < b.sections.size());
}

bool cell_list_is_sound(const RoadBlock& b, std::int64_t k, std::vector<std::uint8_t>& polygon_checked) {
  const std::size_t words = b.cell_words.size();
  if (!words_exist(words, k, 1)) return false;
  const std::int64_t count = b.cell_words[std::size_t(k)];
  if (!words_exist(words, k + 1, count)) return false;
  for (std::int64_t i = 1; i <= count; ++i) {
    const std::size_t p = b.cell_words[std::size_t(k + i)];
    if (p >= b.polygons.size()) return false;
    if (polygon_checked[p] == 0) {
      if (!polygon_is_sound(b, b.polygons[p])) return false;
      polygon_checked[p] = 1;
    }
  }
  return true;
}

// Every parent chain reaches -1: the climb of a grid search ends.
bool parents_end(const std::vector<RoadGridNode>& grid) {
  std::vector<std::uint8_t> state(grid.size(), 0); // 0 unseen, 1 on the current chain, 2 ends
  std::vector<std::size_t> chain;
  for (std::size_t start = 0; start < grid.size(); ++start) {
    chain.clear();
    std::int32_t i = std::int32_t(start);
    while (i != -1 && state[std::size_t(i)] != 2) {
      if (state[std::size_t(i)] == 1) return false;
      state[std::size_t(i)] = 1;
      chain.push_back(std::size_t(i));
      i = grid[std::size_t(i)].parent;
    }
    for (const std::size_t n : chain) state[n] = 2;
  }
  return true;
}

// No node is its own descendant: the descent of a grid search ends.
bool children_end(const std::vector<RoadGridNode>& grid) {
  std::vector<std::uint8_t> state(grid.size(), 0); // 0 unseen, 1 on the path, 2 done
  std::vector<std::pair<std::size_t, int>> path;   // node and its next quadrant to visit
  for (std::size_t start = 0; start < grid.size(); ++start) {
    if (state[start] != 0) continue;
    state[start] = 1;
    path.emplace_back(start, 0);
    while (!path.empty()) {
      auto& [node, q] = path.back();
      if (q == 4) {
        state[node] = 2;
        path.pop_back();
        continue;
      }
      const std::int32_t c = grid[node].child[std::size_t(q++)];
      if (c <= 0) continue;
      if (state[std::size_t(c)] == 1) return false;
      if (state[std::size_t(c)] == 0) {
        state[std::size_t(c)] = 1;
        path.emplace_back(std::size_t(c), 0);
      }
    }
  }
  return true;
}

// Every index the road queries follow from the grid lies inside the block, and every search
// through the grid ends.
bool block_is_sound(const RoadBlock& b) {
  const auto nodes = std::int64_t(b.grid.size());
  std::vector<std::uint8_t> polygon_checked(b.polygons.size(), 0);
  for (const RoadGridNode& node : b.grid) {
    if (node.parent < -1 || node.parent >= nodes) return false;
    for (const std::int32_t c : node.child) {
      if (c > 0 && c >= nodes) return false;
      if (c < 0 && !cell_list_is_sound(b, -std::int64_t(c), polygon_checked)) return false;
    }
  }
  return parents_end(b.grid) && children_end(b.grid);
}

} // namespace

std::int64_t RoadBlock::check_header(std::int64_t bytes_left) const {
  const RoadBlockHeader& h = header;
  const std::array<std::int32_t, 6> counts{h.grid_node_count, h.polygon_count,   h.section_count,
                                           h.vertex_count,    h.cell_word_count, h.vertex_word_count};
  if (std::any_of(counts.begin(), counts.end(), [](std::int32_t c) { return c < 0; })) refuse();
  // A negative size compares as a huge unsigned one.
  if (std::uint64_t(std::int64_t(h.block_size)) > std::uint64_t(bytes_left)) refuse();
  // The arrays must end inside the block, so each block moves the read on and none overlaps the
  // next.
  const std::int64_t used = std::int64_t(sizeof(RoadBlockHeader)) +
                            std::int64_t(h.grid_node_count) * std::int64_t(sizeof(RoadGridNode)) +
                            std::int64_t(h.polygon_count) * std::int64_t(sizeof(RoadPolygon)) +
                            std::int64_t(h.vertex_count) * std::int64_t(sizeof(RoadVertex)) +
                            std::int64_t(h.section_count) * std::int64_t(sizeof(RoadSection)) +
                            std::int64_t(h.cell_word_count) * 2 + std::int64_t(h.vertex_word_count) * 2;
  if (used > h.block_size) refuse();
  return h.block_size;
}

std::int64_t RoadBlock::read(std::istream& in, std::int64_t bytes_left) {
  if (bytes_left < std::int64_t(sizeof(RoadBlockHeader))) refuse();
  in.read(reinterpret_cast<char*>(&header), sizeof header);
  if (in.gcount() != std::streamsize(sizeof header)) refuse();
  const std::int64_t size = check_header(bytes_left);
  read_array(in, grid, header.grid_node_count);
  read_array(in, polygons, header.polygon_count);
  read_array(in, vertices, header.vertex_count);
  read_array(in, sections, header.section_count);
  read_array(in, cell_words, header.cell_word_count);
  read_array(in, vertex_words, header.vertex_word_count);
  if (!block_is_sound(*this)) refuse();
  section_range = {header.first_section, header.last_section, header.wrap_section};
  claims = 0;
  return size;
}

void RoadBlock::clear() {
  header = {};
  grid.clear();
  polygons.clear();
  vertices.clear();
  sections.clear();
  cell_words.clear();
  vertex_words.clear();
  claims = 0;
  section_range = {};
}

bool RoadBlock::owns(const RoadGridNode* node) const {
  const std::less_equal<const RoadGridNode*> le;
  const std::less<const RoadGridNode*> lt;
  return !grid.empty() && le(grid.data(), node) && lt(node, grid.data() + grid.size());
}

} // namespace tvl

namespace tvl::game {

std::array<RoadBlock, road_block_pool_size> road_block_pool{};
RoadBlock* loaded_road_blocks = nullptr;
RoadBlock* free_road_blocks = nullptr;
RoadBlock* current_road_block = nullptr;
RoadSectionRange road_section_range{};

void reset_node_pool() {
  RoadBlock* next = nullptr;
  for (auto it = road_block_pool.rbegin(); it != road_block_pool.rend(); ++it) {
    it->clear();
    it->next = next;
    next = &*it;
  }
  free_road_blocks = next;
  loaded_road_blocks = nullptr;
  current_road_block = nullptr;
  // The next road is read into these same grids, often into the very buffer the last one had: a
  // wheel's cached node kept from now on would pass for a node of the new road, or land inside
  // one, and the road queries would climb from it.
  for (CarSimRecord& car : car_sim_records) car.road_cursor.fill(nullptr);
}

// No road of the last session's track is left for the cars to drive on (the older game's cars
// take the current road block's surface over any other).
const BootReset road_blocks_boot_reset{shared_boot_resets(), reset_node_pool};
const BootValues road_section_range_boot_values{shared_boot_resets(), road_section_range};

RoadBlock* take_road_block() {
  RoadBlock* block = free_road_blocks;
  if (block == nullptr) return nullptr;
  free_road_blocks = block->next;
  block->next = loaded_road_blocks;
  loaded_road_blocks = block;
  return block;
}

RoadBlock* find_road_block(std::string_view name) {
  const auto cut = [](std::string_view s) {
    s = s.substr(0, 30);
    return s.substr(0, s.find('\0'));
  };
  const std::string_view wanted = cut(name);
  if (wanted.empty()) return nullptr;
  for (RoadBlock* b = loaded_road_blocks; b != nullptr; b = b->next) {
    const std::string_view own = cut({b->header.name.data(), b->header.name.size()});
    if (!own.empty() && own == wanted) {
      b->claims += 8;
      return b;
    }
  }
  return nullptr;
}

void apply_road_section_range() {
  if (current_road_block == nullptr) return;
  const RoadBlockHeader& h = current_road_block->header;
  road_section_range = {h.first_section, h.last_section, h.wrap_section};
}

void read_road_data(std::istream& in, int game) {
  // Whatever an earlier track left is gone before the first byte is read, and a damaged file
  // leaves no half-read track behind.
  reset_node_pool();
  try {
    if (!in) refuse();
    const auto file_size = std::int64_t(stream_size(in));
    in.clear();
    // A track without road cannot be driven.
    if (file_size == 0) refuse();
    std::int64_t left = file_size;
    std::int64_t next = 0;
    while (left != 0) {
      if (std::int64_t(in.tellg()) != next) {
        in.clear();
        in.seekg(next);
      }
      RoadBlock* block = take_road_block();
      if (block == nullptr) refuse();
      const std::int64_t size = block->read(in, left);
      if (game == older_game) {
        current_road_block = block;
        break;
      }
      if (left == size) break;
      left -= size;
      next += size;
    }
  } catch (...) {
    reset_node_pool();
    throw;
  }
}

void load_road_data(const AssetStore& store, std::string_view folder) {
  std::ifstream in;
  const int game = active_game.load();
  const std::string name = std::string(folder) + "/roaddat.rom";
  store.open_asset(in, name, std::ios::binary, game);
  read_data_file(store, name, [&] { read_road_data(in, game); });
}

} // namespace tvl::game
