// Widgets that format their text with fmt first: plain and bulleted text, flat buttons and
// tooltips with a locale's digit grouping.
#pragma once

#include "ui/ui_widgets.hpp"

#include <fmt/format.h>

#include <locale>
#include <string>

namespace tvl::ui {

// The user's locale for digit grouping and dates; the classic one when the environment names a
// locale the system does not have.
std::locale user_locale();

template <typename... Args>
void text_format(fmt::format_string<Args...> format, Args&&... args) {
  text(fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void bullet_text_format(fmt::format_string<Args...> format, Args&&... args) {
  bullet_text(fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
bool button_format(const std::locale& locale, fmt::format_string<Args...> format, Args&&... args) {
  const std::string label = fmt::format(locale, format, std::forward<Args>(args)...);
  push_flat_button_style();
  const bool clicked = ImGui::Button(label.c_str(), ImVec2(0.0f, 0.0f));
  pop_flat_button_style();
  return clicked;
}

template <typename... Args>
void tooltip_format(const std::locale& locale, fmt::format_string<Args...> format, Args&&... args) {
  if (!ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  text(fmt::format(locale, format, std::forward<Args>(args)...));
  ImGui::EndTooltip();
}

} // namespace tvl::ui
