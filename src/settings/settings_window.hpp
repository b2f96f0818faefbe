// The settings-window frame: tabbed pages with the Close / Revert / Apply bar and its prompts,
// and the per-game settings window base.
#pragma once

#include "settings/settings_page.hpp"

#include <span>
#include <string>

namespace tvl {

class Config;

class SettingsWindow : public UiWindow {
public:
  SettingsWindow(UiContext* ctx, std::uint8_t kind, Config* config, std::string title);
  ~SettingsWindow() override = default;

  bool can_close() override;
  // The pages in tab order.
  virtual std::span<SettingsPage* const> pages() const = 0;

  bool has_unapplied_changes() const;
  // Commits and applies every dirty page in tab order, then saves the configuration once; a
  // failed save is kept in save_error and shown.
  void apply();
  void revert();

  void draw_action_bar();
  void draw_close_prompt();
  void draw_revert_prompt();
  void draw_save_error();

  // Room under the pages for the action bar.
  float action_bar_reserve() const;
  // The window every settings window draws in: centred, at most 1200 x 1000 (scaled). A cleared
  // keep flag (the title bar's close button) becomes a close request at the end.
  bool begin_frame_window(bool* keep);
  void end_frame_window(bool keep);
  void draw_page_content(SettingsPage& page, float reserved);

  Config* config;
  std::string title;
  bool close_prompt_pending = false;
  // Why the last Apply could not save the settings; empty when it could.
  std::string save_error;
};

class GameSettingsWindow : public SettingsWindow {
public:
  GameSettingsWindow(UiContext* ctx, std::uint8_t kind, Config* config);

  static std::string make_title(std::uint8_t kind);
  void draw(bool* open) override;
  void draw_page_tab(SettingsPage& page, float reserved);
};

} // namespace tvl
