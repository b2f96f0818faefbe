// Texture manager: batched bank uploads, single textures, installed background banks, releases
// through the deletion queues, and streamed movie frames.
#include "assets/texture_manager.hpp"

#include <algorithm>
#include <stdexcept>

#include "assets/decoded_texture.hpp"
#include "assets/object_loader.hpp"
#include "assets/streaming_texture.hpp"
#include "assets/transfer_batch.hpp"
#include "render/deferred_submissions.hpp"
#include "render/deletion_queue.hpp"
#include "render/gpu_buffer.hpp"
#include "render/gpu_image.hpp"
#include "render/sampler_cache.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

TextureManager* texture_manager_instance = nullptr;

bool bank_in_range(int bank) { return bank >= 0 && bank < TextureManager::bank_count; }

// The slot a handle names, when its bank exists and its index lies inside it.
bool slot_in_range(const TextureManager& m, AssetHandle handle) {
  const int bank = asset_handle_loader(handle);
  return bank_in_range(bank) && std::uint32_t(asset_handle_index(handle)) < m.images[bank].size();
}

void check_bank(int bank) {
  if (!bank_in_range(bank)) throw std::out_of_range("Texture bank outside the texture manager's banks");
}

// Level 0 of the frame lies inside its texels, as the single copy of a streamed frame needs.
void check_first_level(const DecodedTexture& t) {
  const TextureLevel& level = t.levels[0];
  if (t.width == 0 || t.height == 0 || level.width != t.width || level.height != t.height ||
      std::uint64_t{level.byte_offset} + std::uint64_t{level.width} * level.height * 4 > t.texels.size())
    throw std::runtime_error("Texture level data out of range");
}

} // namespace

void finish_texture_image(GpuImage& image, SamplerCache& samplers, std::int32_t sampler_flags) {
  image.layout = vk::ImageLayout::eShaderReadOnlyOptimal;
  image.create_view();
  vk::SamplerCreateInfo description;
  samplers.fill_default_create_info(description);
  apply_texture_flags_to_sampler(description, static_cast<std::uint32_t>(sampler_flags));
  image.set_sampler(samplers, description);
  image.refresh_descriptor_infos();
}

TextureManager::TextureManager(VulkanContext& context, SamplerCache& samplers, DeletionQueues& deletion)
    : context(context), samplers(samplers), deletion_queues(deletion) {
  transfer_fence = context.device.createFence(vk::FenceCreateInfo{});
  texture_manager_instance = this;
}

TextureManager::~TextureManager() {
  for (const auto& streaming : streaming_textures) streaming->release_resources(deletion_queues.shared);
  streaming_textures.clear();
  context.device.destroyFence(transfer_fence);
  if (texture_manager_instance == this) texture_manager_instance = nullptr;
  for (auto& bank : sampled_infos) bank.clear();
  for (auto& bank : sampler_infos) bank.clear();
  for (auto& bank : images) bank.clear();
}

TextureManager* TextureManager::instance() { return texture_manager_instance; }

DeletionQueue& TextureManager::release_queue() { return deletion_queues.release_queue(); }

void TextureManager::retire_image(std::unique_ptr<GpuImage> image) {
  if (!image) return;
  // A movie frame's copy runs under its streaming texture's own fence, which the frame queues
  // cover only once a frame is drawn after it, never while the window is minimised. By the time
  // a bank goes that copy has finished in practice, so this rarely waits.
  for (const auto& streaming : streaming_textures) {
    streaming->wait_for_upload(0);
    streaming->wait_for_upload(1);
  }
  // An upload submitted without a wait, and not yet seen done, may still write it.
  context.collect_finished_uploads();
  if (context.uploads().pending() > 0) {
    release_after_gpu_use(context.uploads(), release_queue(), std::shared_ptr<GpuImage>(std::move(image)));
    return;
  }
  release_queue().push_image(std::move(image));
}

void TextureManager::resize_bank(int bank, std::size_t count) {
  images[bank].resize(count);
  sampler_infos[bank].resize(count);
  sampled_infos[bank].resize(count);
}

void TextureManager::forget_streamed_frames(int bank, std::int64_t index) {
  for (const auto& streaming : streaming_textures) {
    for (AssetHandle& handle : streaming->handles) {
      if (handle != no_asset && asset_handle_loader(handle) == bank &&
          (index < 0 || std::uint32_t(asset_handle_index(handle)) == index))
        handle = no_asset;
    }
  }
}

void TextureManager::install(int bank, std::size_t index, std::unique_ptr<GpuImage> image) {
  forget_streamed_frames(bank, std::int64_t(index));
  ++generations[std::size_t(bank)];
  retire_image(std::move(images[bank][index]));
  sampler_infos[bank][index] = image ? image->combined_info : vk::DescriptorImageInfo{};
  sampled_infos[bank][index] = image ? image->sampled_info : vk::DescriptorImageInfo{};
  images[bank][index] = std::move(image);
}

void TextureManager::reserve_bank(int bank, int count) {
  check_bank(bank);
  if (count > 0 && images[bank].size() < std::size_t(count)) resize_bank(bank, std::size_t(count));
}

GpuImage* TextureManager::get_prepared_image(AssetHandle handle) {
  if (!slot_in_range(*this, handle)) throw std::runtime_error("Texture was not prepared prior to use");
  GpuImage* image = images[asset_handle_loader(handle)][std::uint32_t(asset_handle_index(handle))].get();
  if (image == nullptr) throw std::runtime_error("Texture was not prepared prior to use");
  return image;
}

GpuImage* TextureManager::resident_image(AssetHandle handle) const {
  if (!slot_in_range(*this, handle)) return nullptr;
  return images[asset_handle_loader(handle)][std::uint32_t(asset_handle_index(handle))].get();
}

GpuImage* TextureManager::create_texture_image(const DecodedTexture& texture) {
  const int bank = asset_handle_loader(texture.handle);
  const std::int32_t index = asset_handle_index(texture.handle);
  check_bank(bank);
  if (index < 0) throw std::out_of_range("Texture index outside the texture manager's banks");
  if (std::size_t(index) < images[bank].size() && images[bank][std::size_t(index)])
    return images[bank][std::size_t(index)].get();
  // Submitted without a wait: the frame that first samples it is submitted after it on the same
  // queue, and the image is only ever destroyed past the pending uploads (retire_image).
  auto image = std::make_unique<GpuImage>(context);
  std::unique_ptr<GpuBuffer> staging;
  image->stage_texels(staging, texture);
  CommandBufferGuard commands(context.device, context.command_pool,
                              begin_single_time_commands(context.command_pool, context.device));
  std::vector<vk::ImageMemoryBarrier2> barrier(1);
  image->barrier_to_transfer_dst(barrier[0]);
  record_barriers(commands.get(), barrier);
  image->record_upload(texture, commands.get(), *staging);
  image->barrier_to_shader_read(barrier[0], true, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED);
  record_barriers(commands.get(), barrier);
  // Its view and sampler before the submission: the software driver makes them wait while its
  // queue runs.
  finish_texture_image(*image, samplers, texture.sampler_flags);
  context.submit_upload(commands.release(), {std::shared_ptr<GpuBuffer>(std::move(staging))});
  if (images[bank].size() <= std::size_t(index)) resize_bank(bank, std::size_t(index) + 1);
  install(bank, std::size_t(index), std::move(image));
  return images[bank][std::size_t(index)].get();
}

void TextureManager::upload_bank(ObjectLoader& loader) {
  const int bank = loader.index();
  check_bank(bank);
  TextureLoader& textures = loader.texture_loader();
  const int n = textures.texture_count();
  reserve_bank(bank, n);

  // Declared before the command buffer: a failure while recording frees them with it, nothing
  // having been submitted.
  std::vector<std::unique_ptr<GpuImage>> fresh;
  std::vector<std::unique_ptr<GpuBuffer>> staging;
  std::vector<const DecodedTexture*> decoded;
  std::vector<vk::ImageMemoryBarrier2> to_transfer(static_cast<std::size_t>(n));
  std::vector<vk::ImageMemoryBarrier2> to_shader_read(static_cast<std::size_t>(n));
  fresh.reserve(std::size_t(n));
  staging.reserve(std::size_t(n));
  decoded.reserve(std::size_t(n));
  // A texture read earlier is used as it is; one that is not loaded is read now.
  for (int i = 0; i < n; ++i) decoded.push_back(textures.get_texture(i));

  CommandBufferGuard commands(context.device, context.command_pool,
                              begin_single_time_commands(context.command_pool, context.device));
  for (int i = 0; i < n; ++i) {
    auto image = std::make_unique<GpuImage>(context);
    std::unique_ptr<GpuBuffer> buffer;
    image->stage_texels(buffer, *decoded[std::size_t(i)]);
    image->barrier_to_transfer_dst(to_transfer[std::size_t(i)]);
    fresh.push_back(std::move(image));
    staging.push_back(std::move(buffer));
  }
  record_barriers(commands.get(), to_transfer);
  for (int i = 0; i < n; ++i) {
    fresh[std::size_t(i)]->record_upload(*decoded[std::size_t(i)], commands.get(), *staging[std::size_t(i)]);
    fresh[std::size_t(i)]->barrier_to_shader_read(to_shader_read[std::size_t(i)], true,
                                                  VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED);
  }
  record_barriers(commands.get(), to_shader_read);
  // Views and samplers before the submission: the software driver makes them wait while its
  // queue runs, which would hold the boot up behind every upload queued before.
  for (int i = 0; i < n; ++i)
    finish_texture_image(*fresh[std::size_t(i)], samplers, decoded[std::size_t(i)]->sampler_flags);
  // Submitted without a wait, as a single texture is: the frames that sample the bank are
  // submitted after it on the same queue, and its images are only ever destroyed past the pending
  // uploads (retire_image). The staging buffers go once it is done.
  std::vector<std::shared_ptr<void>> keep;
  keep.reserve(staging.size());
  for (auto& buffer : staging) keep.push_back(std::shared_ptr<GpuBuffer>(std::move(buffer)));
  staging.clear();
  context.submit_upload(commands.release(), std::move(keep));

  int installed = 0;
  try {
    for (; installed < n; ++installed)
      install(bank, std::size_t(installed), std::move(fresh[std::size_t(installed)]));
  } catch (...) {
    // The upload may still write the images not installed: they go once it is done.
    for (int i = installed; i < n; ++i) retire_image(std::move(fresh[std::size_t(i)]));
    throw;
  }
  textures.unload_all_textures();
}

void TextureManager::set_bank_images(int bank, std::vector<std::unique_ptr<GpuImage>>&& bank_images) {
  check_bank(bank);
  // A bank left by an earlier loader of this number may still be sampled by frames in flight.
  for (auto& image : images[bank]) retire_image(std::move(image));
  forget_streamed_frames(bank, -1);
  ++generations[std::size_t(bank)];
  images[bank] = std::move(bank_images);
  bank_images.clear();
  const std::size_t n = images[bank].size();
  sampler_infos[bank].assign(n, vk::DescriptorImageInfo{});
  sampled_infos[bank].assign(n, vk::DescriptorImageInfo{});
  for (std::size_t i = 0; i < n; ++i) {
    if (!images[bank][i]) continue;
    sampler_infos[bank][i] = images[bank][i]->combined_info;
    sampled_infos[bank][i] = images[bank][i]->sampled_info;
  }
}

void TextureManager::release_texture(AssetHandle handle) { retire_image(take_image(handle)); }

void TextureManager::release_bank(int bank) {
  if (!bank_in_range(bank)) return;
  for (auto& image : images[bank]) retire_image(std::move(image));
  forget_streamed_frames(bank, -1);
  ++generations[std::size_t(bank)];
  images[bank].clear();
  sampler_infos[bank].clear();
  sampled_infos[bank].clear();
}

std::shared_ptr<StreamingTexture> TextureManager::create_streaming_texture() {
  auto streaming = std::make_shared<StreamingTexture>(context, *this);
  streaming_textures.push_back(streaming);
  return streaming;
}

bool TextureManager::upload_streaming_texture(const DecodedTexture& texture, StreamingTexture& s,
                                              StreamingUpload when_busy) {
  const AssetHandle h = texture.handle;
  if (h == s.handles[0] || h == s.handles[1]) return true;
  check_bank(asset_handle_loader(h));
  if (asset_handle_index(h) < 0) throw std::out_of_range("Texture index outside the texture manager's banks");
  check_first_level(texture);
  const std::uint32_t d = s.current & 1;
  // The buffer's previous upload is normally done a frame or more ago; while the GPU still copies
  // from it the frame waits for a later call rather than stalling this one.
  if (!s.upload_done(d)) {
    if (when_busy == StreamingUpload::defer) return false;
    s.wait_for_upload(d);
  }
  const vk::DeviceSize size = texture.texels.size();
  // A frame larger than every earlier one gets a larger staging buffer, once the other buffer's
  // upload no longer copies from the old one.
  if (!s.staging || s.staging->element_size < size) {
    if (when_busy == StreamingUpload::defer && !s.upload_done(1 - d)) return false;
    s.create_staging_buffer(size);
  }

  if (!s.images[d]) {
    if (s.handles[d] != no_asset) s.images[d] = take_image(s.handles[d]);
    if (!s.images[d]) s.images[d] = std::make_unique<GpuImage>(context);
  }
  GpuImage& image = *s.images[d];
  const vk::Extent3D extent{texture.width, texture.height, 1};
  const bool reused = static_cast<bool>(image.image);
  const auto texel_format = static_cast<vk::Format>(texture.vk_format);
  const vk::Format image_format = texture_image_format(context, texel_format);
  if (reused && (image.extent != extent || image.format != image_format ||
                 image.mip_levels != std::uint32_t(texture.large_lod - texture.small_lod + 1))) {
    // The frame no longer fits the old image; frames in flight may still sample that one.
    release_queue().push_image(std::move(s.images[d]));
    s.images[d] = std::make_unique<GpuImage>(context);
  }
  GpuImage& target = *s.images[d];
  copy_texels(static_cast<std::uint8_t*>(s.staging->mapped) + d * s.staging->stride, texture.texels.data(),
              std::size_t(size), texel_format, image_format);
  target.create_image(texture);

  const vk::CommandBuffer commands = s.commands[d];
  commands.reset();
  vk::CommandBufferBeginInfo begin;
  begin.flags = vk::CommandBufferUsageFlagBits::eOneTimeSubmit;
  commands.begin(begin);
  std::vector<vk::ImageMemoryBarrier2> barrier(1);
  target.barrier_to_transfer_dst(barrier[0]);
  // A reused image was sampled by earlier frames on this queue: their reads end before the copy.
  barrier[0].srcStageMask = vk::PipelineStageFlagBits2::eAllCommands;
  record_barriers(commands, barrier);
  vk::BufferImageCopy region;
  make_image_copy_region(target.array_layers, region, d * s.staging->stride, texture.levels[0].width,
                         texture.levels[0].height, 0);
  commands.copyBufferToImage(s.staging->buffer, target.image, vk::ImageLayout::eTransferDstOptimal, region);
  target.barrier_to_shader_read(barrier[0], true, VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED);
  record_barriers(commands, barrier);
  // Its view and sampler (made once per image) before the submission, which the software driver
  // would make them wait for.
  finish_texture_image(target, samplers, texture.sampler_flags);
  // Submitted ahead of the frame that samples it, on the same queue; its fence is only checked
  // when the buffer comes round again.
  context.device.resetFences(s.fences[d]);
  context.submit_single_time_commands(commands, s.fences[d], nullptr, 0);

  // The slot's install forgets whatever stream named it before, this one included.
  put_image(h, std::move(s.images[d]));
  s.handles[d] = h;
  s.current = 1 - d;
  return true;
}

void TextureManager::release_streaming_texture(StreamingTexture* streaming) {
  const auto it = std::find_if(streaming_textures.begin(), streaming_textures.end(),
                               [streaming](const auto& s) { return s.get() == streaming; });
  if (it == streaming_textures.end()) return;
  (*it)->release_after_uploads(release_queue());
  streaming_textures.erase(it);
}

std::unique_ptr<GpuImage> TextureManager::take_image(AssetHandle handle) {
  if (!slot_in_range(*this, handle)) return nullptr;
  const int bank = asset_handle_loader(handle);
  const std::size_t index = std::uint32_t(asset_handle_index(handle));
  forget_streamed_frames(bank, std::int64_t(index));
  ++generations[std::size_t(bank)];
  sampler_infos[bank][index] = vk::DescriptorImageInfo{};
  sampled_infos[bank][index] = vk::DescriptorImageInfo{};
  return std::move(images[bank][index]);
}

void TextureManager::put_image(AssetHandle handle, std::unique_ptr<GpuImage> image) {
  const int bank = asset_handle_loader(handle);
  const std::int32_t index = asset_handle_index(handle);
  check_bank(bank);
  if (index < 0) throw std::out_of_range("Texture index outside the texture manager's banks");
  if (std::size_t(index) >= images[bank].size()) resize_bank(bank, std::size_t(index) + 1);
  install(bank, std::size_t(index), std::move(image));
}

} // namespace tvl
