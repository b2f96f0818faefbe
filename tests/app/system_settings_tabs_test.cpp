// The program's settings window in the shell, its tabs clicked one after another with the mouse
// as a player clicks them: each click shows the page of the tab clicked. The pointer moves as a
// warp moves it, without the raw input events of a hand on a mouse.
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "support/game_runner.hpp"
#include "support/ui_items.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

// After the test framework: X11 defines None, a name the framework's own types use.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tvl::test {
namespace {

// Moves the pointer over the window through the X server itself, as a remote desktop or a test
// driver does: SDL hears of it only through the window's motion event.
bool warp_pointer(SDL_Window* window, int x, int y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
  static void* const xlib = SDL_LoadObject("libX11.so.6");
  if (xlib == nullptr) return false;
  using Warp = int (*)(Display*, ::Window, ::Window, int, int, unsigned, unsigned, int, int);
  using Flush = int (*)(Display*);
  const auto warp = reinterpret_cast<Warp>(SDL_LoadFunction(xlib, "XWarpPointer"));
  const auto flush = reinterpret_cast<Flush>(SDL_LoadFunction(xlib, "XFlush"));
  if (warp == nullptr || flush == nullptr) return false;
  warp(info.info.x11.display, None, info.info.x11.window, 0, 0, 0, 0, x, y);
  flush(info.info.x11.display);
  return true;
}

// Moves the pointer and clicks there at once, through the X server's test extension, as xdotool's
// "mousemove x y click 1" does: the move and the press reach the program in the same frame.
bool jump_and_click(SDL_Window* window, int x, int y) {
  if (!warp_pointer(window, x, y)) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return false;
  static void* const xtst = SDL_LoadObject("libXtst.so.6");
  static void* const xlib = SDL_LoadObject("libX11.so.6");
  if (xtst == nullptr || xlib == nullptr) return false;
  using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
  using Sync = int (*)(Display*, int);
  const auto button = reinterpret_cast<FakeButton>(SDL_LoadFunction(xtst, "XTestFakeButtonEvent"));
  const auto sync = reinterpret_cast<Sync>(SDL_LoadFunction(xlib, "XSync"));
  if (button == nullptr || sync == nullptr) return false;
  button(info.info.x11.display, 1, True, 0);
  button(info.info.x11.display, 1, False, 0);
  // The round trip leaves the move and both button events waiting on the window's connection,
  // so the next frame takes them together, as a frame of a running program does.
  sync(info.info.x11.display, False);
  return true;
}

// The pointer belongs to the whole display: tests that move it take it in turn, whichever test
// programs run beside them on the same display.
class DisplayPointerTurn {
public:
  DisplayPointerTurn() {
    const char* display = std::getenv("DISPLAY");
    const std::string name = std::string("/tmp/tarnvale-pointer-") + (display != nullptr ? display : "none");
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~DisplayPointerTurn() {
    if (fd_ >= 0) ::close(fd_);
  }
  DisplayPointerTurn(const DisplayPointerTurn&) = delete;
  DisplayPointerTurn& operator=(const DisplayPointerTurn&) = delete;

private:
  int fd_ = -1;
};

class SystemSettingsTabs : public ::testing::Test {
protected:
  void drawn_frames(int n) {
    for (int i = 0; i < n; ++i) runner_.draw_frame();
  }
  void post_button(Uint32 type, ImVec2 at) {
    SDL_Event event{};
    event.button.type = type;
    event.button.windowID = SDL_GetWindowID(runner_.app().window.sdl_window);
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = static_cast<Sint32>(at.x);
    event.button.y = static_cast<Sint32>(at.y);
    SDL_PushEvent(&event);
  }
  ImGuiTabBar* tab_bar() {
    return ImGui::GetCurrentContext()->TabBars.GetByKey(item_id(window_id("Tarnvale Settings"), "Tabs"));
  }
  // Moves the pointer to the middle of the tab, lets the interface see it there, and clicks.
  ImVec2 tab_middle(const char* label) {
    ImGuiTabBar* bar = tab_bar();
    EXPECT_NE(bar, nullptr);
    if (bar == nullptr) return {};
    const ImGuiTabItem* tab = ImGui::TabBarFindTabByID(bar, ImHashStr(label, 0, bar->ID));
    EXPECT_NE(tab, nullptr) << label;
    if (tab == nullptr) return {};
    return ImVec2(bar->BarRect.Min.x + tab->Offset - bar->ScrollingAnim + tab->Width * 0.5f,
                  (bar->BarRect.Min.y + bar->BarRect.Max.y) * 0.5f);
  }
  void click_tab(const char* label) {
    const ImVec2 at = tab_middle(label);
    ASSERT_TRUE(
        warp_pointer(runner_.app().window.sdl_window, static_cast<int>(at.x), static_cast<int>(at.y)));
    drawn_frames(3);
    post_button(SDL_MOUSEBUTTONDOWN, at);
    post_button(SDL_MOUSEBUTTONUP, at);
    drawn_frames(2);
  }

  DisplayPointerTurn pointer_turn_;
  GameRunner runner_{{.game = 1, .width = 1280, .height = 720, .start_in_shell = true}};
};

TEST_F(SystemSettingsTabs, EveryClickedTabShowsItsPage) {
  runner_.app().ui->open_window(SystemSettings);
  drawn_frames(3);
  ASSERT_NE(tab_bar(), nullptr);
  for (const char* label : {"Display", "Audio", "Input", "About", "General", "Audio"}) {
    SCOPED_TRACE(label);
    click_tab(label);
    EXPECT_EQ(tab_bar()->VisibleTabId, ImHashStr(label, 0, tab_bar()->ID));
  }
  runner_.draw_frame("system-settings-audio-after-five-clicks");
}

// A click that comes with a jump of the pointer from one tab onto another (a touch screen, a
// tablet, a test driver) shows the page of the tab it landed on.
TEST_F(SystemSettingsTabs, AClickThatComesWithAPointerJumpShowsItsTab) {
  runner_.app().ui->open_window(SystemSettings);
  drawn_frames(3);
  ASSERT_NE(tab_bar(), nullptr);
  click_tab("Display");
  for (const char* label : {"Audio", "Input", "Display", "About"}) {
    SCOPED_TRACE(label);
    const ImVec2 at = tab_middle(label);
    ASSERT_TRUE(
        jump_and_click(runner_.app().window.sdl_window, static_cast<int>(at.x), static_cast<int>(at.y)));
    drawn_frames(4);
    EXPECT_EQ(tab_bar()->VisibleTabId, ImHashStr(label, 0, tab_bar()->ID));
  }
  runner_.draw_frame("system-settings-about-after-pointer-jumps");
}

} // namespace
} // namespace tvl::test
