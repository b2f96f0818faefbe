// Interface fonts, scale fitting, ImGui style and the two colour themes.
#include "ui/ui_fonts.hpp"

#include "core/app_globals.hpp"
#include "ui/embedded_fonts.hpp"
#include "ui/ui_emblems.hpp"
#include "ui/ui_glyphs.hpp"

#include <cmath>
#include <stdexcept>

namespace tvl::ui {

namespace {

// Builds the ImGui atlas holding the interface's fonts, drawn glyphs and emblems, and sets the
// style to match. A scale change runs through build_fonts, which reloads the atlas at ever lower
// scales until its texture fits the device, and then styles the interface with the scale that was
// left. load_fonts records the emblems' rectangle ids in a table shared by the whole file, so the
// emblem lookups find nothing before it has run.
struct FontSpec {
  EmbeddedFont face;
  float base_size;
  const ImWchar* ranges; // null: the atlas default
};

// Glyphs of the private-use icon and prompt ranges, with basic Latin so the font is never
// empty while no icon font is built in.
constexpr ImWchar icon_ranges[] = {0x0020, 0x007e, 0xe900, 0xe979, 0};
constexpr ImWchar prompt_ranges[] = {0x0020, 0x007e, 0xe900, 0xebf5, 0};

// Rows follow the order of UiFont, because load_fonts turns the row index straight into a UiFont.
const FontSpec font_specs[ui_font_count] = {
    {EmbeddedFont::SansMedium, 20.0f, nullptr},    // regular
    {EmbeddedFont::SansSemiBold, 20.0f, nullptr},  // title
    {EmbeddedFont::SansRegular, 36.0f, nullptr},   // menu
    {EmbeddedFont::SansMedium, 48.0f, nullptr},    // large
    {EmbeddedFont::Mono, 20.0f, nullptr},          // mono
    {EmbeddedFont::Symbols, 20.0f, icon_ranges},   // icons
    {EmbeddedFont::Symbols, 48.0f, prompt_ranges}, // prompts
};

// The four emblems and the main menu's mix of the two games' ones.
int emblem_rect_ids[emblem_count + 1] = {-1, -1, -1, -1, -1};

} // namespace

ImVec4 text_link_colour{1.0f, 0.68f, 0.0f, 1.0f};

bool load_fonts(UiFonts& fonts, float scale) { return load_fonts(ImGui::GetIO().Fonts, fonts, scale); }

bool load_fonts(ImFontAtlas* atlas, UiFonts& fonts, float scale) {
  // Has to be read before Clear empties the font list. The function returns true only if the atlas
  // held no built fonts on entry.
  const bool had_fonts = atlas->IsBuilt() && !atlas->Fonts.empty();
  atlas->Clear();
  for (std::size_t i = 0; i < ui_font_count; ++i) {
    const FontSpec& spec = font_specs[i];
    const auto data = embedded_font(spec.face);
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false; // the bytes stay the program's
    config.MergeMode = false;
    // ImGui only reads the data; its signature is not const.
    fonts[static_cast<UiFont>(i)] =
        atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(data.data()), static_cast<int>(data.size()),
                                    font_pixel_size(spec.base_size, scale), &config,
                                    spec.ranges != nullptr ? spec.ranges : atlas->GetGlyphRangesDefault());
  }
  // The private-use glyphs no packaged font holds.
  add_glyph_rects(atlas, fonts[UiFont::icons], icon_glyph_pictures());
  add_glyph_rects(atlas, fonts[UiFont::prompts], prompt_glyph_pictures());
  for (int i = 0; i <= mixed_emblem; ++i)
    emblem_rect_ids[i] = atlas->AddCustomRectRegular(emblem_texels, emblem_texels);
  // Build packs the glyph and emblem rectangles along with the fonts, so they must be registered
  // before it, and their positions and pixels can be used only after it.
  atlas->Build();

  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
  for (int i = 0; i <= mixed_emblem; ++i) {
    const ImFontAtlasCustomRect* rect = atlas->GetCustomRectByIndex(emblem_rect_ids[i]);
    // A rectangle that was not packed has no position to write to. For a packed one at X 10, Y 2
    // in an atlas 512 wide, the emblem starts at byte (2 * 512 + 10) * 4 = 4136.
    if (rect == nullptr || !rect->IsPacked()) continue;
    // The mix starts as the older game's emblem alone; the UI layer rewrites it on the device.
    write_emblem(i == mixed_emblem ? 0 : i,
                 pixels + (static_cast<std::size_t>(rect->Y) * width + rect->X) * 4,
                 static_cast<std::size_t>(width) * 4);
  }
  draw_glyphs(atlas, fonts[UiFont::icons], fonts[UiFont::regular], icon_glyph_pictures());
  draw_glyphs(atlas, fonts[UiFont::prompts], fonts[UiFont::regular], prompt_glyph_pictures());
  return !had_fonts;
}

void lower_interface_scale(float& scale) {
  if (scale <= 0.5f) {
    throw std::runtime_error(
        "Unable to rescale interface any lower to support your graphics device. This should never occur.");
  }
  const float r = std::round(4.0f * scale);
  scale = (4.0f * scale - r > 0.01f) ? r / 4.0f : (r - 1.0f) / 4.0f;
  scale = std::max(scale, 0.5f);
}

void build_fonts(TextureLimit limit, const FontTextureUpload& upload, UiFonts& fonts, float& scale) {
  bool first = true;
  for (;;) {
    // load_fonts stands left of && so that it runs on every pass. A second pass finds the fonts of
    // the first and clears the flag, so upload is called after a reload or a lowered scale, but
    // not when a first build fits at once.
    first = load_fonts(fonts, scale) && first;
    if (atlas_fits(*ImGui::GetIO().Fonts, limit)) break;
    lower_interface_scale(scale);
  }
  if (!first && upload) upload();
}

void apply_interface_scale(TextureLimit limit, const FontTextureUpload& upload, UiFonts& fonts,
                           float& scale) {
  build_fonts(limit, upload, fonts, scale);
  apply_interface_style(scale);
}

void apply_interface_style(float scale) {
  ImGuiStyle& style = ImGui::GetStyle();
  // Resets the whole style, colours included, so the theme has to be applied after it.
  apply_style(style, scale);
  if (active_game.load() == 1)
    apply_cgm_theme(style);
  else
    apply_neov_theme(style);
  // The plot style and colormap follow once plots are part of the interface.
}

bool atlas_fits(const ImFontAtlas& atlas, TextureLimit limit) {
  return static_cast<std::uint32_t>(atlas.TexWidth) <= limit.width &&
         static_cast<std::uint32_t>(atlas.TexHeight) <= limit.height;
}

// The ids come from the latest load_fonts call but are looked up in the current context's atlas,
// so that atlas must have been laid out by load_fonts too. The size checks also keep emblem_image
// from dividing by zero.
const ImFontAtlasCustomRect* emblem_rect(int index) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (index < 0 || index > mixed_emblem || emblem_rect_ids[index] < 0 || atlas->TexWidth <= 0 ||
      atlas->TexHeight <= 0)
    return nullptr;
  const ImFontAtlasCustomRect* rect = atlas->GetCustomRectByIndex(emblem_rect_ids[index]);
  return rect != nullptr && rect->IsPacked() ? rect : nullptr;
}

UiImage emblem_image(int index) {
  UiImage image;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  image.texture = atlas->TexID;
  const ImFontAtlasCustomRect* rect = emblem_rect(index);
  // Without a packed rectangle the default corners remain, which span the entire atlas texture.
  if (rect == nullptr) return image;
  const float w = static_cast<float>(atlas->TexWidth);
  const float h = static_cast<float>(atlas->TexHeight);
  // In an atlas 1024 wide, an emblem at X 512 and 256 wide runs from 0.5 to 0.75.
  image.uv0 = ImVec2(rect->X / w, rect->Y / h);
  image.uv1 = ImVec2((rect->X + rect->Width) / w, (rect->Y + rect->Height) / h);
  return image;
}

void apply_style(ImGuiStyle& style, float scale) {
  // Starting from a fresh style keeps scaling from building up: sizes not set below, such as
  // WindowPadding, would otherwise be multiplied again on each call.
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);
  style.WindowRounding = 3;
  style.WindowBorderSize = 1;
  style.WindowTitleAlign = ImVec2(0.5f, 0.5f);
  style.ChildRounding = 3;
  style.PopupRounding = 3;
  style.FramePadding = ImVec2(7, 5);
  style.FrameRounding = 3;
  style.FrameBorderSize = 1;
  style.ItemSpacing = ImVec2(8, 6);
  style.ItemInnerSpacing = ImVec2(6, 4);
  style.CellPadding = ImVec2(4, 4);
  style.TouchExtraPadding = ImVec2(2, 2);
  style.IndentSpacing = 21;
  style.ScrollbarSize = 16;
  style.ScrollbarRounding = 6;
  style.GrabMinSize = 16;
  style.GrabRounding = 3;
  // Comes after the assignments because they are sizes at scale 1.
  style.ScaleAllSizes(scale);

  // The names in namespace ui are references to these metrics, so assigning here updates both.
  UiMetrics::inline_button_padding = ImVec2(4 * scale, 5 * scale);
  UiMetrics::action_button_size = ImVec2(120 * scale, 34 * scale);
  UiMetrics::picture_size = ImVec2(256 * scale, 256 * scale);
  UiMetrics::tab_padding = ImVec2(10 * scale, 5 * scale);
  UiMetrics::dialog_button_size = ImVec2(140 * scale, 34 * scale);
}

} // namespace tvl::ui
