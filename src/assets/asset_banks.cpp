// Group uploads and bank releases through the process-wide texture and model managers.
#include "assets/asset_banks.hpp"

#include "assets/model_manager.hpp"
#include "assets/object_loader.hpp"
#include "assets/texture_manager.hpp"

namespace tvl {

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
