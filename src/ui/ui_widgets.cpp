// Dear ImGui building blocks shared by the shell windows, the settings pages and the setup
// wizard: titled windows and prompts, text placement, markers, centring, sliders, tabs, units.
#include "ui/ui_widgets.hpp"
#include "ui/ui_text_format.hpp"

#include "ui/ui_fonts.hpp"
#include "ui/ui_window.hpp"
#include "setup/status_message.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <numbers>
#include <stdexcept>

namespace tvl {

// Wraps raw Dear ImGui calls into the pieces the interface is built from: a dimming backdrop,
// windows, modals, centring tables, text, markers, tabs and sliders. The widgets work on ImGui's
// current context and so belong inside a frame. Helpers that leave styles, fonts or IDs pushed
// have a partner that pops exactly as many, and a begin function that returns false has already
// cleaned up, so its end partner is called only after true. Colours come from the style the theme
// filled, sizes partly from UiMetrics and the interface scale.
bool UiWindow::draw_backdrop(ImVec2 size, ImVec2 centre) {
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.0f, 0.0f, 0.0f, 0.8f));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  ImGui::PushID(-static_cast<int>(kind));
  // NoInputs lets the mouse pass through to whatever lies behind. Position and size were set
  // beforehand because Begin consumes them.
  const bool shown = ImGui::Begin("##Overlay", nullptr,
                                  ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs);
  // Begin has already taken the background, rounding and border from the style, so they can go
  // now.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  // ImGui wants End after Begin even when Begin returned false.
  ImGui::End();
  ImGui::PopID();
  return shown;
}

} // namespace tvl

namespace tvl::ui {

std::locale user_locale() {
  try {
    // The constructor throws runtime_error for a locale the system does not know; catching it here
    // means callers get a usable locale without handling errors. Nothing is cached, so each call
    // builds one anew.
    return std::locale("");
  } catch (const std::runtime_error&) {
    return std::locale::classic();
  }
}

// True when there is no visible title worth a font: a null title, one starting with '#', or one
// with '#' as its second character. "##Overlay" and "A##x" skip the font, "Settings##x" does not.
// The test for an empty string keeps title[1] from being read past the terminator.
bool title_skips_font(const char* title) {
  return title == nullptr || title[0] == '#' || (title[0] != '\0' && title[1] == '#');
}

namespace {

// Draws only the title bar of the window begun by `begin` in `font`. This ImGui's PushFont and
// PopFont also push and pop the current window's texture, which is a different window before
// and after Begin; switching the current font alone leaves every texture stack balanced.
template <class BeginFn>
bool with_title_font(const char* title, ImFont* font, BeginFn begin) {
  if (title_skips_font(title) || font == nullptr) return begin();
  ImFont* previous = ImGui::GetFont();
  ImGui::SetCurrentFont(font);
  const bool shown = begin();
  // Put back before the caller draws the contents, so the title font reaches only what begin
  // itself laid out.
  ImGui::SetCurrentFont(previous);
  return shown;
}

} // namespace

// Unlike plain ImGui::Begin, a false result must not be followed by End: it has been called here
// already. After true the caller ends the window.
bool begin_window(const char* title, ImFont* font, bool* open, ImGuiWindowFlags flags) {
  const bool shown = with_title_font(title, font, [&] { return ImGui::Begin(title, open, flags); });
  if (!shown) ImGui::End();
  return shown;
}

// Takes effect on the next Begin. The viewport's own position is added because it need not be at
// zero: at (100, 50) with size 1280 x 720 the centre is (740, 410).
void centre_next_window() {
  const ImGuiViewport* v = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(v->Pos.x + v->Size.x * 0.5f, v->Pos.y + v->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
}

// Centres the buttons between two stretching columns: three buttons give five columns, with the
// buttons in columns 1 to 3. On true the cursor is in column 1 and the caller moves on from there;
// on false nothing was pushed.
bool begin_action_bar(int buttons) {
  if (!ImGui::BeginTable("Actions", buttons + 2, 0)) return false;
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 1.0f);
  for (int i = 0; i < buttons; ++i)
    ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, UiMetrics::action_button_size.x);
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 1.0f);
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_Tab]);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, style.Colors[ImGuiCol_TabHovered]);
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(1);
  return true;
}

// Undoes the one style variable and two colours of begin_action_bar, so it is called only when
// that returned true.
void end_action_bar() {
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  ImGui::EndTable();
}

// Height to leave free below scrolling content. With item spacing 4, frame height 20 and buttons
// 32 high, the row is 32 + 4 = 36 and the result 8 + 36 = 44 plus the separator padding.
float action_bar_reserve(float interface_scale) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // The action buttons are taller than a frame: room for them, not just a frame's height.
  const float row = std::max(ImGui::GetFrameHeight(), UiMetrics::action_button_size.y) + style.ItemSpacing.y;
  return 2.0f * style.ItemSpacing.y + separator_text_padding_y(interface_scale) + row;
}

// Has to run before the popup begins, because the background and window padding are read at that
// moment. The colours are copied from the current theme on each call.
void push_modal_style() {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushStyleColor(ImGuiCol_PopupBg, style.Colors[ImGuiCol_WindowBg]);
  ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_Tab]);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, style.Colors[ImGuiCol_TabHovered]);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16.0f, 16.0f));
}

void pop_modal_style() {
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar();
}

void push_modal_item_spacing() { ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 12.0f)); }

void pop_modal_item_spacing() { ImGui::PopStyleVar(); }

// On true both the modal style and the item spacing stay pushed until end_modal. The title also
// serves as the popup's ID, so it must match the one given to OpenPopup.
bool begin_modal(const char* title, const UiContext& ctx) {
  push_modal_style();
  const bool open = with_title_font(title, ctx.fonts.semibold, [&] {
    return ImGui::BeginPopupModal(title, nullptr,
                                  ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings);
  });
  // BeginPopupModal needs no EndPopup after false, but the style pushed for it still has to come
  // off.
  if (!open) {
    pop_modal_style();
    return false;
  }
  push_modal_item_spacing();
  return true;
}

void end_modal() {
  pop_modal_item_spacing();
  pop_modal_style();
  ImGui::EndPopup();
}

// The explicit end means the view need not be null-terminated, and '%' or "##" in the text is
// shown as it stands.
void text(std::string_view s) { ImGui::TextUnformatted(s.data(), s.data() + s.size()); }

namespace {

// The false keeps "##" and what follows in the measure, matching text, which draws them too.
float text_width(std::string_view s) { return ImGui::CalcTextSize(s.data(), s.data() + s.size(), false).x; }

} // namespace

// With 400 pixels available and a text 100 wide the cursor moves right by 200 - 50 = 150. A text
// wider than the region starts left of the cursor and overhangs both sides evenly.
void text_centered(std::string_view s) {
  ImVec2 pos = ImGui::GetCursorScreenPos();
  pos.x += 0.5f * ImGui::GetContentRegionAvail().x - 0.5f * text_width(s);
  ImGui::SetCursorScreenPos(pos);
  text(s);
}

// Leaves one item spacing free at the right edge: 400 available, text 100 and spacing 8 move the
// cursor by 292.
void text_right_aligned(std::string_view s) {
  ImVec2 pos = ImGui::GetCursorScreenPos();
  pos.x += ImGui::GetContentRegionAvail().x - text_width(s) - ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetCursorScreenPos(pos);
  text(s);
}

void text_aligned(std::string_view s, TextAlign align) {
  if (align == TextAlign::Right)
    text_right_aligned(s);
  else
    text_centered(s);
}

// The format is known only at run time, so fmt checks it then and throws format_error on a bad
// one; "{} ms" with 16 gives "16 ms".
void text_right_aligned_int(std::string_view format, int value) {
  text_right_aligned(fmt::format(fmt::runtime(format), value));
}

void bullet_text(std::string_view s) {
  ImGui::Bullet();
  ImGui::SameLine();
  text(s);
}

void hint_text(bool indent, std::string_view s) {
  if (indent) ImGui::Indent();
  ImGui::PushStyleColor(ImGuiCol_Text, hint_colour);
  // Zero means wrapping at the right edge of the content region rather than at a fixed position.
  ImGui::PushTextWrapPos(0.0f);
  text(s);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  if (indent) ImGui::Unindent();
}

void section_header(ImFont* font, const char* label) {
  // A label followed by a rule to the right edge.
  if (font != nullptr) ImGui::PushFont(font);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  // Popped before the rule is placed, so the frame height below is that of the caller's font.
  if (font != nullptr) ImGui::PopFont();
  ImGui::SameLine();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float y = p.y + ImGui::GetFrameHeight() * 0.5f;
  // The content region's maximum is relative to the window while the draw list wants screen
  // coordinates, hence the added window position.
  const float x1 = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, y), ImVec2(x1, y), ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::NewLine();
}

void centered_wrapped_text(const UiContext& ctx, std::string_view s) {
  if (!begin_centered_column(ctx, 620.0f, "CarModHeader")) return;
  ImGui::PushTextWrapPos(0.0f);
  text(s);
  ImGui::PopTextWrapPos();
  end_centered_column();
}

std::string_view message_text(const StatusMessage& message) { return message.message_text(); }

// Returns true on the frame the left button goes down over the text, not on its release. The
// underline and hand cursor use the rectangle of the text just drawn, so no other item may come
// between.
bool text_link(const char* label) {
  ImGui::PushStyleColor(ImGuiCol_Text, text_link_colour);
  ImGui::TextUnformatted(label);
  ImGui::PopStyleColor();
  const bool hovered = ImGui::IsItemHovered();
  if (hovered) {
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y), b, ImGui::GetColorU32(text_link_colour));
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  return ImGui::IsItemClicked();
}

void begin_icon_button(const UiContext& ctx) {
  // Derives the ID from the item just before, so markers with the same glyph stay distinct; call
  // this directly after the widget the marker belongs to.
  ImGui::PushID(static_cast<int>(ImGui::GetItemID() ^ 0x55555555u));
  ImGui::SameLine();
  // The fallback pushes the current font again, so that end_icon_button can pop without asking
  // which case applied.
  ImGui::PushFont(ctx.fonts.icons != nullptr ? ctx.fonts.icons : ImGui::GetFont());
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, UiMetrics::inline_button_padding);
  ImGui::PushStyleColor(ImGuiCol_Button, 0u);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, 0u);
  ImGui::PushID(0);
}

void end_icon_button() {
  ImGui::PopID();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
  ImGui::PopFont();
  ImGui::PopID();
}

void push_flat_button_style() {
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, UiMetrics::inline_button_padding);
  ImGui::PushStyleColor(ImGuiCol_Button, 0u);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, 0u);
}

void pop_flat_button_style() {
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);
}

// Applies to the last item submitted. That item needs an ID, as a button has, because the timer
// follows ImGui's hovered ID; plain text sets none.
bool item_tooltip(std::initializer_list<std::string_view> lines) {
  // The usual tooltip delay: half a second of steady hovering.
  if (!ImGui::IsItemHovered() || GImGui->HoveredIdTimer < 0.5f) return false;
  ImGui::BeginTooltip();
  for (std::string_view line : lines) text(line);
  ImGui::EndTooltip();
  return true;
}

// The button's click is ignored; it is there to be hovered. The tooltip comes after
// end_icon_button so that its lines have neither the icon font nor the halved alpha.
void icon_tooltip(const UiContext& ctx, const char* glyph, std::initializer_list<std::string_view> lines) {
  begin_icon_button(ctx);
  ImGui::Button(glyph, ImVec2(0.0f, 0.0f));
  end_icon_button();
  item_tooltip(lines);
}

void help_marker(const UiContext& ctx, std::initializer_list<std::string_view> lines) {
  icon_tooltip(ctx, help_glyph, lines);
}

void warning_marker(const UiContext& ctx, std::string_view line) {
  ImGui::PushStyleColor(ImGuiCol_Text, hint_colour);
  icon_tooltip(ctx, warning_glyph, {line});
  ImGui::PopStyleColor();
}

// The width is used as given, unlike in begin_centered_column, which scales it. No row is open yet
// on return: middle_row starts each one.
bool begin_middle_table(const char* id, float width) {
  if (!ImGui::BeginTable(id, 3)) return false;
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 1.0f);
  // A slider with a long label and its help marker runs past the fixed width; the side columns
  // stay empty, so the row may draw (and be hovered) into the right one instead of being cut off.
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoClip, width);
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 1.0f);
  return true;
}

// A new row stands before its first column, so the second TableNextColumn lands in the middle one.
void middle_row() {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TableNextColumn();
}

// The width is in unscaled units: 620 at scale 1.5 gives 930 pixels. The cursor is already in the
// middle column on true.
bool begin_centered_column(const UiContext& ctx, float width, const char* table_id) {
  if (!ImGui::BeginTable(table_id, 3, 0, ImVec2(0.0f, 0.0f))) return false;
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 1.0f);
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, width * ctx.interface_scale);
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch, 1.0f);
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::TableNextColumn();
  return true;
}

void end_centered_column() { ImGui::EndTable(); }

CenterRegion::CenterRegion() : size(ImGui::GetWindowSize()), origin(0.0f, 0.0f) {}

// In an 800 wide region an item of width 200 starts at x = 300. The pushed ID 1 differs from the 0
// of begin_measure, so a widget submitted once to measure and once to draw does not clash with
// itself.
void CenterRegion::begin_item(float y, float width) const {
  ImGui::SetCursorPos(ImVec2(origin.x + (size.x - width) * 0.5f, origin.y + y));
  ImGui::PushID(1);
}

void CenterRegion::end_item() { ImGui::PopID(); }

// Submits the item far off-screen to learn its size. The offset is negative because a large
// positive one would stretch the window's content area, and the flags keep keyboard navigation off
// the hidden copy. The caller gets the cursor back through saved_cursor; end_measure does not
// restore it.
void begin_measure(ImVec2& saved_cursor) {
  saved_cursor = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(-10000.0f, -10000.0f));
  ImGui::PushID(0);
  ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop | ImGuiItemFlags_NoNav | ImGuiItemFlags_NoNavDefaultFocus,
                      true);
}

// Reports the last item only, so several widgets must be wrapped in a group to be measured
// together.
ImVec2 end_measure() {
  ImGui::PopItemFlag();
  ImGui::PopID();
  return ImGui::GetItemRectSize();
}

// For a row of 60, font 16, and cell padding and item spacing of 4 each, the filler is 30 - 8 - 2
// - 2 = 18 high.
void pad_to_row_center(float row_height) {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::Dummy(ImVec2(0.0f, 0.5f * row_height - 0.5f * ImGui::GetFontSize() - 0.5f * style.CellPadding.y -
                                0.5f * style.ItemSpacing.y));
}

// Only computes a position and leaves the cursor alone. The overlap call concerns the item
// submitted before this, letting widgets placed on top of it be hovered.
ImVec2 frame_content_position(const UiContext& ctx, ImVec2 offset) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::SetItemAllowOverlap();
  return ImVec2(p.x + style.FramePadding.x + style.FrameBorderSize + ctx.interface_scale * offset.x,
                p.y + style.FramePadding.y + style.FrameBorderSize + ctx.interface_scale * offset.y);
}

void move_cursor_up(const ImGuiStyle& style) {
  ImVec2 p = ImGui::GetCursorScreenPos();
  p.y -= style.ItemSpacing.y;
  ImGui::SetCursorScreenPos(p);
}

void pull_cursor_up(const ImGuiStyle& style) {
  ImVec2 p = ImGui::GetCursorScreenPos();
  p.y -= style.ItemSpacing.y * 0.2f;
  ImGui::SetCursorScreenPos(p);
}

void push_item_width(float interface_scale, float factor) {
  ImGui::PushItemWidth(200.0f * interface_scale * factor);
}

// A negative id means no extra ID scope, leaving the label to tell rows apart; zero is a real id.
bool selectable_label(const std::string& label, bool selected, ImGuiSelectableFlags flags, int id,
                      ImVec2 size) {
  if (id >= 0) ImGui::PushID(id);
  const bool clicked = ImGui::Selectable(label.c_str(), selected, flags, size);
  if (id >= 0) ImGui::PopID();
  return clicked;
}

bool begin_combo_label(const char* label, const std::string& preview, ImGuiComboFlags flags) {
  return ImGui::BeginCombo(label, preview.c_str(), flags);
}

bool font_button(const char* label, ImFont* font, ImVec2 size) {
  if (font != nullptr) ImGui::PushFont(font);
  const bool clicked = ImGui::Button(label, size);
  if (font != nullptr) ImGui::PopFont();
  return clicked;
}

// The bar's height depends on the frame padding, so it must match the padding tab_item uses for
// its tabs.
bool begin_tab_bar() {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, UiMetrics::tab_padding);
  const bool open = ImGui::BeginTabBar("Tabs", 0);
  ImGui::PopStyleVar();
  return open;
}

bool tab_item(ImFont* font, const char* label, ImGuiTabItemFlags flags) {
  if (font != nullptr) ImGui::PushFont(font);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, UiMetrics::tab_padding);
  const bool open = ImGui::BeginTabItem(label, nullptr, flags);
  // Popped before returning, so an open tab's contents get the normal spacing, padding and font.
  ImGui::PopStyleVar(2);
  if (font != nullptr) ImGui::PopFont();
  return open;
}

// Rounds to the nearest multiple of step, which must not be zero: 37.6 with step 0.05 gives q =
// 7.52, then 8.02, cut to 8, so 0.4. Copysign makes negatives round the same way. The constant
// lies just under 0.5 so that a q slightly below a half is not carried up by float rounding.
float percent_to_step(float shown_percent, float step) {
  const float q = shown_percent / 100.0f / step;
  return std::trunc(q + std::copysign(0.49999997f, q)) * step;
}

bool percent_slider(const char* label, float* value, float min, float max, float step) {
  float shown = *value * 100.0f;
  const bool changed =
      ImGui::SliderFloat(label, &shown, min * 100.0f, max * 100.0f, "%.1f%%", ImGuiSliderFlags_AlwaysClamp);
  // Rounded only on a change, so an untouched value keeps its precision. This follows the slider's
  // clamp, so min and max should be multiples of step.
  if (changed) *value = percent_to_step(shown, step);
  return changed;
}

// Counts how many powers of 1024 fit: 1023 gives 0, 1024 gives 1. The limit of 6 keeps the shift
// at 60 bits or less.
int byte_unit_index(std::uint64_t bytes) {
  int index = 0;
  while (index < 6 && bytes >= (std::uint64_t{1} << (10 * (index + 1)))) ++index;
  return index;
}

const char* byte_unit_name(int index) {
  static const char* const names[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  return index >= 0 && index <= 6 ? names[index] : "B";
}

// 1536 bytes become 1.5 and "KiB".
void to_byte_size(ByteSize* out, std::uint64_t bytes) {
  const int index = byte_unit_index(bytes);
  out->value = static_cast<double>(bytes) / std::pow(1024.0, index);
  out->unit = byte_unit_name(index);
}

// The remaining distance halves every 0.2 of elapsed time, whatever the frame rate: from 0 towards
// 1 it reaches 0.5 after 0.2 and 0.75 after 0.4.
float approach_exponential(float current, float target, float elapsed) {
  return (current - target) * std::exp2(elapsed / -0.2f) + target;
}

void spinner(const char* label, float radius, float thickness, ImU32 colour) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiID id = window->GetID(label);
  const ImVec2 pos = window->DC.CursorPos;
  const ImVec2 size(radius * 2.0f, (radius + style.FramePadding.y) * 2.0f);
  const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
  // Space is claimed before the visibility test, so a clipped spinner still moves the layout on.
  ImGui::ItemSize(bb, style.FramePadding.y);
  if (!ImGui::ItemAdd(bb, id)) return;

  const float t = static_cast<float>(ImGui::GetTime());
  constexpr int points = 30;
  // Swings between 0 and 25 while the arc's far end stays at 27 of 30 parts, so its span varies
  // from 324 down to 24 degrees and is never empty.
  const float start = std::trunc(std::abs(std::sin(t * 1.8f) * 25.0f));
  const float a_min = 2.0f * std::numbers::pi_v<float> * start / points;
  const float a_max = 2.0f * std::numbers::pi_v<float> * 27.0f / points;
  const ImVec2 centre(pos.x + radius, pos.y + radius + style.FramePadding.y);
  window->DrawList->PathClear();
  for (int i = 0; i < points; ++i) {
    // The last term turns the whole arc by 8 radians a second, on top of its growing and
    // shrinking.
    const float a = a_min + (static_cast<float>(i) / points) * (a_max - a_min) + t * 8.0f;
    window->DrawList->PathLineTo(ImVec2(centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius));
  }
  window->DrawList->PathStroke(colour, 0, thickness);
}

} // namespace tvl::ui
