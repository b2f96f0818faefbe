// The two games' settings windows: their pages as tabs in the settings-window frame.
#include "app/game_settings_windows.hpp"

namespace tvl::cgm {

GameSettingsWindow::GameSettingsWindow(UiContext* ctx, Config* config, AssetStore* assets, AudioSystem* audio)
    : tvl::GameSettingsWindow(ctx, CgmGameSettings, config),
      gameplay(ctx, config, assets),
      music_player(ctx, config, audio),
      page_list{&gameplay, &music_player} {
  for (SettingsPage* page : page_list) page->load();
}

} // namespace tvl::cgm

namespace tvl::neov {

GameSettingsWindow::GameSettingsWindow(UiContext* ctx, Config* config, AssetStore* assets, AudioSystem* audio)
    : tvl::GameSettingsWindow(ctx, NeovGameSettings, config),
      gameplay(ctx, config, assets),
      cheats(ctx, config),
      music_player(ctx, config, audio),
      page_list{&gameplay, &cheats, &music_player} {
  for (SettingsPage* page : page_list) page->load();
}

} // namespace tvl::neov
