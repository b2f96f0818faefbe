// Interface fonts, scale fitting, ImGui style and the two colour themes.
#pragma once

#include "ui/ui_context.hpp"

#include <imgui.h>

#include <cstdint>
#include <functional>

namespace tvl::ui {

// Largest RGBA image the device allows, in texels.
struct TextureLimit {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Re-creates and uploads the font texture after the atlas was rebuilt.
using FontTextureUpload = std::function<void()>;

// Fonts, style, theme (by the active game) and metrics for the scale; may lower the scale.
void apply_interface_scale(TextureLimit limit, const FontTextureUpload& upload, UiFonts& fonts, float& scale);
// The style, theme and metrics alone, for fonts built at the scale.
void apply_interface_style(float scale);
// Whether the atlas's texture is within the limit.
bool atlas_fits(const ImFontAtlas& atlas, TextureLimit limit);
// Loads the fonts at the scale, lowering it until the atlas fits the limit; uploads on a rebuild.
void build_fonts(TextureLimit limit, const FontTextureUpload& upload, UiFonts& fonts, float& scale);
// Rebuilds the atlas at the scale; true when it held no fonts before.
bool load_fonts(UiFonts& fonts, float scale);
// The same on an atlas of the caller's, which may be no context's yet.
bool load_fonts(ImFontAtlas* atlas, UiFonts& fonts, float scale);
// Drops the scale to the next quarter step below it (not under 0.5); throws at 0.5.
void lower_interface_scale(float& scale);

void apply_style(ImGuiStyle& style, float scale);
void apply_cgm_theme(ImGuiStyle& style);
void apply_neov_theme(ImGuiStyle& style);

// Emblem pictures live in the font atlas (the Vulkan back end draws one texture only): the four
// emblems and the mix of the two games' ones (ui::mixed_emblem).
UiImage emblem_image(int index);
// Where an emblem lies in the atlas; null before the atlas is built or for an unknown index.
const ImFontAtlasCustomRect* emblem_rect(int index);

// The text-link colour of the current theme (used by our link widget).
extern ImVec4 text_link_colour;

// Pixel size of a font at a scale: the base size times the scale, rounded down.
inline float font_pixel_size(float base, float scale) {
  return static_cast<float>(static_cast<int>(base * scale));
}

} // namespace tvl::ui
