// The loader registry: creating, adopting and unloading asset groups; handle and name lookups.
#include "assets/object_loader_registry.hpp"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/app_globals.hpp"
#include "assets/asset_banks.hpp"
#include "game/render_state.hpp"

namespace tvl {
namespace {

// Stands in for an empty name in find_object_handle, and is the last object find_object_model
// looks for before it throws.
constexpr std::string_view placeholder_object = "AAANULLOBJ";

// The index a new loader gets; refused once the managers have no bank for it.
int next_loader_index(std::string_view directory) {
  // The new index equals the current list length, so the caller must append its loader before
  // another index is asked for. With 139 loaders the result is 139, the last slot; with 140 it
  // throws.
  const int index = int(object_loader_registry().loaders.size());
  if (index >= ObjectLoaderRegistry::max_loaders)
    throw std::runtime_error(
        fmt::format("Unable to load asset group \"{}\": all {:d} object loader slots are in use", directory,
                    ObjectLoaderRegistry::max_loaders));
  return index;
}

// The reference outlives the temporary shared_ptr because the registry holds its own share. It
// must not be kept past an unload of the group.
ObjectLoader& loader_of(AssetHandle handle) { return *get_object_loader(asset_handle_loader(handle)); }

int object_index_of(ObjectLoader& loader, AssetHandle handle) {
  const int i = asset_handle_index(handle);
  // object_record_at and object_model_at do not check their position, so the handle accessors
  // depend on this test. A loader whose index has not been read holds 0 objects and refuses every
  // handle.
  if (i < 0 || i >= int(loader.object_count()) || !loader.has_records())
    throw std::runtime_error(
        fmt::format("Object index {:d} of handle {:#x} is outside the {:d} objects of \"{}\"", i, handle,
                    loader.object_count(), loader.directory()));
  return i;
}

int texture_index_of(ObjectLoader& loader, AssetHandle handle) {
  const int i = asset_handle_index(handle);
  // The bound is the texture loader's own count rather than ObjectLoader::texture_count, since the
  // descriptor is then taken from the texture loader.
  const TextureLoader& t = loader.texture_loader();
  if (i < 0 || i >= t.texture_count())
    throw std::runtime_error(
        fmt::format("Texture index {:d} of handle {:#x} is outside the {:d} textures of \"{}\"", i, handle,
                    t.texture_count(), loader.directory()));
  return i;
}

} // namespace

ObjectLoaderRegistry& object_loader_registry() {
  static ObjectLoaderRegistry registry;
  return registry;
}

// The directory is compared exactly as spelled, so two spellings of one folder give two loaders in
// two slots.
std::shared_ptr<ObjectLoader> get_or_create_object_loader(std::string_view directory) {
  ObjectLoaderRegistry& r = object_loader_registry();
  if (const auto it = r.paths.find(std::string(directory)); it != r.paths.end())
    return r.loaders[std::size_t(it->second)];
  // Taken before anything changes, so a full registry throws with the list, the map and the counts
  // untouched.
  const int index = next_loader_index(directory);
  auto loader = std::make_shared<ObjectLoader>(index, directory);
  r.loaders.push_back(loader);
  r.paths.emplace(std::string(directory), index);
  r.used.set(std::size_t(index));
  // Unloading never lowers this count. A slot filled, released and filled again reads 2, which is
  // how a holder of the old number can notice the change.
  ++r.groups_loaded[std::size_t(index)];
  return loader;
}

std::shared_ptr<ObjectLoader> find_object_loader(std::string_view directory) {
  ObjectLoaderRegistry& r = object_loader_registry();
  const auto it = r.paths.find(std::string(directory));
  return it != r.paths.end() ? r.loaders[std::size_t(it->second)] : nullptr;
}

std::shared_ptr<ObjectLoader> get_object_loader(int index) {
  const ObjectLoaderRegistry& r = object_loader_registry();
  // The used_bits test must come before used.test, because std::bitset::test throws
  // std::out_of_range for a position past its size, and callers are promised a std::runtime_error.
  if (index < 0 || std::size_t(index) >= r.loaders.size() || index >= ObjectLoaderRegistry::used_bits ||
      !r.used.test(std::size_t(index)) || !r.loaders[std::size_t(index)])
    throw std::runtime_error(fmt::format("Unable to determine object loader by index {:d}", index));
  return r.loaders[std::size_t(index)];
}

int register_object_loader(std::unique_ptr<ObjectLoader> loader) {
  if (!loader) throw std::invalid_argument("register_object_loader: no loader");
  ObjectLoaderRegistry& r = object_loader_registry();
  const int index = next_loader_index(loader->directory());
  loader->set_index(index);
  // try_emplace keeps an existing mapping. A second loader of the same directory is still reached
  // by index and by the name searches, while directory lookups go on returning the first. This
  // must run before the move below, which empties the pointer.
  r.paths.try_emplace(loader->directory(), index);
  r.loaders.push_back(std::shared_ptr<ObjectLoader>(std::move(loader)));
  r.used.set(std::size_t(index));
  ++r.groups_loaded[std::size_t(index)];
  return index;
}

int object_loader_count() { return int(object_loader_registry().loaders.size()); }

std::uint32_t groups_loaded_into(int index) {
  if (index < 0 || index >= ObjectLoaderRegistry::max_loaders) return 0;
  return object_loader_registry().groups_loaded[std::size_t(index)];
}

// Everything loaded so far becomes resident: with 12 loaders the mark is 12, and slots 0 to 11
// survive a scene change.
int mark_resident_asset_groups() {
  ObjectLoaderRegistry& r = object_loader_registry();
  r.resident_mark = std::int32_t(r.loaders.size());
  return r.resident_mark;
}

// The object sets need no reset here: the renderer rewrites a set only when the banks it binds
// have changed, so an unload costs the sets of the released banks alone.
void clear_object_loaders(ApplicationFrameState&) {
  ObjectLoaderRegistry& r = object_loader_registry();
  r.loaders.clear();
  r.used.reset();
  r.paths.clear();
  // With the mark at 0 nothing is resident, so the next scene unload drops every group unless
  // mark_resident_asset_groups is called again first. The groups_loaded counts are kept on purpose
  // of telling slot reuse apart.
  r.resident_mark = 0;
}

void unload_all_asset_groups(ApplicationFrameState& app) {
  game::reset_render_state();
  game::clear_overlay_images();
  clear_object_loaders(app);
  object_loader_registry().object_handler_table.clear();
}

void unload_nonresident_loaders(ApplicationFrameState&) {
  ObjectLoaderRegistry& r = object_loader_registry();
  // Without the clamp, a mark above the list length would make the resize below append null
  // loaders.
  const int mark = std::clamp(int(r.resident_mark), 0, int(r.loaders.size()));
  for (int i = int(r.loaders.size()) - 1; i >= mark; --i) {
    r.used.reset(std::size_t(i));
    if (const auto& loader = r.loaders[std::size_t(i)]) {
      // A later loader of an already mapped directory does not own the mapping.
      const auto it = r.paths.find(loader->directory());
      if (it != r.paths.end() && it->second == i) r.paths.erase(it);
    }
    // The banks are numbered by slot, and the next group loaded takes this number again, so both
    // are released along with the loader.
    game::release_model_bank(i);
    game::release_texture_bank(i);
    // This drops only the registry's share; a shared_ptr held elsewhere keeps the loader alive
    // after its slot is gone.
    r.loaders[std::size_t(i)].reset();
  }
  r.loaders.resize(std::size_t(mark));
}

void unload_scene_asset_groups(ApplicationFrameState& app, const ObjectHandlerFn* handlers, int count) {
  game::reset_render_state();
  game::clear_overlay_images();
  ObjectLoaderRegistry& r = object_loader_registry();
  r.object_handler_table.clear();
  // The handlers are copied, so the caller's array need not outlive the call. A null pointer or a
  // count of 0 or less leaves the table empty.
  if (handlers && count > 0) r.object_handler_table.assign(handlers, handlers + count);
  unload_nonresident_loaders(app);
}

namespace {
std::atomic<std::uint64_t> group_reads{0};
} // namespace

std::uint64_t synchronous_group_loads() { return group_reads.load(); }

int load_asset_group(std::string_view directory, bool load_all) {
  const std::shared_ptr<ObjectLoader> loader = get_or_create_object_loader(directory);
  // With load_all the group is read again even if it is already complete. Otherwise only a missing
  // header, record table or descriptor table causes a read, and a group without objects therefore
  // has its index read on each call.
  if (load_all || !loader->header_read() || !loader->has_records() ||
      !loader->texture_loader().has_descriptors()) {
    // Counted before the read, so a read that throws is counted too, and its loader stays
    // registered.
    group_reads.fetch_add(1);
    loader->read_index();
    if (load_all) {
      loader->read_all_models();
      loader->texture_loader().read_all_textures();
      loader->upload_textures();
      loader->upload_models();
    }
  }
  return loader->index();
}

ObjectRecord* get_object_by_handle(AssetHandle handle) {
  ObjectLoader& loader = loader_of(handle);
  return &loader.object_record_at(object_index_of(loader, handle));
}

float get_object_radius(AssetHandle handle) { return get_object_by_handle(handle)->radius; }

// Only indexes the model table and does not ask is_model_loaded, so the entry may be a model that
// has not been read yet.
ObjectModel* get_model_by_handle(AssetHandle handle) {
  ObjectLoader& loader = loader_of(handle);
  return &loader.object_model_at(object_index_of(loader, handle));
}

TextureDescriptor* get_texture_descriptor(AssetHandle handle) {
  ObjectLoader& loader = loader_of(handle);
  return &loader.texture_loader().texture_descriptor_at(texture_index_of(loader, handle));
}

DecodedTexture* find_texture(std::string_view name, int mode) {
  for (const auto& loader : object_loader_registry().loaders) {
    // Every caller wants the texture's handle and size, which its descriptor holds; its texels
    // are read where they are uploaded, off the frame.
    if (loader && loader->texture_loader().has_texture(name))
      return loader->texture_loader().describe_texture_by_name(name);
  }
  if (mode == 1) {
    spdlog::warn("Was unable to find texture \"{}\" in any loaded texture loader", name);
    return nullptr;
  }
  if (mode == 2)
    throw std::runtime_error(fmt::format("Unable to find texture \"{}\" in any loaded texture loader", name));
  return nullptr;
}

// Searches in the silent mode. An absent name writes 0 to out, whereas the object lookups write
// no_asset.
DecodedTexture* find_texture_handle(std::string_view name, AssetHandle* out) {
  DecodedTexture* t = find_texture(name, 0);
  if (out) *out = t ? t->handle : 0;
  return t;
}

void get_texture_handle(AssetHandle& out, std::string_view name) { find_texture_handle(name, &out); }

ObjectRecord* find_object_record(std::string_view name) {
  for (const auto& loader : object_loader_registry().loaders) {
    if (!loader) continue;
    if (ObjectRecord* r = loader->find_object(name)) return r;
  }
  return nullptr;
}

ObjectModel& find_model_by_name(std::string_view name) {
  for (const auto& loader : object_loader_registry().loaders) {
    // has_object is asked first because get_model_by_name throws for an absent name, which would
    // end the search at the first loader without it.
    if (loader && loader->has_object(name)) return loader->get_model_by_name(name);
  }
  throw std::runtime_error(fmt::format("Unable to find object \"{}\" in any loaded object loader", name));
}

void find_object_handle(AssetHandle& out, std::string_view name) {
  const std::string_view q = name.empty() ? placeholder_object : name;
  if (const ObjectRecord* r = find_object_record(q)) {
    const AssetHandle h = r->handle;
    // The returned model is not used here. Since out is written afterwards, it keeps its old value
    // if this call throws.
    find_model_by_name(q);
    out = h;
  } else {
    out = no_asset;
  }
}

ObjectModel* find_object_model(AssetHandle& out, std::string_view name, int first, int last, int mode) {
  const bool newer = active_game == 2;
  const int slots = object_loader_count();
  if (newer) {
    // In game 2 the range is fitted to the list: with 10 slots, first -1 and last -1 become 0 and
    // 9. In the other case the bounds stay as passed, and reaching a slot that is not registered
    // throws from get_object_loader.
    first = std::max(first, 0);
    if (last < 0 || last >= slots) last = slots - 1;
  }
  // Both ends of the range are included, and out is written only on a hit.
  auto search = [&out](std::string_view q, int from, int to) -> ObjectModel* {
    for (int i = from; i <= to; ++i) {
      const std::shared_ptr<ObjectLoader> loader = get_object_loader(i);
      if (ObjectRecord* r = loader->find_object(q)) {
        out = r->handle;
        return &loader->get_model(asset_handle_index(r->handle));
      }
    }
    return nullptr;
  };
  if (ObjectModel* m = search(name, first, last)) return m;
  // The modes differ from find_texture's: here -1 is the quiet one, 2 throws, and any other value
  // goes on to the fallback.
  if (mode == -1) {
    out = no_asset;
    return nullptr;
  }
  if (mode == 2)
    throw std::runtime_error(fmt::format("Unable to find object \"{}\" in any loaded object loader", name));
  // The older game never settled on a fallback object; "TODO" is its own message for this case.
  if (!newer) throw std::runtime_error("TODO");
  // The fallback ignores first and last and searches every slot. On a hit out holds the
  // placeholder's handle, so a non-null result does not prove that the requested name exists.
  if (ObjectModel* m = search(placeholder_object, 0, slots - 1)) return m;
  throw std::runtime_error(fmt::format(
      "After full search, unable to find object \"{}\" in any loaded object loader", placeholder_object));
}

} // namespace tvl

namespace tvl::game {

DecodedTexture* texture_by_key(AssetHandle handle) {
  ObjectLoader& loader = *get_object_loader(asset_handle_loader(handle));
  // An unregistered loader half has already thrown above; the index half goes to get_texture as it
  // is, without texture_index_of.
  return loader.texture_loader().get_texture(asset_handle_index(handle));
}

} // namespace tvl::game
