// Model manager: GPU residency of object models.
#include "assets/model_manager.hpp"

namespace tvl {
namespace {
ModelManager* model_manager_instance = nullptr;
}

ModelManager::ModelManager(VulkanContext& context, SamplerCache& samplers, DeletionQueues& deletion)
    : context_(&context), samplers_(&samplers), deletion_(&deletion) {
  model_manager_instance = this;
}

ModelManager::~ModelManager() {
  if (model_manager_instance == this) model_manager_instance = nullptr;
}

ModelManager* ModelManager::instance() { return model_manager_instance; }

void ModelManager::reserve_bank(int, int) {}
void ModelManager::upload(ObjectLoader&) {}
void ModelManager::update(ObjectModel&) {}
void ModelManager::release_bank(int) {}

} // namespace tvl
