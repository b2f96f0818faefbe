// The "Multiplayer", "Mods" and "About" pages: two placeholders for features to come and the
// program's emblem, version, links and documents.
#pragma once

#include "settings/settings_page.hpp"

namespace tvl {

class MultiplayerSettingsPage final : public SettingsPage {
public:
  MultiplayerSettingsPage(UiContext* ctx, Config* config) : SettingsPage(ctx, config, "Multiplayer", 0) {}
  void draw() override;

  bool signup_opened = false;
};

class ModsSettingsPage final : public SettingsPage {
public:
  ModsSettingsPage(UiContext* ctx, Config* config) : SettingsPage(ctx, config, "Mods", 1) {}
  void draw() override {}
};

class AboutSettingsPage final : public SettingsPage {
public:
  AboutSettingsPage(UiContext* ctx, Config* config) : SettingsPage(ctx, config, "About", -1) {}
  void draw() override;

  // The glow over the emblem fades in and out every 20 seconds.
  static float about_pulse(double real_time_ms);
};

} // namespace tvl
