// What every shell window and settings page receives from the UI layer: the action queue,
// the window stack, fonts, pictures, interface scale and mouse time; plus the scaled metrics.
#pragma once

#include "ui/ui_action.hpp"

#include <imgui.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tvl {

// Index of an interface font.
enum class UiFont : std::uint8_t {
  regular = 0,
  title = 1,
  menu = 2,
  large = 3,
  mono = 4,
  icons = 5,
  prompts = 6
};
inline constexpr std::size_t ui_font_count = 7;

// The seven interface fonts, in index order; the settings pages know the title, menu and
// large fonts as semibold, large and huge.
struct UiFonts {
  ImFont* regular = nullptr;
  ImFont* semibold = nullptr; // UiFont::title
  ImFont* large = nullptr;    // UiFont::menu (36 px at scale 1)
  ImFont* huge = nullptr;     // UiFont::large (48 px at scale 1)
  ImFont* mono = nullptr;
  ImFont* icons = nullptr;
  ImFont* prompts = nullptr;

  ImFont*& operator[](UiFont font) { return (&regular)[static_cast<std::size_t>(font)]; }
  ImFont* operator[](UiFont font) const { return (&regular)[static_cast<std::size_t>(font)]; }
};

// One emblem picture: a texture id with the rectangle the picture occupies in it.
struct UiImage {
  ImTextureID texture = nullptr;
  ImVec2 uv0{0.0f, 0.0f};
  ImVec2 uv1{1.0f, 1.0f};
};

struct UiContext {
  UiActionQueue* actions = nullptr;
  std::vector<std::uint8_t>* window_stack = nullptr;
  UiFonts fonts;
  // 0 the older game's emblem, 1 the newer game's.
  std::array<UiImage, 2> ui_images{};
  // The program's emblem and the glow drawn over it.
  UiImage emblem;
  UiImage emblem_glow;
  // The two games' emblems mixed into one picture, which the UI layer keeps in the atlas where it
  // can write the atlas on the device; a window that draws it sets the level (the newer emblem's
  // opacity, 0-255) it wants this frame. Without it the two are drawn in turn.
  UiImage mixed_emblem;
  bool mixed_emblem_ready = false;
  int mixed_emblem_level = -1;
  float interface_scale = 1.0f;
  // Real-time clock (ms) at the last mouse motion.
  double last_mouse_motion_ms = 0.0;

  ImFont* font(UiFont f) const { return fonts[f]; }
  bool is_top_window(std::uint8_t kind) const {
    return window_stack != nullptr && !window_stack->empty() && window_stack->back() == kind;
  }
};

// Interface metrics for the current scale; rewritten with every scale change (main thread).
struct UiMetrics {
  static inline ImVec2 tab_padding{10.0f, 5.0f};
  static inline ImVec2 inline_button_padding{4.0f, 5.0f};
  static inline ImVec2 action_button_size{120.0f, 34.0f};
  static inline ImVec2 dialog_button_size{140.0f, 34.0f};
  static inline ImVec2 picture_size{256.0f, 256.0f};
};

namespace ui {
inline ImVec2& flat_button_padding = UiMetrics::inline_button_padding;
inline ImVec2& button_size = UiMetrics::action_button_size;
inline ImVec2& emblem_size = UiMetrics::picture_size;
inline ImVec2& tab_padding = UiMetrics::tab_padding;
inline ImVec2& dialog_button_size = UiMetrics::dialog_button_size;
} // namespace ui

} // namespace tvl
