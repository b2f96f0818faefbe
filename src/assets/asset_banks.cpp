// Group uploads and bank releases through the process-wide texture and model managers.
#include "assets/asset_banks.hpp"

#include "assets/model_manager.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/object_model.hpp"
#include "assets/texture_manager.hpp"

#include <algorithm>
#include <memory>

namespace tvl {

// Passes the work of asset groups on to the texture and model managers, either of which may not
// exist: the instance is fetched on each call and a null one makes the call do nothing. A bank
// carries the number of its object loader, so a group first reserves its slots under its own index
// and then uploads into them. A texture change alters the model's triangles in memory first and
// then sends the model through update_gpu_model.
void ObjectLoader::upload_textures() {
  game::reserve_texture_bank(index_, texture_count_);
  if (TextureManager* m = TextureManager::instance()) m->upload_bank(*this);
}

void ObjectLoader::upload_models() {
  game::reserve_model_bank(index_, object_count());
  if (ModelManager* m = ModelManager::instance()) m->upload(*this);
}

void update_gpu_model(ObjectModel& model) {
  if (ModelManager* m = ModelManager::instance()) m->update(model);
}

void set_model_polygon_texture(AssetHandle model, std::int32_t selector, std::int32_t texture_index) {
  const std::shared_ptr<ObjectLoader> loader = get_object_loader(asset_handle_loader(model));
  if (texture_index < 0 || texture_index >= loader->texture_count()) return;
  // Read now when the group was loaded without its models, so they keep the change when drawn.
  ObjectModel& m = loader->get_model(asset_handle_index(model));
  bool changed = false;
  for (ModelPart& part : m.parts) {
    const auto count = static_cast<std::int64_t>(part.triangles.size());
    // The range is kept in 64 bits, so neither selector + 1 nor -selector can overflow.
    std::int64_t first = 0;
    std::int64_t end = count;
    if (selector >= 0) {
      // Selector 5 on a part of 4 triangles gives first 5 and end min(6, 4) = 4, so that part
      // stays as it is.
      first = selector;
      end = std::min<std::int64_t>(first + 1, count);
    } else if (selector < -1) {
      // Selector -3 changes triangles 0 to 2 of a part of 10, and both of a part of 2; -1 takes
      // neither branch and keeps the whole range.
      end = std::min<std::int64_t>(-std::int64_t{selector}, count);
    }
    for (std::int64_t i = first; i < end; ++i) {
      part.triangles[static_cast<std::size_t>(i)].texture = static_cast<std::uint16_t>(texture_index);
      changed = true;
    }
  }
  if (changed) update_gpu_model(m);
}

} // namespace tvl

namespace tvl::game {

void reserve_texture_bank(int bank, int count) {
  if (TextureManager* m = TextureManager::instance()) m->reserve_bank(bank, count);
}

void reserve_model_bank(int bank, int count) {
  if (ModelManager* m = ModelManager::instance()) m->reserve_bank(bank, count);
}

void release_texture(AssetHandle handle) {
  if (TextureManager* m = TextureManager::instance()) m->release_texture(handle);
}

void release_texture_bank(int bank) {
  if (TextureManager* m = TextureManager::instance()) m->release_bank(bank);
}

void release_model_bank(int bank) {
  if (ModelManager* m = ModelManager::instance()) m->release_bank(bank);
}

} // namespace tvl::game
