// The pause menu over a running game: the game's emblem and a column of buttons.
#pragma once

#include "ui/ui_window.hpp"

namespace tvl {

class PauseMenuWindow final : public UiWindow {
public:
  explicit PauseMenuWindow(UiContext* ctx);
  void draw(bool* open) override;

private:
  void pause_button(const char* label, UiAction action);

  // How much the menu shrinks to fit the window this frame (1: not at all).
  float fit = 1.0f;
};

} // namespace tvl
