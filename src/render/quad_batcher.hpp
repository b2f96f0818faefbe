// QuadBatcher: the frame's 2D screen quads, their texture slots and batches, uploaded to one half
// of a double-buffered vertex buffer; it also owns the 26 bitmap fonts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/asset_handle.hpp"
#include "render/overflow_report.hpp"
#include "render/bitmap_font.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"

namespace tvl {

class VulkanContext;
class DeletionQueues;
class GpuBuffer;
class MovieClip;

struct QuadBatch {
  std::uint32_t index = 0;
  std::uint32_t count = 0;
  // Of the batch's first vertex, within the frame's half.
  std::uint32_t vertex_offset = 0;
  AssetHandle texture = 0;
  std::int16_t flags = 0;
};

// 64-bit FNV-1a over each 4-byte word of the key.
struct AssetHandleHash {
  std::size_t operator()(AssetHandle key) const noexcept;
};

class QuadBatcher : public ScreenQuadSink {
public:
  // Quads one frame can draw: each half of the vertex buffer and the index buffer hold this many.
  static constexpr std::uint32_t max_quads = 4096;
  static constexpr vk::DeviceSize half_bytes = max_quads * 4 * sizeof(ScreenVertex);
  // Slots 0-25 are the fonts; then AssetHandle 0 and the plain texture.
  static constexpr std::uint32_t null_texture_slot = 26;

  QuadBatcher(VulkanContext& context, DeletionQueues& deletion);
  ~QuadBatcher() override;
  QuadBatcher(const QuadBatcher&) = delete;
  QuadBatcher& operator=(const QuadBatcher&) = delete;

  void load_bitmap_fonts();
  void begin_frame();
  void use_texture(AssetHandle key, bool force);
  void push_quad(const ScreenQuad& quad) override;
  void add_movie_clip_quad(const MovieClip& clip);
  // Darkens the whole window: level 0 or less adds nothing, 1 or more is opaque black.
  void draw_fade_to_black(float level);
  // The HUD's sideways shift in virtual-screen units: quads pushed while it is set move by it,
  // except those in window pixels. The newer game sways its race screens with the car's side
  // force; it is 0 everywhere else.
  void set_hud_shift(float shift) { hud_shift_ = shift; }
  float hud_shift() const { return hud_shift_; }
  // Flips the half-buffer toggle and groups the quads into batches; quads past max_quads are
  // left out of this frame.
  void build_batches();
  void upload(vk::CommandBuffer command_buffer);
  void clear_quads() { quads_.clear(); }
  void end_frame();

  const std::vector<BitmapFont>& fonts() const override { return fonts_; }
  const std::vector<AssetHandle>& frame_keys() const { return frame_keys_; }
  // The slot of key in this frame's list; none when the frame has not used it.
  std::optional<std::uint32_t> slot_of(AssetHandle key) const;
  const std::vector<QuadBatch>& batches() const { return batches_; }
  const std::vector<ScreenQuad>& quads() const { return quads_; }
  // This frame's vertex buffer: each frame in flight has its own.
  const GpuBuffer& vertex_buffer() const { return *vertex_buffers_[toggle_]; }
  const GpuBuffer& index_buffer() const { return *index_buffer_; }
  std::uint32_t toggle() const { return toggle_; }
  // Quads the last build_batches left out for want of room.
  std::uint32_t dropped_quads() const { return static_cast<std::uint32_t>(dropped_quads_.last()); }

private:
  float hud_shift_ = 0.0f;
  VulkanContext* context_;
  DeletionQueues* deletion_;
  std::uint32_t toggle_ = 0;
  std::vector<BitmapFont> fonts_;
  std::vector<ScreenQuad> quads_;
  std::vector<AssetHandle> frame_keys_;
  // Keys seen so far with their slot in the frame that last used them: an entry outlives its
  // frame, so a key used again costs no allocation.
  struct KeySlot {
    std::uint32_t slot = 0;
    std::uint32_t frame = 0;
  };
  std::unordered_map<AssetHandle, KeySlot, AssetHandleHash> key_map_;
  std::uint32_t key_frame_ = 0;
  std::vector<ScreenVertex> vertices_;
  std::vector<QuadBatch> batches_;
  std::unique_ptr<GpuBuffer> staging_;
  std::array<std::unique_ptr<GpuBuffer>, 2> vertex_buffers_;
  std::unique_ptr<GpuBuffer> index_buffer_;
  // The static indices until the first upload copies them; main thread.
  std::unique_ptr<GpuBuffer> index_staging_;
  OverflowReport dropped_quads_{"screen quads", max_quads};
};

} // namespace tvl
