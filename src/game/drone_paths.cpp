// dpath.rom: the computer cars' path table, its reader and the node steps along a path.
#include "game/drone_paths.hpp"

#include "app/app_globals.hpp"
#include "app/asset_store.hpp"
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

// The nodes a walk along the path can reach stay inside its slots: its count, loop start, last
// node and the branch and link of each node up to the last one walked.
bool path_is_sound(const DronePath& p) {
  const DronePathHeader& h = p.header;
  if (h.node_count < 0 || h.node_count > std::int32_t(drone_path_node_slots)) return false;
  if (!node_index_ok(h.loop_start) || !node_index_ok(h.last_node)) return false;
  const std::int32_t walked = std::max<std::int32_t>(h.node_count, h.last_node + 1);
  for (std::int32_t i = 0; i < walked; ++i) {
    const DronePathNode& n = p.nodes[std::size_t(i)];
    if (!link_ok(n.branch) || !link_ok(n.link)) return false;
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
  // Only path 0 and the present paths are ever walked.
  for (std::size_t p = 0; p < drone_path_count; ++p) {
    const DronePath& path = (*table)[p];
    if ((p == 0 || path.header.present != 0) && !path_is_sound(path))
      throw std::runtime_error("Invalid drone path file");
  }
  drone_paths = *table;
}

void load_drone_paths(const AssetStore& store, std::string_view folder) {
  std::ifstream in;
  store.open_asset(in, std::string(folder) + "/dpath.rom", std::ios::binary, active_game.load());
  read_drone_paths(in);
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
