// Records, in order, the Vulkan calls that build objects the software driver makes wait for its
// queue (pipelines, image views, samplers) and the submissions that give the queue work, through
// the default dispatcher the program calls Vulkan with. One recorder at a time; main thread.
#pragma once

#include <string>
#include <vector>

namespace tvl::test {

class VulkanCallOrder {
public:
  VulkanCallOrder();
  // Takes the recording calls out again.
  ~VulkanCallOrder();
  VulkanCallOrder(const VulkanCallOrder&) = delete;
  VulkanCallOrder& operator=(const VulkanCallOrder&) = delete;

  // Puts the recording calls into the dispatcher; call once its device functions are loaded.
  void start();
  void stop();

  // "pipeline", "view", "sampler" and "submit", one per call.
  std::vector<std::string> calls;
};

} // namespace tvl::test
