// Render state reset, overlay images and world quads.
#include "game/render_state.hpp"

#include <algorithm>
#include <numbers>
#include <vector>

#include "assets/decoded_texture.hpp"
#include "assets/object_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "game/camera_control.hpp"
#include "game/object_tree.hpp"
#include "game/scene_lighting.hpp"
#include "game/world_quad_table.hpp"
#include "render/screen_quad.hpp"
#include "render/view_state.hpp"

namespace tvl::game {

// Keeps the overlay sprites and world quads that are drawn with a frame, and puts view, camera and
// object state back to defaults. Sprites join at the back of one shared list, are updated or laid
// out again through their behaviour, and are then flattened into plain records. The list shares
// ownership, so an unlisted sprite lives on while a caller still holds it.
std::list<std::shared_ptr<HudSprite>> overlay_images;
std::array<WorldQuad, world_quad_capacity> world_quads;

void reset_render_state() {
  clear_overlay_images();
  clear_world_quads();
  reset_view_projection();
  object_tree.reset();
  set_clear_color(0xFF000000u);
  reset_camera_view();
  // The angle is in radians and must be stored first, because the fov_angles call below reads it.
  stored_fov = std::numbers::pi_v<float> / 4.0f;
  float horizontal = 0.0f;
  float vertical = 0.0f;
  fov_angles(horizontal, vertical, stored_fov);
  set_view_fov(horizontal, vertical);
}
void clear_overlay_images() { overlay_images.clear(); }

void reset_camera_projection() {
  set_camera_fov_degrees(90.0f);
  set_dim_ambient_light();
  set_fixed_light_direction();
}

std::shared_ptr<HudSprite> add_overlay_image(std::string_view texture_name, std::int32_t x, std::int32_t y) {
  const DecodedTexture* texture = find_texture(texture_name, 1);
  // A missing texture stands in as the first texture of loader 0; with none there, the sprite has
  // no texture rather than a handle that names nothing.
  AssetHandle handle = 0;
  if (texture != nullptr) {
    handle = texture->handle;
  } else {
    const auto& loaders = object_loader_registry().loaders;
    if (loaders.empty() || !loaders[0] || loaders[0]->texture_loader().texture_count() == 0)
      handle = no_asset;
  }
  // The sprite keeps the requested name even when the lookup failed and the handle came from the
  // fallback.
  auto sprite = std::make_shared<HudSprite>(texture_name, float(x), float(y), handle);
  overlay_images.push_back(sprite);
  return sprite;
}

void append_overlay_image(std::shared_ptr<HudSprite> sprite) { overlay_images.push_back(std::move(sprite)); }

void remove_overlay_image(std::shared_ptr<HudSprite> sprite) {
  // Holding the sprite by value keeps it alive past the erase, so its next link can still be read.
  // The walk stops at the first link that is not listed: in a chain A, B, C with B unlisted,
  // removing A leaves C on the list.
  while (sprite) {
    const auto it = std::find(overlay_images.begin(), overlay_images.end(), sprite);
    if (it == overlay_images.end()) return;
    overlay_images.erase(it);
    sprite = sprite->next;
  }
}

void list_overlay_images(std::vector<OverlayImage>& images) {
  images.clear();
  for (const auto& sprite : overlay_images) {
    OverlayImage image;
    // Hidden sprites keep their element index; a sprite without a texture is not drawn.
    if (sprite && sprite->hidden == 0 && asset_handle_valid(sprite->handle)) {
      const HudSpriteDrawState& s = sprite->draw;
      image = OverlayImage{true, sprite->handle, s.transparency, s.flags, s.x,
                           s.y,  s.width,        s.height,       s.depth, s.rect};
    }
    images.push_back(image);
  }
}

void update_overlay_images() {
  // A snapshot: an update may list or unlist sprites.
  const std::vector<std::shared_ptr<HudSprite>> sprites(overlay_images.begin(), overlay_images.end());
  // The snapshot keeps a sprite alive if another one's update unlists it; it is still updated in
  // this round, while sprites added meanwhile wait for the next call.
  for (const std::shared_ptr<HudSprite>& sprite : sprites) {
    if (sprite && sprite->behaviour && !sprite->behaviour->update(*sprite)) {
      // Searched for afresh, since the update may already have unlisted the sprite. Only this
      // entry goes, not its chain.
      const auto it = std::find(overlay_images.begin(), overlay_images.end(), sprite);
      if (it != overlay_images.end()) overlay_images.erase(it);
    }
  }
}

void relayout_overlay_images() {
  const std::vector<std::shared_ptr<HudSprite>> sprites(overlay_images.begin(), overlay_images.end());
  for (const std::shared_ptr<HudSprite>& sprite : sprites) {
    if (sprite && sprite->behaviour) sprite->behaviour->relayout(*sprite);
  }
}

void set_screen_mirrored(bool mirrored) { screen_mirror_flag = mirrored ? 1 : 0; }

} // namespace tvl::game
