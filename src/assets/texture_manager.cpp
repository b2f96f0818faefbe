// Texture manager: GPU residency of game textures.
#include "assets/texture_manager.hpp"

namespace tvl {
namespace {
TextureManager* texture_manager_instance = nullptr;
}

TextureManager::TextureManager(VulkanContext& context, SamplerCache& samplers, DeletionQueues& deletion)
    : context_(&context), samplers_(&samplers), deletion_(&deletion) {
  texture_manager_instance = this;
}

TextureManager::~TextureManager() {
  if (texture_manager_instance == this) texture_manager_instance = nullptr;
}

TextureManager* TextureManager::instance() { return texture_manager_instance; }

void TextureManager::reserve_bank(int, int) {}
void TextureManager::upload_bank(ObjectLoader&) {}
void TextureManager::release_texture(AssetHandle) {}
void TextureManager::release_bank(int) {}

} // namespace tvl
