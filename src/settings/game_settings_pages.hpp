// The pages of the two games' settings windows: gameplay, music player and cheats.
#pragma once

#include "settings/gameplay_pages.hpp"
#include "settings/music_player_pages.hpp"
#include "settings/settings_page.hpp"

namespace tvl::neov {

class CheatsPage final : public SettingsPage {
public:
  CheatsPage(UiContext* ctx, Config* config) : SettingsPage(ctx, config, "Cheats", -1) {}
  void draw() override {}
};

} // namespace tvl::neov
