// Dear ImGui building blocks shared by the shell windows, the settings pages and the setup
// wizard: titled windows and prompts, text placement, markers, centring, sliders, tabs, units.
#pragma once

#include "ui/ui_context.hpp"

#include <imgui.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tvl {
struct StatusMessage;
}

namespace tvl::ui {

inline const ImVec4 hint_colour{1.0f, 0.828f, 0.0f, 1.0f};
inline constexpr const char* help_glyph = "\xee\xa4\x95";    // U+E915
inline constexpr const char* warning_glyph = "\xee\xa4\x9a"; // U+E91A

enum class TextAlign : std::uint8_t { Centre = 2, Right = 3 };

struct ByteSize {
  double value = 0.0;
  const char* unit = "B";
};

// Windows and prompts.
// The next window or prompt goes to the centre of the main viewport.
void centre_next_window();
// A table row of `buttons` action buttons centred between two stretching columns, tab-coloured,
// without cell padding, with column 1 current. Only when it returns true, end it with
// end_action_bar.
bool begin_action_bar(int buttons);
void end_action_bar();
// The height the separator and the action bar under a window's pages take: the child region
// above them leaves it free, so the window itself has nothing to scroll.
float action_bar_reserve(float interface_scale);
bool begin_window(const char* title, ImFont* font, bool* open, ImGuiWindowFlags flags);
bool begin_modal(const char* title, const UiContext& ctx);
void end_modal();
void push_modal_style();
void pop_modal_style();
void push_modal_item_spacing();
void pop_modal_item_spacing();
// Whether a title is begun without the title font ('#' as its first or second character).
bool title_skips_font(const char* title);

// Text.
void text(std::string_view s);
inline void text(const char* s, std::size_t length) { text(std::string_view(s, length)); }
void text_centered(std::string_view s);
void text_right_aligned(std::string_view s);
void text_aligned(std::string_view s, TextAlign align);
void text_right_aligned_int(std::string_view format, int value);
void bullet_text(std::string_view s);
void hint_text(bool indent, std::string_view s);
void section_header(ImFont* font, const char* label);
// This ImGui has no separator-text style: the vertical padding newer versions give it (3 px),
// at the interface scale.
inline float separator_text_padding_y(float interface_scale) { return 3.0f * interface_scale; }
void centered_wrapped_text(const UiContext& ctx, std::string_view s);
// The text of a setup task's message, whether it holds its characters or a view.
std::string_view message_text(const StatusMessage& message);
// A clickable text in the theme's link colour; true when clicked.
bool text_link(const char* label);

// Markers and tooltips.
void begin_icon_button(const UiContext& ctx);
void end_icon_button();
bool item_tooltip(std::initializer_list<std::string_view> lines);
void icon_tooltip(const UiContext& ctx, const char* glyph, std::initializer_list<std::string_view> lines);
void help_marker(const UiContext& ctx, std::initializer_list<std::string_view> lines);
void warning_marker(const UiContext& ctx, std::string_view line);
void push_flat_button_style();
void pop_flat_button_style();

// Layout.
// A three-column table whose middle column (width pixels) holds the controls; middle_row starts
// a row and moves into that column.
bool begin_middle_table(const char* id, float width);
void middle_row();
bool begin_centered_column(const UiContext& ctx, float width, const char* table_id);
void end_centered_column();

struct CenterRegion {
  ImVec2 size;
  ImVec2 origin;

  CenterRegion();
  CenterRegion(ImVec2 size, ImVec2 origin) : size(size), origin(origin) {}
  // Places the next item centred across the region at local height y; pushes an ID scope.
  void begin_item(float y, float width) const;
  static void end_item();
};

void begin_measure(ImVec2& saved_cursor);
ImVec2 end_measure();
void pad_to_row_center(float row_height);
ImVec2 frame_content_position(const UiContext& ctx, ImVec2 offset);
void move_cursor_up(const ImGuiStyle& style);
void pull_cursor_up(const ImGuiStyle& style);
void push_item_width(float interface_scale, float factor);
bool selectable_label(const std::string& label, bool selected, ImGuiSelectableFlags flags, int id,
                      ImVec2 size);
bool begin_combo_label(const char* label, const std::string& preview, ImGuiComboFlags flags);
bool font_button(const char* label, ImFont* font, ImVec2 size);
bool begin_tab_bar();
bool tab_item(ImFont* font, const char* label, ImGuiTabItemFlags flags);

// An InputText character filter from a per-character rule that returns the character to store,
// or 0 to drop it.
template <char (*Rule)(char)>
int char_filter(ImGuiInputTextCallbackData* data) {
  if (data->EventChar > 0x7F) return 1;
  const char c = Rule(static_cast<char>(data->EventChar));
  if (c == '\0') return 1;
  data->EventChar = static_cast<ImWchar>(c);
  return 0;
}

// Values.
bool percent_slider(const char* label, float* value, float min, float max, float step);
// The value a percent slider stores for a shown percentage: rounded half away from zero to a
// multiple of step.
float percent_to_step(float shown_percent, float step);
int byte_unit_index(std::uint64_t bytes);
const char* byte_unit_name(int index);
void to_byte_size(ByteSize* out, std::uint64_t bytes);
float approach_exponential(float current, float target, float elapsed);
void spinner(const char* label, float radius, float thickness, ImU32 colour);

} // namespace tvl::ui
