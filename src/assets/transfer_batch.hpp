// Pieces every GPU upload of the asset code shares: batched barriers, fence waits with their
// timeout messages, and guards that keep a failed upload from freeing what the GPU still reads.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

class VulkanContext;

inline constexpr const char* texture_fence_timeout = "Failed while waiting for texture transfer fences";
inline constexpr const char* model_fence_timeout = "Failed while waiting for object model transfer fences";

// One vkCmdPipelineBarrier2 carrying only these barriers (an empty list records an empty one).
void record_barriers(vk::CommandBuffer command_buffer, const std::vector<vk::ImageMemoryBarrier2>& barriers);
void record_barriers(vk::CommandBuffer command_buffer, const std::vector<vk::BufferMemoryBarrier2>& barriers);

// Waits for all fences without a time limit; VK_TIMEOUT throws vk::SystemError with the message,
// other failures the Vulkan-Hpp error of the result.
void wait_for_transfer(vk::Device device, std::span<const vk::Fence> fences, const char* timeout_message);

// Fences of submissions not yet waited for. Unwinding past it waits for them (errors only
// logged), so the staging buffers, images and models declared before it outlive the GPU's use.
class PendingFences {
public:
  explicit PendingFences(vk::Device device) : device_(device) {}
  ~PendingFences();
  PendingFences(const PendingFences&) = delete;
  PendingFences& operator=(const PendingFences&) = delete;

  void add(vk::Fence fence) { fences_.push_back(fence); }
  // wait_for_transfer over every pending fence; they are no longer pending afterwards.
  void wait(const char* timeout_message);

private:
  vk::Device device_;
  std::vector<vk::Fence> fences_;
};

// A command buffer of one pool, freed when the guard goes (after any PendingFences declared
// later has waited for its submission).
class CommandBufferGuard {
public:
  CommandBufferGuard(vk::Device device, vk::CommandPool pool, vk::CommandBuffer command_buffer)
      : device_(device), pool_(pool), command_buffer_(command_buffer) {}
  ~CommandBufferGuard();
  CommandBufferGuard(const CommandBufferGuard&) = delete;
  CommandBufferGuard& operator=(const CommandBufferGuard&) = delete;

  vk::CommandBuffer get() const { return command_buffer_; }
  // Frees it now and keeps next instead.
  void reset(vk::CommandBuffer next = nullptr);
  // Hands it to a caller that frees it itself.
  vk::CommandBuffer release() { return std::exchange(command_buffer_, nullptr); }

private:
  vk::Device device_;
  vk::CommandPool pool_;
  vk::CommandBuffer command_buffer_;
};

// Submits the commands on the graphics queue signalling fence (reset by the caller), waits for it
// and frees the command buffer.
void submit_and_wait(VulkanContext& context, CommandBufferGuard& commands, vk::Fence fence,
                     const char* timeout_message);

} // namespace tvl
