// HUD sprites: draw-state refresh, texture and cell selection, screen building and the fly-in.
#include "game/hud_sprite.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "assets/decoded_texture.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/texture_descriptor.hpp"
#include "game/screen_layout.hpp"
#include "game/digit_font.hpp"
#include "game/game_clock.hpp"
#include "game/hud_text.hpp"
#include "game/random_numbers.hpp"
#include "game/render_state.hpp"
#include "render/view_state.hpp"

namespace tvl::game {

namespace {

// The texture's size as the sprite shows it: doubled for textures stored at half size.
std::array<std::uint16_t, 2> shown_texture_size(const TextureDescriptor& t) {
  // Bit 0 of byte3 marks the half-size textures: a stored 64 x 32 one counts as 128 x 64 here.
  if ((t.byte3 & 1) == 0) return {t.width, t.height};
  return {static_cast<std::uint16_t>(t.width << 1), static_cast<std::uint16_t>(t.height << 1)};
}

// A one-texel edge would divide by zero; such a texture shows its one texel.
float last_texel(std::uint16_t size) { return size > 1 ? float(size - 1) : 1.0f; }

} // namespace

void HudSpriteDrawState::init(float sx, float sy) {
  transparency = 0;
  hidden = 0;
  flags = 0;
  x = sx;
  // The caller counts y downwards and the draw state upwards, so y is flipped here and again at
  // each refresh.
  y = hud_screen_height - sy;
  width = -1.0f;
  height = -1.0f;
  depth = 0.0f;
  rect = {0.0f, 1.0f, 0.0f, 1.0f};
  priority = 0x00ffffff;
  handle = 0;
}

void HudSpriteBehaviour::attach(HudSprite&) {}
void HudSpriteBehaviour::relayout(HudSprite&) {}

HudSprite::HudSprite(std::string_view name, float sx, float sy, AssetHandle texture)
    : texture_name(name), x(sx), y(sy), handle(texture) {
  draw.init(sx, sy);
  update_draw_state();
}

// The walk stops at the first sprite that something else still holds; that owner then keeps the
// rest of the chain alive.
HudSprite::~HudSprite() {
  // A long chain would otherwise be released by one nested destructor call per sprite.
  std::shared_ptr<HudSprite> rest = std::move(next);
  while (rest && rest.use_count() == 1) rest = std::move(rest->next);
}

void HudSprite::update_draw_state() {
  draw.handle = handle;
  draw.x = x;
  draw.y = hud_screen_height - y;
  draw.width = width;
  draw.height = height;
  // A sprite without a texture has no size to normalise by; it keeps its rectangle and the
  // overlay renderer leaves it out.
  if (asset_handle_valid(handle)) {
    const auto [w, h] = shown_texture_size(*get_texture_descriptor(handle));
    const float tw = last_texel(w), th = last_texel(h);
    // Rows count from the bottom while v runs from the top, hence the 1 - row. With 64 rows shown,
    // row 63 gives v 0 and row 0 gives v 1; dividing by size - 1 makes the last texel land exactly
    // on the edge.
    draw.rect = {tex_top < 0.0f ? 0.0f : 1.0f - tex_top / th,
                 tex_bottom < 0.0f ? 1.0f : 1.0f - tex_bottom / th, tex_left < 0.0f ? 0.0f : tex_left / tw,
                 tex_right < 0.0f ? 1.0f : tex_right / tw};
  }
  draw.priority = priority;
  // The lock value 2 covers only these three fields; position, size, rectangle, priority and the
  // mirror flag are still refreshed.
  if (draw.hidden != 2) {
    draw.hidden = hidden != 0 ? 1 : 0;
    draw.transparency = transparency;
    // A negative depth leaves the draw state's depth as it was.
    if (depth >= 0.0f) draw.depth = depth;
  }
  // Without mirroring, only bits 0 and 2 survive, so bit 1 from an earlier mirrored refresh is
  // cleared.
  draw.flags = mirrored != 0 ? static_cast<std::uint16_t>(draw.flags | 2u)
                             : static_cast<std::uint16_t>(draw.flags & 5u);
}

void HudSprite::set_texture(std::string_view name, bool keep_geometry) {
  texture_name = name;
  if (keep_geometry) {
    handle = find_texture(texture_name, 2)->handle;
  } else {
    const DecodedTexture* texture = find_texture(texture_name, 1);
    handle = texture != nullptr ? texture->handle : no_asset;
    // Position, hidden, mirrored, param and state survive a texture change, so a hidden sprite
    // stays hidden.
    width = -1.0f;
    height = -1.0f;
    transparency = 0;
    depth = 0.0f;
    tex_top = tex_bottom = tex_left = tex_right = -1.0f;
    priority = default_sprite_priority;
  }
  update_draw_state();
}

int HudSprite::set_cell(std::int32_t n, std::int32_t cw, std::int32_t ch) {
  if (!asset_handle_valid(handle) || get_texture_descriptor(handle)->width == 0) {
    // The copy keeps the argument from being a view into the very string set_texture assigns to.
    // This retry also resets the geometry, transparency and priority.
    set_texture(std::string(texture_name), false);
    if (!asset_handle_valid(handle)) return 0;
  }
  const TextureDescriptor& t = *get_texture_descriptor(handle);
  const std::int32_t w = t.width, h = t.height;
  // A cell width of 0 or one wider than the texture gives 0 here, which returns before the
  // divisions by per_row. Rows are not checked, so the caller must keep n within the sheet.
  const std::int32_t per_row = cw > 0 ? w / cw : 0;
  if (per_row == 0) return 0;
  width = hud_scale_x * float(cw);
  height = hud_scale_y * float(ch);
  const std::int32_t row = n / per_row, col = n % per_row;
  // For a 256 x 128 texture with 32 x 32 cells, n = 9 is row 1, column 1: tex_top 95, tex_bottom
  // 64, tex_left 32 and tex_right 63.
  tex_top = float(h - ch * row - 1);
  tex_bottom = tex_top - float(ch) + 1.0f;
  // Mirroring counts columns from the other side, after the w % cw texels that fill no cell. In
  // the example above, column 1 then starts at 192 instead of 32.
  tex_left = mirrored != 0 ? float(w % cw + cw * (per_row - col - 1)) : float(cw * col);
  tex_right = tex_left + float(cw) - 1.0f;
  update_draw_state();
  return 1;
}

// The state word remembers the last flag, so the texture is set only on a change. Its initial -1
// matches no low byte, so the first call on a fresh sprite sets one. Only the low byte counts:
// 0x100 selects the clear name.
void HudSprite::choose_texture_variant(std::int64_t flag, std::string_view name_if_set,
                                       std::string_view name_if_clear) {
  const std::int64_t low = flag & 0xff;
  if (low == state) return;
  state = low;
  set_texture(low != 0 ? name_if_set : name_if_clear, false);
}

void HudSprite::select_texture_from_list(std::int64_t index, const std::string_view* names,
                                         std::int32_t count) {
  // The raw index is compared and remembered; only the lookup is clamped. With 3 names, index 7
  // shows the last one. A fresh sprite's param is -1, so index -1 does nothing on it.
  if (index == param || count <= 0) return;
  param = index;
  set_texture(names[std::clamp<std::int64_t>(index, 0, count - 1)], false);
}

void HudSprite::select_best_times_icon(std::int64_t index) {
  param = index;
  set_texture(fmt::format("HSICON{}", std::clamp<std::int64_t>(index, 0, 11) + 1), false);
}

bool HudSprite::set_hidden(std::uint8_t value) {
  if (value != hidden) {
    hidden = value;
    update_draw_state();
  }
  return hidden != 0;
}

// A param still at its default -1 reads as font 15, so the call returns 0 and changes nothing.
std::uint8_t HudSprite::set_digit(std::int32_t digit) {
  // Font numbers 10 to 15 name no font: nothing shows the digit.
  const int font = static_cast<int>((param >> 4) & 0xf);
  if (font >= DigitFont::count) return 0;
  return digit_font(font).apply_to_sprite(*this, digit) ? 1 : 0;
}

void HudSprite::append_join_prompt() {
  HudSprite* last = this;
  while (last->next) last = last->next.get();
  // The prompt chain is shared, not copied. Call this once per chain: a second call would walk
  // into the prompt and link its last sprite back to its own head, making an endless loop.
  last->next = join_prompt_sprites;
}

void HudSprite::crop_panel(std::int32_t texture_width, std::int32_t texture_height) {
  width = float(texture_width) * hud_scale_x + 1.0f;
  // A 256 x 128 texture gives a size of 256 x 106 texels times the HUD scale, plus one window unit
  // each way.
  height = float(texture_height - 22) * hud_scale_y + 1.0f;
  tex_top = float(texture_height - 22);
  tex_bottom = 1.0f;
  tex_left = 0.0f;
  tex_right = float(texture_width + 1);
  update_draw_state();
}

void HudSprite::set_behaviour(std::unique_ptr<HudSpriteBehaviour> b) { behaviour = std::move(b); }

// Packs the flight into the sprite's own words. Param keeps its low 32 bits and takes the start x
// in bits 32 to 47 and the start y in bits 48 to 63. State takes the target x and y in its low two
// 16-bit parts; bit 32 is set here and bit 33 means landed. The sprite must already stand at its
// target.
void FlyInBehaviour::attach(HudSprite& sprite) {
  const double screen_width = screen_size[0];
  const auto start = [&] {
    return static_cast<std::int32_t>(double(random_float(float(3.0 * screen_width))) - (screen_width + 1.0));
  };
  const std::int64_t start_x = start();
  const std::int64_t start_y = start();
  const auto d = static_cast<float>(display_frames_per_arcade_frame.load());
  factor = initial = 65535.0f * d * d;
  const auto p = static_cast<std::uint64_t>(sprite.param);
  // The masks matter for negative starts, whose sign bits would otherwise overwrite the
  // neighbouring parts.
  sprite.param = static_cast<std::int64_t>((p & 0xffffffffull) | (std::uint64_t(start_x) & 0xffff) << 32 |
                                           (std::uint64_t(start_y) & 0xffff) << 48);
  // An unused state of -1 has the landed bit set and would stop the flight at once, so it is
  // replaced by bit 32 alone. Other states keep bits 33 and up.
  std::uint64_t s =
      sprite.state == -1 ? (1ull << 32) : ((std::uint64_t(sprite.state) & ~0x1ffffffffull) | 1ull << 32);
  // Going through a signed integer lets a negative coordinate wrap: -5 is stored as 0xfffb and
  // step reads it back as -5.
  s |= std::uint64_t(std::uint16_t(static_cast<std::int32_t>(sprite.x))) |
       std::uint64_t(std::uint16_t(static_cast<std::int32_t>(sprite.y))) << 16;
  sprite.state = static_cast<std::int64_t>(s);
}

void FlyInBehaviour::relayout(HudSprite& sprite) {
  // The screen has just put the sprite at its place for the new size: that is where it lands.
  if (sprite.state == -1) return;
  const std::uint64_t target = std::uint64_t(std::uint16_t(static_cast<std::int32_t>(sprite.x))) |
                               std::uint64_t(std::uint16_t(static_cast<std::int32_t>(sprite.y))) << 16;
  // Only the target changes; a sprite still flying heads for the new place on its next step, and a
  // landed one is not moved again.
  sprite.state = static_cast<std::int64_t>((std::uint64_t(sprite.state) & ~0xffffffffull) | target);
}

void FlyInBehaviour::step(HudSprite& sprite) {
  std::uint64_t s = sprite.state == -1 ? 0 : std::uint64_t(sprite.state);
  if ((s & (1ull << 33)) != 0) return;
  const float f = factor;
  // This last pass has k = 0, which puts the sprite exactly on its target; later calls return
  // early.
  if (f <= 0.0f) s |= 1ull << 33;
  const float k = scale_by_frame_time(initial != 0.0f ? f / initial : 0.0f);
  // With one arcade frame per displayed frame, k runs 1, 0.848, 0.719 and so on. From -200 towards
  // 100, the second step gives x = -154.3. The factor needs about 596 steps to get from 65535 to
  // 0.
  factor = f * 0.84765625f;
  // Repeated scaling would stop at the smallest subnormal and never reach 0.
  if (factor < std::numeric_limits<float>::min()) factor = 0.0f;
  const auto p = std::uint64_t(sprite.param);
  const float start_x = std::int16_t(p >> 32), start_y = std::int16_t(p >> 48);
  const float target_x = std::int16_t(s), target_y = std::int16_t(s >> 16);
  sprite.x = target_x + k * (start_x - target_x);
  sprite.y = target_y + k * (start_y - target_y);
  sprite.state = static_cast<std::int64_t>(s);
  sprite.update_draw_state();
}

std::shared_ptr<HudSprite> build_hud_sprites(std::span<const HudSpriteDesc> descriptors) {
  std::shared_ptr<HudSprite> head;
  HudSprite* last = nullptr;
  for (const HudSpriteDesc& d : descriptors) {
    std::shared_ptr<HudSprite> sprite = add_overlay_image(d.texture_name, d.x, d.y);
    sprite->transparency = d.transparency;
    sprite->update_draw_state();
    if (d.factory != nullptr) {
      sprite->set_behaviour(d.factory());
      // Set before attach, which may read it, as the fly-in does to keep its low 32 bits.
      sprite->param = d.param;
    }
    // A sprite without a behaviour stays as it was built: only a failed first update ends the
    // screen.
    if (sprite->behaviour) {
      sprite->behaviour->attach(*sprite);
      if (!sprite->behaviour->update(*sprite)) {
        // The failed sprite is never chained, while those before it stay listed and are returned.
        // If the first one fails, the head is empty.
        remove_overlay_image(sprite);
        break;
      }
    }
    if (last == nullptr) {
      head = sprite;
    } else {
      last->next = sprite;
    }
    last = sprite.get();
  }
  return head;
}

// Swapping with an empty temporary releases the capacity, which clear() would keep.
void destroy_hud_sprite_descs(std::vector<HudSpriteDesc>& descriptors) {
  // The factories are plain functions; what the list holds is only its storage.
  std::vector<HudSpriteDesc>().swap(descriptors);
}

TextureDescriptor* texture_header_by_key(AssetHandle handle) { return get_texture_descriptor(handle); }

// The size is the stored one, without the doubling of half-size textures. A std::runtime_error
// from the lookup becomes false; other exceptions pass through.
bool sprite_texture_size(const HudSprite& sprite, float& width, float& height) {
  width = height = 0.0f;
  if (!asset_handle_valid(sprite.handle)) return false;
  try {
    const TextureDescriptor* t = get_texture_descriptor(sprite.handle);
    if (t == nullptr) return false;
    width = float(t->width);
    height = float(t->height);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// At half an arcade frame per displayed frame, a step of 4 becomes 2.
float scale_by_frame_time(float x) { return x * static_cast<float>(arcade_frames_per_display_frame.load()); }

} // namespace tvl::game
