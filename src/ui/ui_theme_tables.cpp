// The two colour themes of the interface, one per game.
// ImGui 1.86 has no selected-tab overlines; its unfocused tab colours take the dimmed ones,
// its navigation highlight the navigation cursor, and text links use text_link_colour. Without
// the overline the selected tab is told apart by being the brightest: opaque, above the hovered
// colour, which a tab with the keyboard's focus also takes.
#include "ui/ui_fonts.hpp"

namespace tvl::ui {

namespace {

// Holds the two themes as rows of an ImGui colour slot and its RGBA value, and copies one of them
// into a style. Each public function passes its table to apply_theme, which writes the slots and
// two opacity settings, then sets text_link_colour, a global that text_link in the widgets reads
// because the style has no slot for it. Both tables list the same slots, so switching from one
// theme to the other leaves no colour of the former behind. Sizes, padding and rounding are not
// touched here.
struct ThemeColour {
  ImGuiCol index;
  ImVec4 value;
};

// Some widgets borrow from these slots, so a change can reach further than the slot's name
// suggests. Button is almost invisible at alpha 0.05, while begin_action_bar and push_modal_style
// put Tab (0.2) and TabHovered (0.8) in its place for their buttons; modals also take WindowBg's
// dark grey instead of PopupBg's black.
const ThemeColour cgm_theme[] = {
    {ImGuiCol_Text, {1.0f, 1.0f, 1.0f, 1.0f}},
    {ImGuiCol_TextDisabled, {0.659f, 0.659f, 0.659f, 1.0f}},
    {ImGuiCol_WindowBg, {0.123f, 0.123f, 0.123f, 0.99f}},
    {ImGuiCol_ChildBg, {1.0f, 1.0f, 1.0f, 0.0f}},
    {ImGuiCol_PopupBg, {0.0f, 0.0f, 0.0f, 0.94f}},
    {ImGuiCol_Border, {0.561f, 0.542f, 0.232f, 0.39f}},
    {ImGuiCol_BorderShadow, {0.0f, 0.0f, 0.0f, 0.1f}},
    {ImGuiCol_FrameBg, {0.0f, 0.0f, 0.0f, 0.94f}},
    {ImGuiCol_FrameBgHovered, {0.883f, 0.409f, 0.0f, 0.4f}},
    {ImGuiCol_FrameBgActive, {1.0f, 0.828f, 0.0f, 0.67f}},
    {ImGuiCol_TitleBg, {0.169f, 0.0f, 0.203f, 1.0f}},
    {ImGuiCol_TitleBgActive, {0.278f, 0.0f, 0.335f, 1.0f}},
    {ImGuiCol_TitleBgCollapsed, {0.0f, 0.0f, 0.0f, 0.51f}},
    {ImGuiCol_MenuBarBg, {0.169f, 0.0f, 0.206f, 0.407f}},
    {ImGuiCol_ScrollbarBg, {0.169f, 0.169f, 0.169f, 0.53f}},
    {ImGuiCol_ScrollbarGrab, {0.587f, 0.587f, 0.587f, 1.0f}},
    {ImGuiCol_ScrollbarGrabHovered, {0.667f, 0.667f, 0.667f, 1.0f}},
    {ImGuiCol_ScrollbarGrabActive, {0.736f, 0.736f, 0.736f, 1.0f}},
    {ImGuiCol_CheckMark, {1.0f, 0.828f, 0.0f, 1.0f}},
    {ImGuiCol_SliderGrab, {1.0f, 0.828f, 0.0f, 0.35f}},
    {ImGuiCol_SliderGrabActive, {1.0f, 0.636f, 0.0f, 0.35f}},
    {ImGuiCol_Button, {1.0f, 0.828f, 0.0f, 0.05f}},
    {ImGuiCol_ButtonHovered, {0.883f, 0.409f, 0.0f, 1.0f}},
    {ImGuiCol_ButtonActive, {1.0f, 0.636f, 0.0f, 1.0f}},
    {ImGuiCol_Header, {1.0f, 0.828f, 0.0f, 0.4f}},
    {ImGuiCol_HeaderHovered, {0.883f, 0.409f, 0.0f, 0.8f}},
    {ImGuiCol_HeaderActive, {1.0f, 0.636f, 0.0f, 1.0f}},
    {ImGuiCol_Separator, {0.799f, 0.799f, 0.799f, 0.1f}},
    {ImGuiCol_SeparatorHovered, {1.0f, 0.828f, 0.0f, 1.0f}},
    {ImGuiCol_SeparatorActive, {1.0f, 0.828f, 0.0f, 1.0f}},
    {ImGuiCol_ResizeGrip, {0.551f, 0.551f, 0.551f, 0.5f}},
    {ImGuiCol_ResizeGripHovered, {1.0f, 0.828f, 0.0f, 1.0f}},
    {ImGuiCol_ResizeGripActive, {1.0f, 0.636f, 0.0f, 0.95f}},
    {ImGuiCol_TabHovered, {0.883f, 0.409f, 0.0f, 0.8f}},
    {ImGuiCol_Tab, {1.0f, 0.828f, 0.0f, 0.2f}},
    {ImGuiCol_TabActive, {1.0f, 0.636f, 0.0f, 1.0f}},
    {ImGuiCol_TabUnfocused, {0.299f, 0.351f, 0.422f, 0.97f}},
    {ImGuiCol_TabUnfocusedActive, {0.409f, 0.542f, 0.674f, 1.0f}},
    {ImGuiCol_PlotLines, {0.799f, 0.799f, 0.799f, 1.0f}},
    {ImGuiCol_PlotLinesHovered, {1.0f, 0.681f, 0.621f, 1.0f}},
    {ImGuiCol_PlotHistogram, {0.953f, 0.85f, 0.0f, 1.0f}},
    {ImGuiCol_PlotHistogramHovered, {1.0f, 0.793f, 0.0f, 1.0f}},
    {ImGuiCol_TableHeaderBg, {1.0f, 0.828f, 0.0f, 0.4f}},
    {ImGuiCol_TableBorderStrong, {0.561f, 0.542f, 0.232f, 0.81f}},
    {ImGuiCol_TableBorderLight, {0.561f, 0.542f, 0.232f, 0.39f}},
    {ImGuiCol_TableRowBg, {1.0f, 1.0f, 1.0f, 0.0f}},
    {ImGuiCol_TableRowBgAlt, {0.0f, 0.0f, 0.0f, 0.06f}},
    {ImGuiCol_TextSelectedBg, {0.542f, 0.787f, 0.991f, 0.35f}},
    {ImGuiCol_DragDropTarget, {1.0f, 1.0f, 0.0f, 0.9f}},
    {ImGuiCol_NavHighlight, {1.0f, 0.636f, 0.0f, 1.0f}},
    {ImGuiCol_NavWindowingHighlight, {0.0f, 0.0f, 0.0f, 0.7f}},
    {ImGuiCol_NavWindowingDimBg, {0.0f, 0.0f, 0.0f, 0.65f}},
    {ImGuiCol_ModalWindowDimBg, {0.0f, 0.0f, 0.0f, 0.65f}},
};

// Keep the set of rows equal to cgm_theme's: a slot listed in one table alone would hold its old
// value after a switch. Each row names its slot, so the order of rows is free. An alpha of zero,
// as in ChildBg, TableRowBg and here also ScrollbarBg, makes the fill vanish and lets what lies
// behind show through.
const ThemeColour neov_theme[] = {
    {ImGuiCol_Text, {1.0f, 1.0f, 1.0f, 1.0f}},
    {ImGuiCol_TextDisabled, {0.66f, 0.66f, 0.66f, 1.0f}},
    {ImGuiCol_WindowBg, {0.078f, 0.11f, 0.302f, 0.988f}},
    {ImGuiCol_ChildBg, {1.0f, 1.0f, 1.0f, 0.0f}},
    {ImGuiCol_PopupBg, {0.0f, 0.0f, 0.0f, 0.94f}},
    {ImGuiCol_Border, {0.56f, 0.389f, 0.23f, 0.39f}},
    {ImGuiCol_BorderShadow, {0.0f, 0.0f, 0.0f, 0.1f}},
    {ImGuiCol_FrameBg, {0.0f, 0.0f, 0.0f, 0.94f}},
    {ImGuiCol_FrameBgHovered, {1.0f, 0.678f, 0.0f, 0.178f}},
    {ImGuiCol_FrameBgActive, {1.0f, 0.678f, 0.0f, 0.321f}},
    {ImGuiCol_TitleBg, {0.477f, 0.329f, 0.0f, 1.0f}},
    {ImGuiCol_TitleBgActive, {0.73f, 0.54f, 0.0f, 1.0f}},
    {ImGuiCol_TitleBgCollapsed, {0.0f, 0.0f, 0.0f, 0.51f}},
    {ImGuiCol_MenuBarBg, {0.08f, 0.11f, 0.3f, 0.41f}},
    {ImGuiCol_ScrollbarBg, {1.0f, 1.0f, 1.0f, 0.0f}},
    {ImGuiCol_ScrollbarGrab, {0.59f, 0.59f, 0.59f, 1.0f}},
    {ImGuiCol_ScrollbarGrabHovered, {0.78f, 0.78f, 0.78f, 1.0f}},
    {ImGuiCol_ScrollbarGrabActive, {0.74f, 0.74f, 0.74f, 1.0f}},
    {ImGuiCol_CheckMark, {1.0f, 0.687f, 0.132f, 1.0f}},
    {ImGuiCol_SliderGrab, {1.0f, 0.639f, 0.0f, 0.49f}},
    {ImGuiCol_SliderGrabActive, {1.0f, 0.64f, 0.0f, 0.815f}},
    {ImGuiCol_Button, {1.0f, 0.83f, 0.0f, 0.05f}},
    {ImGuiCol_ButtonHovered, {1.0f, 0.678f, 0.0f, 0.714f}},
    {ImGuiCol_ButtonActive, {1.0f, 0.64f, 0.0f, 1.0f}},
    {ImGuiCol_Header, {1.0f, 0.678f, 0.0f, 0.278f}},
    {ImGuiCol_HeaderHovered, {1.0f, 0.678f, 0.0f, 0.8f}},
    {ImGuiCol_HeaderActive, {1.0f, 0.64f, 0.0f, 1.0f}},
    {ImGuiCol_Separator, {0.8f, 0.8f, 0.8f, 0.1f}},
    {ImGuiCol_SeparatorHovered, {1.0f, 0.83f, 0.0f, 1.0f}},
    {ImGuiCol_SeparatorActive, {1.0f, 0.83f, 0.0f, 1.0f}},
    {ImGuiCol_ResizeGrip, {0.55f, 0.55f, 0.55f, 0.5f}},
    {ImGuiCol_ResizeGripHovered, {1.0f, 0.83f, 0.0f, 1.0f}},
    {ImGuiCol_ResizeGripActive, {1.0f, 0.64f, 0.0f, 0.95f}},
    {ImGuiCol_TabHovered, {1.0f, 0.68f, 0.0f, 0.8f}},
    {ImGuiCol_Tab, {1.0f, 0.678f, 0.0f, 0.278f}},
    {ImGuiCol_TabActive, {1.0f, 0.64f, 0.0f, 1.0f}},
    {ImGuiCol_TabUnfocused, {0.3f, 0.35f, 0.42f, 0.97f}},
    {ImGuiCol_TabUnfocusedActive, {0.41f, 0.54f, 0.67f, 1.0f}},
    {ImGuiCol_PlotLines, {0.8f, 0.8f, 0.8f, 1.0f}},
    {ImGuiCol_PlotLinesHovered, {1.0f, 0.68f, 0.62f, 1.0f}},
    {ImGuiCol_PlotHistogram, {1.0f, 0.686f, 0.133f, 0.826f}},
    {ImGuiCol_PlotHistogramHovered, {1.0f, 0.686f, 0.133f, 1.0f}},
    {ImGuiCol_TableHeaderBg, {1.0f, 0.678f, 0.0f, 0.278f}},
    {ImGuiCol_TableBorderStrong, {0.561f, 0.388f, 0.231f, 0.812f}},
    {ImGuiCol_TableBorderLight, {0.561f, 0.388f, 0.231f, 0.388f}},
    {ImGuiCol_TableRowBg, {1.0f, 1.0f, 1.0f, 0.0f}},
    {ImGuiCol_TableRowBgAlt, {0.0f, 0.0f, 0.0f, 0.06f}},
    {ImGuiCol_TextSelectedBg, {0.54f, 0.79f, 0.99f, 0.35f}},
    {ImGuiCol_DragDropTarget, {1.0f, 1.0f, 0.0f, 0.9f}},
    {ImGuiCol_NavHighlight, {1.0f, 0.64f, 0.0f, 1.0f}},
    {ImGuiCol_NavWindowingHighlight, {0.0f, 0.0f, 0.0f, 0.7f}},
    {ImGuiCol_NavWindowingDimBg, {0.0f, 0.0f, 0.0f, 0.65f}},
    {ImGuiCol_ModalWindowDimBg, {0.0f, 0.0f, 0.0f, 0.65f}},
};

// Taking the table by reference to an array keeps its length N in the type, so either table can be
// passed without a count. As a plain pointer it would lose that length and the range loop would
// not compile.
template <std::size_t N>
void apply_theme(ImGuiStyle& style, const ThemeColour (&theme)[N]) {
  // ImGui multiplies this into the alpha of the style colours it draws, so 1.0 leaves the table's
  // values as written.
  style.Alpha = 1.0f;
  // Multiplied in on top of Alpha for widgets inside BeginDisabled: a colour with alpha 0.8 is
  // then drawn at 0.8 * 0.35 = 0.28.
  style.DisabledAlpha = 0.35f;
  // The index must be below ImGuiCol_COUNT, the size of Colors. Slots without a row keep what the
  // style held before, and a repeated slot would take its last row.
  for (const ThemeColour& c : theme) style.Colors[c.index] = c.value;
}

} // namespace

// The colours go to the style that is passed in, but the link colour goes to the global: even if
// the style is a scratch copy, links change at once.
void apply_cgm_theme(ImGuiStyle& style) {
  apply_theme(style, cgm_theme);
  // The same yellow as CheckMark and SeparatorHovered in cgm_theme; nothing ties them together, so
  // a change to one has to be repeated here by hand.
  text_link_colour = ImVec4(1.0f, 0.828f, 0.0f, 1.0f);
}

// Overwrites each slot the other theme sets, so no reset is needed between the two calls.
void apply_neov_theme(ImGuiStyle& style) {
  apply_theme(style, neov_theme);
  // The orange of TabHovered in neov_theme, but opaque where that slot has alpha 0.8.
  text_link_colour = ImVec4(1.0f, 0.68f, 0.0f, 1.0f);
}

} // namespace tvl::ui
