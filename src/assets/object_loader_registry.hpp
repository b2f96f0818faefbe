// ObjectLoaderRegistry: the process-wide numbered list of loaded asset groups, and handle and name
// lookups across it.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/asset_handle.hpp"
#include "assets/object_loader.hpp"

namespace tvl {

// The application's per-frame counters that asset code changes; a base of the application so
// that asset code (and its tests) needs no whole application.
struct ApplicationFrameState {
  // Frames whose large descriptor allocator must still be reset (set to 2 when a game is entered,
  // as its fresh object tree starts over); main thread only. Unloads leave it: the object
  // renderer rewrites only the sets whose banks changed.
  int descriptor_reset_frames = 0;
};

// A handler that the older game installs per scene; its result is not used.
using ObjectHandlerFn = void (*)(AssetHandle object, int node, const ObjectHandlerRecord& record);

struct ObjectLoaderRegistry {
  // Loader indices must stay below the GPU managers' bank count.
  static constexpr int max_loaders = 140;
  static constexpr int used_bits = 192;

  // Position = loader index.
  std::vector<std::shared_ptr<ObjectLoader>> loaders;
  // Directory name exactly as passed -> loader index.
  std::unordered_map<std::string, int> paths;
  std::bitset<used_bits> used;
  // Slots below it survive unload_scene_asset_groups.
  std::int32_t resident_mark = 0;
  // How many groups have taken each slot since the program started: a group that takes the slot
  // of one let go is told apart from it by more than its number.
  std::array<std::uint32_t, max_loaders> groups_loaded{};
  std::vector<ObjectHandlerFn> object_handler_table;
};

// The one registry; main thread only.
ObjectLoaderRegistry& object_loader_registry();

// Throws std::runtime_error when all loader slots the managers have banks for are taken.
std::shared_ptr<ObjectLoader> get_or_create_object_loader(std::string_view directory);
// The registered loader of directory; null when there is none. Creates nothing.
std::shared_ptr<ObjectLoader> find_object_loader(std::string_view directory);
// Throws std::runtime_error "Unable to determine object loader by index {:d}" for a free slot.
std::shared_ptr<ObjectLoader> get_object_loader(int index);
// Renumbers the loader to the next slot and takes it over; throws like get_or_create.
int register_object_loader(std::unique_ptr<ObjectLoader> loader);
int object_loader_count();
// How many groups have taken slot index since the program started; 0 for a slot outside the
// registry's. A group that takes the slot of one let go is told apart from it by this count.
std::uint32_t groups_loaded_into(int index);
int mark_resident_asset_groups();
void unload_all_asset_groups(ApplicationFrameState& app);
void unload_scene_asset_groups(ApplicationFrameState& app, const ObjectHandlerFn* handlers, int count);
void unload_nonresident_loaders(ApplicationFrameState& app);
void clear_object_loaders(ApplicationFrameState& app);
int load_asset_group(std::string_view directory, bool load_all);
// How many groups load_asset_group has read, on whichever thread called it, since the program
// started: each such read holds its caller (the frame, for game code) until its files are in.
std::uint64_t synchronous_group_loads();

// Handle accessors; the loader half must name a registered loader and the index half an entry
// of its table, else std::runtime_error.
ObjectRecord* get_object_by_handle(AssetHandle handle);
float get_object_radius(AssetHandle handle);
ObjectModel* get_model_by_handle(AssetHandle handle);
TextureDescriptor* get_texture_descriptor(AssetHandle handle);

// Name searches: loaders in index order, the first hit wins.
// mode 1 warns when absent, mode 2 throws, any other mode returns null silently. A texture found
// by name is described (handle, size, scales), not read: game::texture_by_key reads its texels.
DecodedTexture* find_texture(std::string_view name, int mode);
DecodedTexture* find_texture_handle(std::string_view name, AssetHandle* out);
void get_texture_handle(AssetHandle& out, std::string_view name);
ObjectRecord* find_object_record(std::string_view name);
ObjectModel& find_model_by_name(std::string_view name);
void find_object_handle(AssetHandle& out, std::string_view name);
ObjectModel* find_object_model(AssetHandle& out, std::string_view name, int first, int last, int mode);

// Counts for the upload worker over its loaded groups (each with an owned `loader`).
template <typename Groups>
int total_texture_count(const Groups& groups) {
  int n = 0;
  for (const auto& g : groups) n += g.loader->texture_count();
  return n;
}

template <typename Groups>
int total_object_count(const Groups& groups) {
  int n = 0;
  for (const auto& g : groups) n += g.loader->object_count();
  return n;
}

// 0 unless flag bit 3 is set; else per group two per object with bit 1, one per texture with bit 0.
template <typename Groups>
int count_transfer_resources(const Groups& groups, unsigned flags) {
  if (!(flags & 8)) return 0;
  int n = 0;
  for (const auto& g : groups) {
    if (flags & 2) n += 2 * g.loader->object_count();
    if (flags & 1) n += g.loader->texture_count();
  }
  return n;
}

} // namespace tvl

namespace tvl::game {

// Reads the texture when it is not loaded.
DecodedTexture* texture_by_key(AssetHandle handle);

} // namespace tvl::game
