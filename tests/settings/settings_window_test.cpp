// The settings windows without a GPU: the page protocol (dirty, apply, revert, close
// protection), the action bar and its prompts pressed as a user would, the General, Audio and
// Display pages' rules, and pictures of each window kept for a person to look at.
#include "core/app_globals.hpp"
#include "core/config.hpp"
#include "app/game_settings_windows.hpp"
#include "app/system_settings_window.hpp"
#include "app/ui_layer.hpp"
#include "game/race_state.hpp"
#include "game/live_settings.hpp"
#include "settings/masked_text.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_items.hpp"
#include "support/ui_snapshot.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace tvl {
namespace {

// Whether a window or prompt of that name was drawn in the last frame.
bool popup_shown(const char* name) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w != nullptr && w->Active;
}

// The help markers ("?" icons) in the last frame: how many, and how many were cut by their clip
// rect. A marker is found by its quad's texture coordinates, those of the icon glyph.
struct MarkerCount {
  int drawn = 0;
  int cut = 0;
};
MarkerCount help_markers_in_last_frame() {
  MarkerCount count;
  const ImFontGlyph* glyph = nullptr;
  for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
    if ((glyph = font->FindGlyphNoFallback(0xE915)) != nullptr) break;
  if (glyph == nullptr) return count;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList* list = data->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback != nullptr) continue;
      // A glyph's quad starts with its top-left corner, then its top-right one.
      const auto vertex = [&](unsigned i) -> const ImDrawVert& {
        return list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset];
      };
      for (unsigned i = 0; i + 1 < cmd.ElemCount; ++i) {
        const ImDrawVert& a = vertex(i);
        if (a.uv.x != glyph->U0 || a.uv.y != glyph->V0 || vertex(i + 1).uv.x != glyph->U1 ||
            vertex(i + 1).uv.y != glyph->V0)
          continue;
        ++count.drawn;
        const ImVec2 b = {a.pos.x + glyph->X1 - glyph->X0, a.pos.y + glyph->Y1 - glyph->Y0};
        if (a.pos.x < cmd.ClipRect.x || a.pos.y < cmd.ClipRect.y || b.x > cmd.ClipRect.z ||
            b.y > cmd.ClipRect.w)
          ++count.cut;
      }
    }
  }
  return count;
}

std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SettingsWindowTest : public ::testing::Test {
protected:
  SettingsWindowTest()
      : config(dir / "tarnvale.toml", true),
        layer(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &config, nullptr, nullptr,
              nullptr, nullptr) {
    frame(); // takes the interface scale
  }
  ~SettingsWindowTest() override { active_game = 0; }

  void frame() {
    layer.begin_frame();
    layer.process_actions(running, requested);
    layer.render(nullptr);
    layer.end_frame();
  }
  SystemSettingsWindow& open_system_settings() {
    layer.open_window(SystemSettings);
    frame();
    frame();
    return static_cast<SystemSettingsWindow&>(*layer.slot(SystemSettings).window);
  }
  // Presses a button of the action bar of the window titled `title`, then draws two frames.
  void press_action(const char* title, const char* label) {
    const ImGuiID table = test::item_id(test::window_id(title), "Actions");
    test::press_item(test::item_id(table, label));
    frame();
    frame();
  }
  void press_in_prompt(const char* prompt, const char* label) {
    test::press_item(test::item_id(test::window_id(prompt), label));
    frame();
    frame();
  }
  void snapshot(const char* name) {
    const test::UiSnapshot shot = test::snapshot_draw_data(ImGui::GetDrawData());
    ASSERT_GT(shot.width, 0);
    test::write_snapshot_png(shot, test::ui_artifact_path("settings", name));
  }

  test::TempDir dir;
  Config config;
  UiLayer layer;
  bool running = true;
  std::uint8_t requested = 0;
};

TEST_F(SettingsWindowTest, PagesComeInTabOrderAndStartLoadedAndClean) {
  SystemSettingsWindow& w = open_system_settings();
  EXPECT_EQ(w.title, "Tarnvale Settings");
  const char* names[] = {"General", "Input", "Display", "Audio", "Multiplayer", "Mods", "About"};
  ASSERT_EQ(w.pages().size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_STREQ(w.pages()[i]->name, names[i]);
  EXPECT_TRUE(w.multiplayer.disabled);
  EXPECT_TRUE(w.mods.disabled);
  EXPECT_FALSE(w.general.disabled);
  EXPECT_FALSE(w.has_unapplied_changes());
  snapshot("system_settings_general.png");

  layer.open_window(CgmGameSettings);
  layer.open_window(NeovGameSettings);
  frame();
  frame();
  auto& cgm = static_cast<SettingsWindow&>(*layer.slot(CgmGameSettings).window);
  auto& neov = static_cast<SettingsWindow&>(*layer.slot(NeovGameSettings).window);
  EXPECT_EQ(cgm.title, "Cragmoor Settings");
  EXPECT_EQ(neov.title, "Neovista Settings");
  ASSERT_EQ(neov.pages().size(), 3u);
  EXPECT_STREQ(neov.pages()[1]->name, "Cheats");
  EXPECT_EQ(GameSettingsWindow::make_title(42), "Unknown Settings");
}

TEST_F(SettingsWindowTest, ApplyCommitsDirtyPagesAndSavesTheFile) {
  SystemSettingsWindow& w = open_system_settings();
  store_edit(w.general.working, w.general.working.metric, std::uint8_t{1});
  w.general.update_dirty();
  EXPECT_TRUE(w.general.is_dirty());
  EXPECT_EQ(config.general.metric, 0);
  frame();
  snapshot("system_settings_dirty.png");

  press_action("Tarnvale Settings", "Apply");
  EXPECT_FALSE(w.has_unapplied_changes());
  EXPECT_EQ(config.general.metric, 1);
  EXPECT_EQ(config.general.changed, 1);
  EXPECT_EQ(game::metric_units.load(), 1);
  EXPECT_NE(read_text_file(dir / "tarnvale.toml").find("metric = true"), std::string::npos);
}

TEST_F(SettingsWindowTest, ApplyOverAFileThatNoLongerParsesKeepsBothAndAFailedSaveIsShown) {
  SystemSettingsWindow& w = open_system_settings();
  const std::string garbage = "[display\nmode = ";
  std::ofstream(dir / "tarnvale.toml") << garbage;
  store_edit(w.general.working, w.general.working.metric, std::uint8_t{1});
  w.general.update_dirty();
  press_action("Tarnvale Settings", "Apply");
  EXPECT_EQ(read_text_file(dir / "tarnvale.bad.toml"), garbage);
  EXPECT_NE(read_text_file(dir / "tarnvale.toml").find("metric = true"), std::string::npos);
  EXPECT_FALSE(popup_shown("Settings Not Saved"));

  // Not even kept aside can it be (every name a copy may take is in the way): the settings stay
  // in use and the window says why.
  std::ofstream(dir / "tarnvale.toml") << garbage;
  std::filesystem::remove(dir / "tarnvale.bad.toml");
  std::vector<std::filesystem::path> in_the_way;
  for (std::filesystem::path taken; !(taken = free_bad_config_path(dir.path())).empty();) {
    std::filesystem::create_directories(taken / "in_the_way");
    in_the_way.push_back(taken);
  }
  store_edit(w.general.working, w.general.working.metric, std::uint8_t{0});
  w.general.update_dirty();
  press_action("Tarnvale Settings", "Apply");
  EXPECT_EQ(config.general.metric, 0);
  EXPECT_TRUE(popup_shown("Settings Not Saved"));
  EXPECT_NE(w.save_error.find("no longer parses"), std::string::npos) << w.save_error;
  EXPECT_EQ(read_text_file(dir / "tarnvale.toml"), garbage);
  press_in_prompt("Settings Not Saved", "Close");
  EXPECT_FALSE(popup_shown("Settings Not Saved"));
  for (const std::filesystem::path& taken : in_the_way) std::filesystem::remove_all(taken);
}

TEST_F(SettingsWindowTest, CloseWithoutEditsClosesAtOnce) {
  open_system_settings();
  press_action("Tarnvale Settings", "Close");
  EXPECT_FALSE(layer.slot(SystemSettings).open);
  EXPECT_EQ(layer.slot(SystemSettings).window, nullptr);
}

TEST_F(SettingsWindowTest, DirtyWindowAsksBeforeClosing) {
  SystemSettingsWindow& w = open_system_settings();
  store_edit(w.audio_page.working, w.audio_page.working.reverb, std::uint8_t{0});
  w.audio_page.update_dirty();

  // A close from outside is refused and opens the prompt once.
  layer.ui_context().actions->push(UiAction::request_close_window(SystemSettings));
  frame();
  EXPECT_TRUE(layer.slot(SystemSettings).open);
  EXPECT_TRUE(w.close_prompt_pending);
  frame();
  EXPECT_FALSE(w.close_prompt_pending);
  EXPECT_TRUE(popup_shown("Close Without Applying"));
  frame(); // a new prompt is sized in its first frame and shown from the second
  snapshot("close_without_applying.png");

  // Cancel keeps the window and its edits.
  press_in_prompt("Close Without Applying", "Cancel");
  EXPECT_FALSE(popup_shown("Close Without Applying"));
  EXPECT_TRUE(layer.slot(SystemSettings).open);
  EXPECT_TRUE(w.has_unapplied_changes());

  // Close asks again; Discard reverts and closes.
  press_action("Tarnvale Settings", "Close");
  EXPECT_TRUE(layer.slot(SystemSettings).open);
  press_in_prompt("Close Without Applying", "Discard");
  EXPECT_FALSE(layer.slot(SystemSettings).open);
  EXPECT_EQ(config.audio.reverb, 1);
}

TEST_F(SettingsWindowTest, ApplyFromThePromptSavesAndCloses) {
  SystemSettingsWindow& w = open_system_settings();
  store_edit(w.audio_page.working, w.audio_page.working.game_volume, 0.5f);
  w.audio_page.update_dirty();
  press_action("Tarnvale Settings", "Close");
  press_in_prompt("Close Without Applying", "Apply");
  EXPECT_FALSE(layer.slot(SystemSettings).open);
  EXPECT_FLOAT_EQ(config.audio.game_volume, 0.5f);
  EXPECT_NE(read_text_file(dir / "tarnvale.toml").find("game_volume = 0.5"), std::string::npos);
}

TEST_F(SettingsWindowTest, RevertPromptRestoresTheWorkingCopy) {
  SystemSettingsWindow& w = open_system_settings();
  store_edit(w.general.working, w.general.working.language, Language::german);
  w.general.update_dirty();
  press_action("Tarnvale Settings", "Revert");
  EXPECT_TRUE(popup_shown("Revert"));
  press_in_prompt("Revert", "Revert");
  EXPECT_EQ(w.general.working.language, Language::english);
  EXPECT_FALSE(w.has_unapplied_changes());
  EXPECT_TRUE(layer.slot(SystemSettings).open);
}

TEST_F(SettingsWindowTest, GeneralPageComparesWithTheConfigurationNotTheFirstEdit) {
  SystemSettingsWindow& w = open_system_settings();
  GeneralSettingsPage& page = w.general;
  store_edit(page.working, page.working.language, Language::english); // already set
  page.update_dirty();
  EXPECT_EQ(page.working.changed, 0);
  EXPECT_FALSE(page.is_dirty());
  store_edit(page.working, page.working.language, Language::italian);
  page.update_dirty();
  EXPECT_TRUE(page.is_dirty());
  store_edit(page.working, page.working.language, Language::english);
  page.update_dirty();
  EXPECT_FALSE(page.is_dirty());
}

TEST_F(SettingsWindowTest, AudioCommitOutsideAGameOnlyStores) {
  SystemSettingsWindow& w = open_system_settings();
  store_edit(w.audio_page.working, w.audio_page.working.attract_volume, 0.25f);
  w.audio_page.update_dirty();
  w.apply();
  EXPECT_FLOAT_EQ(config.audio.attract_volume, 0.25f);
  EXPECT_FALSE(w.audio_page.is_dirty());
}

TEST_F(SettingsWindowTest, TabsOfEveryPageDrawWithoutErrors) {
  // Each page drawn once as the selected tab (a wrong ImGui stack would abort here).
  SystemSettingsWindow& w = open_system_settings();
  const ImGuiID tab_bar = test::item_id(test::window_id("Tarnvale Settings"), "Tabs");
  for (const char* tab : {"Display", "Audio", "About"}) {
    ImGui::GetCurrentContext()->NavWindow = ImGui::FindWindowByName("Tarnvale Settings");
    ImGuiTabBar* bar = ImGui::GetCurrentContext()->TabBars.GetByKey(tab_bar);
    ASSERT_NE(bar, nullptr);
    bar->NextSelectedTabId = ImHashStr(tab, 0, tab_bar);
    frame();
    frame();
    snapshot((std::string("system_settings_") + tab + ".png").c_str());
    // "Background Volume" is long enough that its marker passes the page's column: drawn whole.
    const MarkerCount markers = help_markers_in_last_frame();
    EXPECT_EQ(markers.cut, 0) << tab;
    if (std::string_view(tab) == "Audio") EXPECT_EQ(markers.drawn, 2);
  }
  EXPECT_FALSE(w.has_unapplied_changes());
}

TEST_F(SettingsWindowTest, PauseMenuButtonsFollowTheRaceState) {
  const ImGuiID menu = test::item_id(test::window_id("##Menu"), 1);
  active_game = 1;
  game::game_mode = 0;
  layer.open_window(PauseMenu);
  frame();
  frame();
  snapshot("pause_menu.png");
  // Outside a race: "Game Settings" opens the running game's window, "Resume" closes the menu.
  test::press_item(test::item_id(menu, "Game Settings"));
  frame();
  EXPECT_TRUE(layer.slot(CgmGameSettings).open);
  layer.close_window(CgmGameSettings);
  frame();
  test::press_item(test::item_id(menu, "Resume"));
  frame();
  frame();
  EXPECT_FALSE(layer.slot(PauseMenu).open);

  // In a race: "Back" and "Quit Race" instead of "Resume" and "Quit Game".
  game::game_mode = 8;
  layer.open_window(PauseMenu);
  frame();
  frame();
  snapshot("pause_menu_racing.png");
  test::press_item(test::item_id(menu, "Quit Game")); // not drawn in a race: nothing happens
  frame();
  frame();
  EXPECT_TRUE(running);
  test::press_item(test::item_id(menu, "Quit Race"));
  frame();
  frame();
  EXPECT_FALSE(layer.slot(PauseMenu).open);
  EXPECT_EQ(game::game_mode, 9); // the older game's race ends

  game::game_mode = 0;
  layer.open_window(PauseMenu);
  frame();
  test::press_item(test::item_id(menu, "Quit Game"));
  frame();
  EXPECT_FALSE(running);
}

TEST(MaskedText, IsMaskedExceptWhileUsed) {
  MaskedText<16> text{"hello"};
  EXPECT_EQ(text.masked, 1);
  EXPECT_NE(std::string(text.chars.data(), 5), "hello");
  std::string seen;
  text.with_text([&](std::string_view s) {
    seen = s;
    EXPECT_EQ(text.masked, 0);
  });
  EXPECT_EQ(seen, "hello");
  EXPECT_EQ(text.masked, 1);
  EXPECT_NE(std::string(text.chars.data(), 5), "hello");
}

} // namespace
} // namespace tvl
