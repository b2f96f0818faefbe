// Collecting, batching and uploading the frame's screen quads.
#include "render/quad_batcher.hpp"

#include <algorithm>
#include <array>

#include "assets/object_loader_registry.hpp"
#include "render/batch_upload.hpp"
#include "render/deletion_queue.hpp"
#include "render/gpu_buffer.hpp"
#include "render/movie_clip.hpp"
#include "render/view_state.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {

namespace {

// Hashes the word's four bytes, lowest first by shifting, so the result does not depend on the
// machine's byte order.
std::uint64_t fnv1a(std::uint32_t word) {
  std::uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < 4; ++i) {
    h ^= (word >> (8 * i)) & 0xFFu;
    h *= 1099511628211ull;
  }
  return h;
}

// Each quad's four vertices become two triangles sharing the edge 1-2 and wound the same way: quad
// 0 gives 0 1 2 3 2 1, quad 1 gives 4 5 6 7 6 5. The indices are 16 bits wide, so 4 * max_quads
// must not exceed 65536.
std::vector<std::uint16_t> quad_indices() {
  std::vector<std::uint16_t> indices;
  indices.reserve(QuadBatcher::max_quads * 6);
  for (std::uint32_t q = 0; q < QuadBatcher::max_quads; ++q) {
    const auto v = static_cast<std::uint16_t>(4 * q);
    for (std::uint16_t i : {0, 1, 2, 3, 2, 1}) indices.push_back(static_cast<std::uint16_t>(v + i));
  }
  return indices;
}

// Keys remembered across frames before the map starts afresh.
constexpr std::size_t forgotten_keys_above = 4096;

} // namespace

// The high half's hash is doubled before the xor; otherwise all keys whose two halves are equal
// would cancel to 0 and share a bucket.
std::size_t AssetHandleHash::operator()(AssetHandle key) const noexcept {
  return static_cast<std::size_t>(fnv1a(static_cast<std::uint32_t>(key)) ^
                                  (fnv1a(static_cast<std::uint32_t>(key >> 32)) * 2));
}

QuadBatcher::QuadBatcher(VulkanContext& context, DeletionQueues& deletion)
    : context_(&context), deletion_(&deletion) {
  fonts_.reserve(bitmap_font_count);
  quads_.reserve(max_quads);
  frame_keys_.reserve(100);
  // Set before the reserve, which works out its bucket count from the load factor.
  key_map_.max_load_factor(1.0f);
  key_map_.reserve(100);
  vertices_.reserve(max_quads * 4);
  batches_.reserve(100);
  create_batch_buffers(context, half_bytes, quad_indices(), staging_, vertex_buffers_, index_buffer_,
                       index_staging_);
}

// Frames still on the queue may read these buffers, so they go to the deletion queue instead of
// being freed here. The index staging buffer is left only if no upload() ever ran.
QuadBatcher::~QuadBatcher() {
  deletion_->shared.push_buffer(std::move(staging_));
  deletion_->shared.push_buffers(vertex_buffers_.data(), vertex_buffers_.size());
  deletion_->shared.push_buffer(std::move(index_buffer_));
  if (index_staging_) deletion_->shared.push_buffer(std::move(index_staging_));
}

void QuadBatcher::load_bitmap_fonts() {
  fonts_.clear();
  for (const BitmapFontDesc& desc : bitmap_font_table) {
    AssetHandle handle = 0;
    const DecodedTexture* texture = find_texture_handle(desc.texture_name, &handle);
    // A font without an edge table is measured on its texels, which a lookup does not read.
    if (texture != nullptr && desc.edges_unknown) texture = game::texture_by_key(handle);
    // A font whose texture is not found still gets an entry, so a font's position in fonts_ stays
    // its position in the table, and with it its slot.
    if (texture == nullptr) {
      fonts_.emplace_back(desc);
    } else {
      fonts_.emplace_back(handle, *texture, desc);
    }
  }
}

// Must run before the frame's first push_quad(), while frame_keys_ is empty, so that the fixed
// textures get the same slots each frame. Forcing gives fonts that share a texture a slot each.
// After the 26 font slots, key 0 takes slot 26 and plain_texture slot 27.
void QuadBatcher::begin_frame() {
  for (const BitmapFont& font : fonts_) use_texture(font.texture.handle, true);
  // Slots 0-25 are the fonts' even before the first font rebuild.
  for (std::size_t i = fonts_.size(); i < bitmap_font_count; ++i) use_texture(0, true);
  use_texture(0, true);
  use_texture(plain_texture, true);
}

// A key's slot is its position in frame_keys_. An entry left from an earlier frame carries an old
// frame number and is overwritten as if new. A forced repeat adds another position but the map
// keeps the first: a key forced at 3 and again at 5 fills both, and slot_of() answers 3.
void QuadBatcher::use_texture(AssetHandle key, bool force) {
  const KeySlot slot{static_cast<std::uint32_t>(frame_keys_.size()), key_frame_};
  const auto [it, inserted] = key_map_.try_emplace(key, slot);
  const bool first_this_frame = inserted || it->second.frame != key_frame_;
  if (first_this_frame) it->second = slot;
  if (first_this_frame || force) frame_keys_.push_back(key);
}

std::optional<std::uint32_t> QuadBatcher::slot_of(AssetHandle key) const {
  const auto it = key_map_.find(key);
  if (it == key_map_.end() || it->second.frame != key_frame_) return std::nullopt;
  return it->second.slot;
}

void QuadBatcher::push_quad(const ScreenQuad& quad) {
  quads_.push_back(quad);
  // The shift is applied to the stored copy, so the caller's quad stays as it was. Quads flagged
  // quad_window_pixels keep their x.
  if (hud_shift_ != 0.0f && (quad.flags & quad_window_pixels) == 0)
    for (ScreenVertex& v : quads_.back().vertices) v.x += hud_shift_;
  use_texture(quad.texture, false);
}

void QuadBatcher::add_movie_clip_quad(const MovieClip& clip) {
  const std::uint32_t c = clip.color;
  // The corners follow the order quad_indices() expects, with vertices 1 and 2 on the shared
  // diagonal.
  const std::array<ScreenVertex, 4> v = {ScreenVertex{clip.x0, clip.y1, 0.0f, 0.0f, c, 1.0f},
                                         ScreenVertex{clip.x0, clip.y0, 0.0f, 255.0f, c, 1.0f},
                                         ScreenVertex{clip.x1, clip.y1, 255.0f, 0.0f, c, 1.0f},
                                         ScreenVertex{clip.x1, clip.y0, 255.0f, 255.0f, c, 1.0f}};
  push_quad(ScreenQuad(clip.handle, v, 0));
}

void QuadBatcher::draw_fade_to_black(float level) {
  // Written as a negation so that a NaN level is turned away too.
  if (!(level > 0.0f)) return;
  // Level 0.5 gives 127. Without the cap, 1.5 would give 382, which wraps to 126 in a byte and
  // makes a stronger fade lighter.
  const auto alpha = static_cast<std::uint8_t>(static_cast<int>(std::min(level, 1.0f) * 255.0f));
  const float half_width = view_state.screen_width * 0.5f, half_height = view_state.screen_height * 0.5f;
  ScreenQuad q;
  make_solid_quad(q, half_width, half_height, half_width, half_height, 0xff000000u, alpha, alpha,
                  quad_window_pixels);
  push_quad(q);
}

// Merges only neighbouring quads with equal texture and flags, because blended quads must be drawn
// in the order they were pushed. Textures A A B A, with equal flags, give three batches of 2, 1
// and 1 quads. The toggle flips here, so upload() must follow in the same frame to write the half
// chosen for it.
void QuadBatcher::build_batches() {
  toggle_ = 1 - toggle_;
  batches_.clear();
  vertices_.clear();
  const std::size_t n = dropped_quads_.frame(quads_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const ScreenQuad& q = quads_[i];
    if (batches_.empty() || batches_.back().texture != q.texture || batches_.back().flags != q.flags) {
      // The byte offset is taken before the quad's own vertices are appended, so it points at the
      // batch's first vertex. The count starts at 0 and is raised below for this quad as well.
      batches_.push_back(QuadBatch{static_cast<std::uint32_t>(batches_.size()), 0,
                                   static_cast<std::uint32_t>(vertices_.size() * sizeof(ScreenVertex)),
                                   q.texture, q.flags});
    }
    vertices_.insert(vertices_.end(), q.vertices.begin(), q.vertices.end());
    ++batches_.back().count;
  }
}

// Records copies, which Vulkan does not allow inside a render pass, so it must be called before
// the frame's pass begins.
void QuadBatcher::upload(vk::CommandBuffer command_buffer) {
  if (index_staging_) {
    // The first frame that uploads copies the static indices ahead of its draws; the staging
    // buffer goes with the batcher's other buffers.
    record_index_upload(command_buffer, *index_staging_, *index_buffer_);
    // The copy is only recorded at this point, so the staging buffer has to live until the queue
    // has run it.
    deletion_->shared.push_buffer(std::move(index_staging_));
  }
  if (vertices_.empty()) return;
  // toggle_ picks both the vertex buffer and the half of the staging buffer, so this frame's write
  // stays clear of the half written for the previous frame.
  record_vertex_upload(command_buffer, *staging_, *vertex_buffers_[toggle_], toggle_ * half_bytes,
                       vertices_.data(), vertices_.size() * sizeof(ScreenVertex));
  vertices_.clear();
}

// Raising key_frame_ makes every map entry stale at once without touching the map.
void QuadBatcher::end_frame() {
  frame_keys_.clear();
  ++key_frame_;
  // Streamed movie frames bring new keys for as long as they play: the keys of earlier frames
  // are forgotten now and then rather than kept for good.
  if (key_map_.size() > forgotten_keys_above) key_map_.clear();
}

} // namespace tvl
