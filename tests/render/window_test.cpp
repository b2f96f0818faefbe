// The window on a virtual X display: placement from the display record, metrics written back,
// full-screen switching, applied display settings, events and the Vulkan surface.
#include "render/window.hpp"
#include "core/config.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <SDL2/SDL_vulkan.h>
#include <vulkan/vulkan.hpp>

#include <fstream>
#include <memory>

namespace tvl {
namespace {

// Opens real SDL windows from a configuration's display record and checks that three views agree:
// the window's own fields, SDL's flags and the record. The record is input and output at once: a
// test fills it, builds a Window on the same Config, and later finds the window's sizes, positions
// and mode written back to it. Changes reach the window by toggling, by applying an edited record,
// or as events handed over directly or through SDL. SDL's video subsystem must be up before a
// window is made and stays up for the whole suite.
class WindowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  // GoogleTest makes a new fixture object for each test, so what one window writes into its record
  // cannot reach the next test.
  void SetUp() override { config_ = std::make_unique<Config>(dir_ / "tarnvale.toml", false); }

  DisplaySettings& record() { return config_->display; }

  // Marks both position and size as set, so the window takes them instead of choosing its own as
  // on a first start. Clearing changed comes with the setup, so a 1 seen later was put there by
  // the window.
  void configure_windowed(int x, int y, int w, int h) {
    auto& r = record();
    r.mode = WindowMode::windowed;
    r.position_x = x;
    r.position_y = y;
    r.position_set = 1;
    r.width = w;
    r.height = h;
    r.size_set = 1;
    r.changed = 0;
  }

  // The window's layout callback: keeps the pixel width it last reported.
  WindowLayoutCallback record_layout() {
    // The callback captures the fixture, which outlives the windows because they are locals of the
    // test bodies.
    return [this](const Window& window) { laid_out_width_ = window.pixel_size.w; };
  }

  // Declared before config_, so the directory is there before the Config is built on a path in it
  // and goes away after it.
  test::TempDir dir_{"tvl-window"};
  std::unique_ptr<Config> config_;
  std::int32_t laid_out_width_ = 0;
};

TEST_F(WindowTest, OpensWindowedAtTheConfiguredPlace) {
  configure_windowed(100, 50, 800, 600);
  Window window(config_.get(), "Tarnvale 0.7.0", record_layout());
  ASSERT_NE(window.sdl_window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window.sdl_window), "Tarnvale 0.7.0");
  EXPECT_EQ(window.mode, WindowMode::windowed);
  EXPECT_EQ(window.created_fullscreen, 0);
  EXPECT_EQ(window.size, (WindowSize{800, 600}));
  EXPECT_EQ(window.pixel_size, (WindowSize{800, 600}));
  EXPECT_EQ(window.position, (WindowPoint{100, 50}));
  EXPECT_EQ(window.display_id, 1u);
  // SDL_WINDOW_FULLSCREEN is 0x1 and SDL_WINDOW_FULLSCREEN_DESKTOP is 0x1001, so testing the low
  // bit rules out both full-screen kinds at once.
  EXPECT_FALSE(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_FULLSCREEN);
  EXPECT_TRUE(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_RESIZABLE);
  EXPECT_EQ(record().width, 800);
  EXPECT_EQ(record().position_x, 100);
  EXPECT_EQ(record().changed, 0) << "metrics equal to the record change nothing";
  EXPECT_EQ(laid_out_width_, 800) << "the layout is reported once the window stands";
  EXPECT_FALSE(window.displays.empty());
  EXPECT_NE(window.vulkan_get_instance_proc_addr(), nullptr);
  // The global Vulkan dispatcher must be filled once the window stands; CreatesAVulkanSurface
  // makes its instance through it.
  EXPECT_NE(VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateInstance, nullptr);
}

// The record is left as a new Config has it, without configure_windowed, so the window has to
// choose the size itself and write it back, which is why size_set and changed both end at 1.
TEST_F(WindowTest, FirstStartIsBorderlessFullScreenOnThePrimaryDisplay) {
  Window window(config_.get(), "Tarnvale 0.7.0");
  const auto& i = window.display_info(window.display_id);
  EXPECT_EQ(window.mode, WindowMode::full_screen_borderless);
  EXPECT_EQ(window.created_fullscreen, 1);
  EXPECT_TRUE(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  EXPECT_EQ(window.size, (WindowSize{i.current_mode.w, i.current_mode.h}));
  EXPECT_EQ(record().size_set, 1);
  EXPECT_EQ(record().width, i.current_mode.w);
  EXPECT_EQ(record().changed, 1);

  // Leaving full screen in a window created full screen takes the display's default size.
  window.toggle_fullscreen();
  EXPECT_EQ(window.mode, WindowMode::windowed);
  EXPECT_EQ(record().mode, WindowMode::windowed);
  EXPECT_EQ(window.size, i.default_window_size);
  // The size above is compared with a value from the same window, so both sides could be absurd
  // together; the bound catches that.
  EXPECT_LT(window.size.w, 16384);
}

TEST_F(WindowTest, AltEnterTogglesBorderlessFullScreen) {
  configure_windowed(100, 50, 800, 600);
  Window window(config_.get(), "Tarnvale 0.7.0");
  // Creation may have left the flag set; clearing it makes the 1 below the toggle's doing.
  window.resized = 0;

  window.toggle_fullscreen();
  EXPECT_EQ(window.mode, WindowMode::full_screen_borderless);
  EXPECT_EQ(record().mode, WindowMode::full_screen_borderless);
  EXPECT_EQ(record().changed, 1);
  EXPECT_EQ(window.resized, 1);
  // The flag must be down again when the toggle returns, because moves and resizes are ignored
  // while it is set.
  EXPECT_EQ(window.changing, 0);
  const Uint32 full = SDL_GetWindowFlags(window.sdl_window);
  // Comparing the whole masked value, not just testing for non-zero, tells 0x1001 from the plain
  // 0x1 of exclusive full screen.
  EXPECT_EQ(full & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN_DESKTOP);

  window.toggle_fullscreen();
  EXPECT_EQ(window.mode, WindowMode::windowed);
  EXPECT_EQ(record().mode, WindowMode::windowed);
  EXPECT_FALSE(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_FULLSCREEN);
  EXPECT_TRUE(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_RESIZABLE);
  EXPECT_EQ(window.size, (WindowSize{800, 600})) << "a window created windowed keeps SDL's windowed size";
}

TEST_F(WindowTest, AltEnterFromExclusiveFullScreenGoesWindowed) {
  configure_windowed(0, 0, 1920, 1080);
  // Set after the helper, which has just written windowed into the same field.
  record().mode = WindowMode::full_screen;
  Window window(config_.get(), "Tarnvale 0.7.0");
  EXPECT_EQ(window.mode, WindowMode::full_screen);
  // The mask keeps both bits, so the result equals 0x1 when the desktop bit is clear: exclusive,
  // not borderless.
  EXPECT_EQ(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN);
  window.toggle_fullscreen();
  EXPECT_EQ(window.mode, WindowMode::windowed);
  EXPECT_FALSE(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_FULLSCREEN);
}

// Goes through four states in one window: a new windowed size, borderless, exclusive and windowed
// again. Each step starts from the mode the one before it left, so their order is part of what is
// tested. The record is edited in place first and takes effect with apply_display_config.
TEST_F(WindowTest, AppliesAChangedDisplayConfiguration) {
  configure_windowed(100, 50, 800, 600);
  Window window(config_.get(), "Tarnvale 0.7.0", record_layout());

  record().width = 640;
  record().height = 480;
  window.resized = 0;
  window.apply_display_config(window.display_id);
  EXPECT_EQ(window.size, (WindowSize{640, 480}));
  EXPECT_EQ(window.pixel_size, (WindowSize{640, 480}));
  EXPECT_EQ(window.resized, 1);
  EXPECT_EQ(laid_out_width_, 640);

  record().mode = WindowMode::full_screen_borderless;
  window.apply_display_config(window.display_id);
  EXPECT_EQ(window.mode, WindowMode::full_screen_borderless);
  EXPECT_EQ(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_FULLSCREEN_DESKTOP,
            SDL_WINDOW_FULLSCREEN_DESKTOP);

  // Exclusive full screen switches the display to a mode it has, so the size is copied from the
  // desktop mode instead of being made up.
  const auto& mode = window.display_info(window.display_id).desktop_mode;
  record().mode = WindowMode::full_screen;
  record().width = mode.w;
  record().height = mode.h;
  window.apply_display_config(window.display_id);
  EXPECT_EQ(window.mode, WindowMode::full_screen);
  EXPECT_EQ(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_FULLSCREEN_DESKTOP, SDL_WINDOW_FULLSCREEN);

  record().mode = WindowMode::windowed;
  record().width = 700;
  record().height = 500;
  window.apply_display_config(window.display_id);
  EXPECT_EQ(window.mode, WindowMode::windowed);
  EXPECT_FALSE(SDL_GetWindowFlags(window.sdl_window) & SDL_WINDOW_FULLSCREEN);
  EXPECT_EQ(window.changing, 0);
}

TEST_F(WindowTest, EventsUpdateTheRecordOutsideOwnChanges) {
  configure_windowed(100, 50, 800, 600);
  Window window(config_.get(), "Tarnvale 0.7.0", record_layout());
  window.resized = 0;

  // The two numbers mean what the event says: a position here, a size for the resize events. The
  // call bypasses SDL, so the real window does not move.
  window.handle_window_event(WindowEvent::moved, 300, 200);
  EXPECT_EQ(record().position_x, 300);
  EXPECT_EQ(record().changed, 1);

  // Raised by hand to stand for a mode switch in progress. The 10, 10 of both events must be
  // dropped, leaving x at 300 and the size at 800x600.
  window.changing = 1;
  window.handle_window_event(WindowEvent::moved, 10, 10);
  window.handle_window_event(WindowEvent::resized, 10, 10);
  EXPECT_EQ(record().position_x, 300);
  EXPECT_EQ(window.size, (WindowSize{800, 600}));
  window.changing = 0;

  // A size change in screen units alone marks the window resized but reports no new layout.
  window.handle_window_event(WindowEvent::resized, 1024, 768);
  EXPECT_EQ(window.resized, 1);
  EXPECT_EQ(record().width, 1024);
  EXPECT_EQ(laid_out_width_, 800);
  window.handle_window_event(WindowEvent::pixel_size_changed, 1024, 768);
  EXPECT_EQ(laid_out_width_, 1024);

  // Both focus events set this flag, so it is cleared before each of them; otherwise the second
  // check would pass on the first event's value.
  window.focus_changed = 0;
  window.handle_window_event(WindowEvent::focus_lost, 0, 0);
  EXPECT_EQ(window.focused, 0);
  EXPECT_EQ(window.focus_changed, 1);
  window.focus_changed = 0;
  window.handle_window_event(WindowEvent::focus_gained, 0, 0);
  EXPECT_EQ(window.focused, 1);
  EXPECT_EQ(window.focus_changed, 1);

  window.handle_window_event(WindowEvent::display_changed, 1, 0);
  EXPECT_EQ(window.display_id, 1u);

  // A real resize arrives through SDL's event watch.
  SDL_SetWindowSize(window.sdl_window, 900, 700);
  // SDL runs event watches while it adds events to its queue, so pumping is enough and the test
  // does not poll.
  SDL_PumpEvents();
  EXPECT_EQ(window.size, (WindowSize{900, 700}));
  EXPECT_EQ(record().width, 900);
  EXPECT_EQ(laid_out_width_, 900);
}

// Whether there is anything to draw on follows the window system's events, also while the window
// changes its own mode.
TEST_F(WindowTest, MinimisedFromTheMinimiseEventUntilTheWindowIsBack) {
  configure_windowed(100, 50, 800, 600);
  Window window(config_.get(), "Tarnvale 0.7.0", record_layout());
  // Goes through SDL's queue rather than handle_window_event, so the path from the event watch to
  // the window is tested too. The event is zeroed first and carries this window's id, as a real
  // one would.
  const auto send = [&](std::uint8_t what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    event.window.windowID = SDL_GetWindowID(window.sdl_window);
    // The event watch sees an event as it is queued.
    SDL_PushEvent(&event);
  };
  EXPECT_EQ(window.minimised, 0);
  // With this flag up a move or resize is ignored, but minimising and restoring must still get
  // through.
  window.changing = 1;
  send(SDL_WINDOWEVENT_MINIMIZED);
  EXPECT_EQ(window.minimised, 1);
  send(SDL_WINDOWEVENT_RESTORED);
  EXPECT_EQ(window.minimised, 0);
  window.changing = 0;
  send(SDL_WINDOWEVENT_MINIMIZED);
  // No restored event comes in between, so the maximised event has to clear the state by itself.
  send(SDL_WINDOWEVENT_MAXIMIZED);
  EXPECT_EQ(window.minimised, 0) << "restored to its maximised size";
  // Nothing has polled the pushed events, and SDL's queue outlives this window, so they are
  // removed before another test runs.
  SDL_FlushEvent(SDL_WINDOWEVENT);
}

TEST_F(WindowTest, CreatesAVulkanSurface) {
  configure_windowed(100, 50, 320, 240);
  Window window(config_.get(), "Tarnvale 0.7.0");
  unsigned count = 0;
  // Called twice: with a null list SDL reports how many names there are, then count is the
  // capacity of the list it fills.
  ASSERT_TRUE(SDL_Vulkan_GetInstanceExtensions(window.sdl_window, &count, nullptr));
  std::vector<const char*> names(count);
  ASSERT_TRUE(SDL_Vulkan_GetInstanceExtensions(window.sdl_window, &count, names.data()));
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.enabledExtensionCount = count;
  info.ppEnabledExtensionNames = names.data();
  VkInstance instance = VK_NULL_HANDLE;
  ASSERT_EQ(VULKAN_HPP_DEFAULT_DISPATCHER.vkCreateInstance(&info, nullptr, &instance), VK_SUCCESS);
  // Destroying a surface belongs to an extension, so its function is looked up through the
  // instance; both lookups need the instance to exist already.
  auto destroy_instance = reinterpret_cast<PFN_vkDestroyInstance>(
      window.vulkan_get_instance_proc_addr()(instance, "vkDestroyInstance"));
  auto destroy_surface = reinterpret_cast<PFN_vkDestroySurfaceKHR>(
      window.vulkan_get_instance_proc_addr()(instance, "vkDestroySurfaceKHR"));
  VkSurfaceKHR surface = window.create_vulkan_surface(instance);
  EXPECT_NE(surface, VK_NULL_HANDLE);
  // Vulkan requires an instance's surfaces to be destroyed before the instance itself. Both go
  // before the window, which is released at the end of the test.
  destroy_surface(instance, surface, nullptr);
  destroy_instance(instance, nullptr);
}

} // namespace
} // namespace tvl
