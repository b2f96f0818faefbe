// The paths that computer-driven cars follow, as read from dpath.rom: eight path blocks of a
// header and 1999 node slots each.
#pragma once

#include "game/vec3.hpp"

#include <array>
#include <cstdint>
#include <istream>
#include <string_view>

namespace tvl {
class AssetStore;
}

namespace tvl::game {

inline constexpr std::size_t drone_path_count = 8;
inline constexpr std::size_t drone_path_node_slots = 1999;

struct DronePathHeader {
  // The race-distance code walks path 0's nodes by it, the mirrored set-up each present path's.
  std::int32_t node_count = 0;
  // Only paths whose flag is not 0 are handed to computer-driven cars.
  std::int32_t present = 0;
  // 5 or less: skipped when paths are handed out in turn; / 10 weights the choice of a branch.
  std::int8_t rating = 0;
  std::uint8_t unused0 = 0;
  // The node that follows the last node.
  std::int16_t loop_start = 0;
  std::int16_t last_node = 0;
  // First path only: a car placed above path 0's last node is placed this many nodes earlier.
  std::uint16_t start_offset = 0;
  std::array<std::uint8_t, 8> unused1{};
};
static_assert(sizeof(DronePathHeader) == 24);

struct DronePathNode {
  // World units.
  Vec3 position{};
  float target_speed = 0.0f;
  // 1 to 5 choose how a computer car steers past this node; any other value the default.
  std::int32_t steering_mode = 0;
  // -1 for none.
  std::int16_t branch = -1;
  std::int16_t link = -1;
};
static_assert(sizeof(DronePathNode) == 24);

struct DronePath {
  DronePathHeader header{};
  std::array<DronePathNode, drone_path_node_slots> nodes{};
};
static_assert(sizeof(DronePath) == 48000);

using DronePathTable = std::array<DronePath, drone_path_count>;
inline constexpr std::uint64_t drone_path_file_size = sizeof(DronePathTable);
static_assert(drone_path_file_size == 384000);

// Written while a track loads on the main thread (the tick stopped) and by the older game's
// mirrored path set-up; read by the simulation thread's computer-car code.
extern DronePathTable drone_paths;

// Reads "dpath.rom" of the track folder from the active game's files into drone_paths. Throws
// std::runtime_error "File size for \"dpath.rom\" did not match expected value" for any other
// size than 384000 bytes (a missing file included) and "Invalid drone path file" when a node that
// a walk along path 0 or a present path can reach names a node outside the slots; drone_paths is
// unchanged after either.
void load_drone_paths(const AssetStore& store, std::string_view folder);
void read_drone_paths(std::istream& in);

// The node after node on the path: node + 1, or the loop-start node after the last node.
std::int32_t next_drone_path_node(std::int32_t node, std::size_t path);
// The node before node, by the active game's rule.
std::int32_t prev_drone_path_node(std::int32_t node, std::size_t path);

} // namespace tvl::game
