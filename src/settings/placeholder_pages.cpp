// The "Multiplayer", "Mods" and "About" pages: two placeholders for features to come and the
// program's emblem, version, links and documents.
#include "settings/placeholder_pages.hpp"

#include "core/version.hpp"
#include "game/game_clock.hpp"
#include "settings/masked_text.hpp"
#include "ui/ui_widgets.hpp"

#include <SDL2/SDL_misc.h>

#include <cmath>
#include <numbers>
#include <string>

namespace tvl {

// Draws the sign-up and about pages in immediate mode, with each link address held in a
// function-local static that is built on first use and shared by every caller. The visible rows go
// through centred_item, which runs the same callback twice, first to measure and then to place, so
// a callback has to lay out the same items both times. Clicks act within the frame: addresses go
// to SDL, and requests for document windows are queued on the context's actions.
MaskedText<44>& signup_address() {
  static MaskedText<44> text{""};
  return text;
}

MaskedText<31>& homepage_address() {
  static MaskedText<31> text{""};
  return text;
}

MaskedText<28>& chat_address() {
  static MaskedText<28> text{""};
  return text;
}

namespace {

void open_url(std::string_view address) {
  // The sign-up button passes its address here unchecked, while link_line has already turned an
  // empty one away.
  if (address.empty()) return;
  // A string_view need not end in a terminator, which SDL_OpenURL requires, so the address is
  // copied first.
  const std::string url(address);
  SDL_OpenURL(url.c_str());
}

// Draws an item centred across the window: measured off-screen first, then placed.
template <class Item>
void centred_item(const ui::CenterRegion& region, Item&& item) {
  ImVec2 saved;
  ui::begin_measure(saved);
  item();
  const ImVec2 size = ui::end_measure();
  region.begin_item(saved.y - region.origin.y, size.x);
  item();
  ui::CenterRegion::end_item();
}

// "Label:" and the address as a link on the same line; no link while the address is empty.
template <std::size_t N>
void link_line(const char* label, MaskedText<N>& address) {
  ImGui::BeginGroup();
  ImGui::TextUnformatted(label);
  address.with_text([](std::string_view text) {
    // Returning before SameLine leaves the label alone in the group, with no same-line placement
    // pending.
    if (text.empty()) return;
    ImGui::SameLine();
    const std::string shown(text);
    if (ui::text_link(shown.c_str())) open_url(text);
  });
  ImGui::EndGroup();
}

} // namespace

void MultiplayerSettingsPage::draw() {
  const ui::CenterRegion region;
  centred_item(region, [&] {
    if (ImGui::Button("Sign up for the Beta")) {
      signup_opened = true;
      signup_address().with_text(open_url);
    }
  });
}

float AboutSettingsPage::about_pulse(double real_time_ms) {
  // The quarter-turn offset starts the cycle at its darkest: 0 ms gives sin(-pi/2) = -1 and a glow
  // of 0, 5000 ms gives 0.5, 10000 ms gives 1, and 20000 ms is back at 0.
  const double t = real_time_ms / 20000.0 * 2.0 * std::numbers::pi - std::numbers::pi / 2.0;
  return static_cast<float>((std::sin(t) + 1.0) * 0.5);
}

void AboutSettingsPage::draw() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ui::CenterRegion region;
  ImGui::Dummy(ImVec2(0.0f, ImGui::GetFontSize() + style.ItemSpacing.y));

  // Read once outside the callback, so the measuring and the drawing pass use the same glow.
  const float glow = about_pulse(game::real_time_ms.load());
  centred_item(region, [&] {
    const ImVec2 top_left = ImGui::GetCursorPos();
    ImGui::Image(ctx->emblem.texture, ui::emblem_size, ctx->emblem.uv0, ctx->emblem.uv1);
    const ImVec2 after = ImGui::GetCursorPos();
    // Moving back to the saved corner lays the glow exactly over the emblem; its tint is white, so
    // only the opacity varies.
    ImGui::SetCursorPos(top_left);
    ImGui::Image(ctx->emblem_glow.texture, ui::emblem_size, ctx->emblem_glow.uv0, ctx->emblem_glow.uv1,
                 ImVec4(1.0f, 1.0f, 1.0f, glow));
    ImGui::SetCursorPos(after);
  });

  ImGui::Dummy(ImVec2(0.0f, style.ItemSpacing.y));
  centred_item(region, [] { ImGui::TextUnformatted(version_text); });
  ImGui::Dummy(ImVec2(0.0f, style.ItemSpacing.y));
  centred_item(region, [] { link_line("Homepage:", homepage_address()); });
  ImGui::Dummy(ImVec2(0.0f, style.ItemSpacing.y));
  centred_item(region, [] { link_line("Visit the community chat at:", chat_address()); });
  ImGui::Dummy(ImVec2(0.0f, 2.0f * style.ItemSpacing.y));
  centred_item(region, [&] {
    if (ImGui::Button("Read Me")) ctx->actions->push(UiAction::open_window(ReadMe));
  });
  ImGui::Dummy(ImVec2(0.0f, style.ItemSpacing.y));
  centred_item(region, [&] {
    if (ImGui::Button("License and Attribution"))
      ctx->actions->push(UiAction::open_window(LicenseAndAttribution));
  });
}

} // namespace tvl
