// The "Input" page: device bindings, axis curves and force feedback. Its contents come with the
// input mapping pages; until then the tab is there and edits nothing.
#pragma once

#include "settings/settings_page.hpp"

namespace tvl {

class InputManager;

class InputSettingsPage final : public SettingsPage {
public:
  InputSettingsPage(UiContext* ctx, Config* config, InputManager* input)
      : SettingsPage(ctx, config, "Input", -1), input(input) {}
  void draw() override {}

  InputManager* input;
};

} // namespace tvl
