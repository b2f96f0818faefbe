// dpath.rom: the computer cars' path table, its reader and the node steps along a path.
#include "game/drone_paths.hpp"

#include "core/app_globals.hpp"
#include "core/asset_store.hpp"
#include "assets/bounded_read.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace tvl::game {

DronePathTable drone_paths{};

namespace {

constexpr int newer_game = 2;

bool node_index_ok(std::int32_t node) { return node >= 0 && node < std::int32_t(drone_path_node_slots); }
bool link_ok(std::int16_t node) { return node == -1 || node_index_ok(node); }

// Only path 0 (the main line every car falls back to) and the present paths are ever walked.
bool is_walked(const DronePathTable& t, std::size_t p) { return p == 0 || t[p].header.present != 0; }

// Every node a walk can reach names only nodes inside the slots. Walks cover each walked path's
// first node-count nodes, its last node and its loop start; a step back reaches every lower node;
// a node's two fields name a node of its own path and, as path-0 numbers, that node of every
// other path. So the nodes from 0 up to the highest number any of them names are checked on every
// walked path, the bound rising as the check goes.
bool paths_are_sound(const DronePathTable& t) {
  std::int32_t reach = 0;
  for (std::size_t p = 0; p < drone_path_count; ++p) {
    if (!is_walked(t, p)) continue;
    const DronePathHeader& h = t[p].header;
    if (h.node_count < 0 || h.node_count > std::int32_t(drone_path_node_slots)) return false;
    if (!node_index_ok(h.loop_start) || !node_index_ok(h.last_node)) return false;
    reach = std::max({reach, h.node_count - 1, std::int32_t(h.loop_start), std::int32_t(h.last_node)});
  }
  for (std::int32_t i = 0; i <= reach; ++i) {
    for (std::size_t p = 0; p < drone_path_count; ++p) {
      if (!is_walked(t, p)) continue;
      const DronePathNode& n = t[p].nodes[std::size_t(i)];
      if (!link_ok(n.branch) || !link_ok(n.link)) return false;
      reach = std::max({reach, std::int32_t(n.branch), std::int32_t(n.link)});
    }
  }
  return true;
}

} // namespace

void read_drone_paths(std::istream& in) {
  if (!in || stream_size(in) != drone_path_file_size)
    throw std::runtime_error("File size for \"dpath.rom\" did not match expected value");
  in.clear();
  auto table = std::make_unique<DronePathTable>();
  in.read(reinterpret_cast<char*>(table->data()), std::streamsize(drone_path_file_size));
  if (in.gcount() != std::streamsize(drone_path_file_size))
    throw std::runtime_error("File size for \"dpath.rom\" did not match expected value");
  if (!paths_are_sound(*table)) throw std::runtime_error("Invalid drone path file");
  drone_paths = *table;
}

void load_drone_paths(const AssetStore& store, std::string_view folder) {
  std::ifstream in;
  const std::string name = std::string(folder) + "/dpath.rom";
  store.open_asset(in, name, std::ios::binary, active_game.load());
  read_data_file(store, name, [&] { read_drone_paths(in); });
}

std::int32_t next_drone_path_node(std::int32_t node, std::size_t path) {
  const DronePathHeader& h = drone_paths.at(path).header;
  return node >= h.last_node ? h.loop_start : node + 1;
}

std::int32_t prev_drone_path_node(std::int32_t node, std::size_t path) {
  const DronePathHeader& h = drone_paths.at(path).header;
  if (active_game.load() == newer_game) {
    if (node == h.loop_start) return h.last_node;
    return node < 2 ? 0 : node - 1;
  }
  return node <= 0 ? h.last_node : node - 1;
}

} // namespace tvl::game
