// HudSprite: a 2D overlay sprite of the games' HUDs and screens, its draw state, the screen-table
// descriptor that builds chains of them, and the behaviour protocol with its fly-in base.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_handle.hpp"

namespace tvl {
struct TextureDescriptor;
}

namespace tvl::game {

class HudSprite;
struct SpriteGlyph;
struct TextCursor;

// What the overlay renderer reads of a sprite.
struct HudSpriteDrawState {
  // 0 opaque .. 255 invisible.
  std::uint8_t transparency = 0;
  // 0 or 1 from the sprite; 2 locks hidden, transparency and depth against refreshes.
  std::uint8_t hidden = 0;
  // Bit 1: mirrored left to right.
  std::uint16_t flags = 0;
  // Window units, y upwards.
  float x = 0.0f;
  float y = 0.0f;
  // Negative: the texture's size times the HUD scale.
  float width = -1.0f;
  float height = -1.0f;
  float depth = 0.0f;
  // Normalised texture rectangle: top v, bottom v, left u, right u.
  std::array<float, 4> rect{0.0f, 1.0f, 0.0f, 1.0f};
  std::int32_t priority = 0x00ffffff;
  AssetHandle handle = 0;

  // x and y are the sprite's top-left corner in window units, y downwards.
  void init(float x, float y);
};

// Drives one sprite; update runs once per displayed frame and false takes the sprite off the
// overlay list. Owned by its sprite.
class HudSpriteBehaviour {
public:
  virtual ~HudSpriteBehaviour() = default;
  // Once, when the behaviour is installed.
  virtual void attach(HudSprite& sprite);
  // When the window's drawable size changes.
  virtual void relayout(HudSprite& sprite);
  virtual bool update(HudSprite& sprite) = 0;
};

using HudSpriteFactory = std::unique_ptr<HudSpriteBehaviour> (*)();

template <typename Behaviour>
std::unique_ptr<HudSpriteBehaviour> make_behaviour() {
  return std::make_unique<Behaviour>();
}

// One row of a screen table.
struct HudSpriteDesc {
  std::string_view texture_name;
  // Window units.
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint8_t transparency = 0;
  // Sign-extended into the sprite's param word.
  std::int32_t param = 0;
  // Empty: the sprite has no behaviour.
  HudSpriteFactory factory = nullptr;
};

inline constexpr std::int16_t default_sprite_priority = 0x7fff;

// Created with make_shared: the overlay list, the chain that built it and the code that made it
// share it. Main thread only.
class HudSprite {
public:
  // A bare sprite for code that fills its fields itself; no texture, not refreshed.
  HudSprite() = default;
  // Fields at their defaults, then the initial draw state refreshed from them.
  HudSprite(std::string_view texture_name, float x, float y, AssetHandle handle);
  ~HudSprite();
  HudSprite(const HudSprite&) = delete;
  HudSprite& operator=(const HudSprite&) = delete;

  // Copies the fields into the draw state.
  void update_draw_state();
  // With keep_geometry a missing texture throws and only the handle changes; without it a
  // missing texture is logged, the handle becomes no_asset and size, transparency, depth,
  // texture rectangle and priority go back to their defaults.
  void set_texture(std::string_view name, bool keep_geometry);
  // Shows cell n of a sprite sheet of cw x ch texel cells; 0 without change when no cell fits.
  int set_cell(std::int32_t n, std::int32_t cw, std::int32_t ch);
  void choose_texture_variant(std::int64_t flag, std::string_view name_if_set,
                              std::string_view name_if_clear);
  void select_texture_from_list(std::int64_t index, const std::string_view* names, std::int32_t count);
  // "HSICON1" .. "HSICON12" for index 0 .. 11.
  void select_best_times_icon(std::int64_t index);
  // Returns whether the sprite is hidden.
  bool set_hidden(std::uint8_t value);
  // Shows a digit with the digit font named by param bits 4 to 7.
  std::uint8_t set_digit(std::int32_t digit);
  // Chains the older game's START / JOINNOW prompt after this sprite's chain.
  void append_join_prompt();
  // Shows a panel texture of W x H texels without its bottom 22 rows.
  void crop_panel(std::int32_t texture_width, std::int32_t texture_height);
  // Shows a character of the cursor's font, keeping the sprite's geometry.
  const SpriteGlyph& set_glyph(const TextCursor& cursor, unsigned char character);

  // Installs a behaviour (deleting any previous one) without attaching it.
  void set_behaviour(std::unique_ptr<HudSpriteBehaviour> behaviour);
  // Deletes the behaviour; a behaviour calling it from its own update must return at once.
  void remove_behaviour() { behaviour.reset(); }

  std::string texture_name;
  // Top-left corner, window units, y downwards.
  float x = 0.0f;
  float y = 0.0f;
  // -1: the texture's texel size times the HUD scale.
  float width = -1.0f;
  float height = -1.0f;
  std::uint8_t hidden = 0;
  std::uint8_t transparency = 0;
  std::uint8_t mirrored = 0;
  float depth = 0.0f;
  // Texels, rows counted from the texture's bottom; -1: the texture's edge.
  float tex_top = -1.0f;
  float tex_bottom = -1.0f;
  float tex_left = -1.0f;
  float tex_right = -1.0f;
  std::unique_ptr<HudSpriteBehaviour> behaviour;
  // Next sprite of the chain build_hud_sprites built.
  std::shared_ptr<HudSprite> next;
  std::int64_t param = -1;
  std::int64_t state = -1;
  std::int16_t priority = default_sprite_priority;
  // no_asset: none.
  AssetHandle handle = no_asset;
  HudSpriteDrawState draw;
};

// The fly-in base: the sprite flies from a random point off screen to where it was placed,
// slowing down each frame.
class FlyInBehaviour : public HudSpriteBehaviour {
public:
  void attach(HudSprite& sprite) override;
  // The flight ends where the sprite stands after its screen's relayout, its new place.
  void relayout(HudSprite& sprite) override;
  void step(HudSprite& sprite);

  float factor = 0.0f;
  float initial = 0.0f;
};

// Builds a screen: one listed sprite per descriptor, chained in order. Returns the head, empty
// when nothing was built; building stops at a sprite whose first update fails.
std::shared_ptr<HudSprite> build_hud_sprites(std::span<const HudSpriteDesc> descriptors);
// A builder's descriptor list is spent once its sprites stand: the list and its factories go.
void destroy_hud_sprite_descs(std::vector<HudSpriteDesc>& descriptors);

// The descriptor of a handle's texture (width and height in texels).
TextureDescriptor* texture_header_by_key(AssetHandle handle);
// The sprite's texture size in texels; false, and 0 x 0, when its handle names no texture (a
// sprite whose texture was not found).
bool sprite_texture_size(const HudSprite& sprite, float& width, float& height);
// A per-arcade-frame step as a per-displayed-frame step.
float scale_by_frame_time(float x);

} // namespace tvl::game
