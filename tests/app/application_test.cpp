// The application object on a real window and GPU (Xvfb, software Vulkan): member order,
// teardown after a failed member, game threads on entering and leaving games, the loop's end.
#include "core/app_globals.hpp"
#include "app/application.hpp"
#include "app/ui_layer.hpp"
#include "assets/asset_handle.hpp"
#include "assets/object_loader_registry.hpp"
#include "cgm/race_state.hpp"
#include "game/camera_control.hpp"
#include "game/game_clock.hpp"
#include "game/game_entry.hpp"
#include "game/lfsr32.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"
#include "game/world_quad_table.hpp"
#include "neov/race_state.hpp"
#include "neov/record_globals.hpp"
#include "render/view_state.hpp"
#include "render/vulkan_context.hpp"
#include "support/eventually.hpp"
#include "support/asset_rom_writer.hpp"
#include "support/cgm_audio_rom_writer.hpp"
#include "support/game_data.hpp"
#include "support/shared_display_focus.hpp"
#include "support/temp_dir.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

namespace tvl {
namespace {

const std::vector<std::string> member_order = {"task pool",
                                               "configuration",
                                               "asset store",
                                               "save-data folder",
                                               "window",
                                               "Vulkan context",
                                               "swapchain manager",
                                               "deletion queues",
                                               "render camera",
                                               "input",
                                               "audio",
                                               "sampler cache",
                                               "global descriptor allocator",
                                               "small descriptor allocators",
                                               "large descriptor allocators",
                                               "asset loader",
                                               "texture manager",
                                               "model manager",
                                               "world-quad batcher",
                                               "quad batcher",
                                               "movie-clip drawer",
                                               "clock thread",
                                               "simulation mutex",
                                               "simulation thread",
                                               "UI layer"};

class Recorder : public game::BuildStepObserver {
public:
  void building(std::string_view member) override {
    if (member == fail_at) throw std::runtime_error("injected failure in " + std::string(member));
    built.emplace_back(member);
  }
  void destroyed(std::string_view member) override { torn_down.emplace_back(member); }

  std::string fail_at;
  std::vector<std::string> built;
  std::vector<std::string> torn_down;
};

TEST(TaskPool, ThreadCountFollowsHardwareThreads) {
  const std::pair<unsigned, unsigned> cases[] = {{0, 2}, {1, 2}, {4, 2}, {5, 3}, {6, 4}, {8, 4}, {64, 4}};
  for (auto [hw, threads] : cases) EXPECT_EQ(game::task_pool_thread_count(hw), threads) << hw;
  EXPECT_GE(game::task_pool_thread_count(), 2u);
}

class ApplicationTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER |
                       SDL_INIT_EVENTS),
              0)
        << SDL_GetError();
    test::ignore_display_focus_changes();
  }
  static void TearDownTestSuite() { SDL_Quit(); }
  void SetUp() override { game::build_step_observer = &recorder; }
  void TearDown() override {
    game::build_step_observer = nullptr;
    active_game = 0;
  }
  // A small window: the software driver draws every pixel of every frame, and no test here
  // looks at them.
  std::unique_ptr<Config> make_config() {
    auto config = std::make_unique<Config>(config_path, true);
    config->display.mode = WindowMode::windowed;
    config->display.width = 640;
    config->display.height = 480;
    config->display.size_set = 1;
    return config;
  }
  // A configuration with the newer game's generated data set up, for a test that runs the game:
  // without its files the game goes back to the shell at once.
  std::unique_ptr<Config> make_config_with_newer_game() {
    test::write_game_data(dir / "data", test::GameDataGames::neov);
    auto config = make_config();
    config->set_asset_folder(dir / "data");
    config->neov_setup_complete = 1;
    config->neov_gameplay.variant = GameVariant::neovisse;
    return config;
  }

  test::TempDir dir;
  std::filesystem::path config_path = dir / "tarnvale.toml";
  Recorder recorder;
};

TEST_F(ApplicationTest, FailingMemberTearsDownExactlyWhatWasBuiltInReverse) {
  recorder.fail_at = "swapchain manager";
  auto config = make_config();
  std::filesystem::remove(config_path);
  try {
    Application app(std::move(config));
    FAIL() << "construction should have failed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "injected failure in swapchain manager");
  }
  EXPECT_EQ(config, nullptr); // ownership had moved into the application
  const std::vector<std::string> built = {"task pool",        "configuration", "asset store",
                                          "save-data folder", "window",        "Vulkan context"};
  EXPECT_EQ(recorder.built, built);
  EXPECT_EQ(recorder.torn_down, std::vector<std::string>(built.rbegin(), built.rend()));
  EXPECT_TRUE(std::filesystem::exists(config_path)); // the configuration saved on the way out
  EXPECT_EQ(AssetStore::instance(), nullptr);
}

TEST_F(ApplicationTest, FailureInTheLastMemberStillUnwindsEverything) {
  recorder.fail_at = "UI layer";
  EXPECT_THROW(Application app(make_config()), std::runtime_error);
  std::vector<std::string> expected(member_order.begin(), member_order.end() - 1);
  EXPECT_EQ(recorder.built, expected);
  EXPECT_EQ(recorder.torn_down, std::vector<std::string>(expected.rbegin(), expected.rend()));
}

TEST_F(ApplicationTest, BuildsInOrderAndTearsDownInReverse) {
  {
    Application app(make_config());
    EXPECT_EQ(recorder.built, member_order);
    EXPECT_TRUE(recorder.torn_down.empty());
    EXPECT_EQ(AssetStore::instance(), &app.asset_store);
    EXPECT_FALSE(app.clock_thread.is_running());
    EXPECT_FALSE(app.simulation_thread.is_running());
  }
  EXPECT_EQ(recorder.torn_down, std::vector<std::string>(member_order.rbegin(), member_order.rend()));
  EXPECT_EQ(AssetStore::instance(), nullptr);
}

TEST_F(ApplicationTest, EnteringAndLeavingGamesStartsAndStopsTheGameThreads) {
  Application app(make_config());
  app.enter_game(0);
  EXPECT_TRUE(app.clock_thread.is_running());
  EXPECT_FALSE(app.simulation_thread.is_running());
  EXPECT_TRUE(app.ui->slot(MainMenu).open);

  app.leave_game(0);
  EXPECT_FALSE(app.ui->slot(MainMenu).open);
  active_game = 2;
  app.enter_game(2);
  EXPECT_TRUE(app.simulation_thread.is_running());
  // The boot's fresh tree must not find the old tree's cached object sets.
  EXPECT_EQ(app.descriptor_reset_frames, 2);
  EXPECT_TRUE(app.audio.has_game_audio(2));
  app.leave_game(2);
  EXPECT_FALSE(app.simulation_thread.is_running());
  EXPECT_FALSE(app.audio.has_game_audio(2));
  EXPECT_TRUE(app.clock_thread.is_running()); // a switch never stops the clock
  active_game = 0;
}

// A thread that is not named carries the program's own name, so a profile cannot tell it from
// the main thread (or from the driver's unnamed threads): every thread the program starts names
// itself.
TEST_F(ApplicationTest, EveryThreadOfARunningGameHasANameOfItsOwn) {
  Application app(make_config());
  active_game = 2;
  app.enter_game(2);
  ASSERT_TRUE(app.simulation_thread.is_running());
  // Each thread names itself once it runs, which a loaded machine may not have reached yet.
  const auto thread_names = [] {
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      names.insert(name);
    }
    return names;
  };
  constexpr const char* expected_names[] = {"TvlSimulation",   "TvlGameClock",    "TvlNeovAudio",
                                            "SDLAudioOutNeov", "NeovSoundLoader", "TvlAssetUpload",
                                            "TvlAudioMover"};
  const auto all_named = [&](const std::multiset<std::string>& names) {
    return std::ranges::all_of(expected_names, [&](const char* name) { return names.count(name) == 1; }) &&
           names.count("TvlTask") == std::size_t{game::task_pool_thread_count()};
  };
  auto names = thread_names();
  for (int tries = 0; tries < 500 && !all_named(names); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    names = thread_names();
  }
  for (const char* expected : expected_names) EXPECT_EQ(names.count(expected), 1u) << expected;
  EXPECT_EQ(names.count("TvlTask"), std::size_t{game::task_pool_thread_count()})
      << "every task pool thread is named";
  app.leave_game(2);
  active_game = 0;
}

TEST_F(ApplicationTest, AGameWhoseSoundCannotStartRunsSilentAndSaysSo) {
  Application app(make_config());
  // Without a device no output stream can be made, which is how a failed start looks.
  app.audio.device.close();
  active_game = 2;
  app.enter_game(2);
  EXPECT_FALSE(app.audio.has_game_audio(2));
  EXPECT_TRUE(app.simulation_thread.is_running()) << "the game runs on without sound";
  EXPECT_NE(app.ui->message().find("The game runs without sound"), std::string::npos) << app.ui->message();
  EXPECT_NE(app.ui->message().find("creating an audio stream"), std::string::npos) << app.ui->message();
  app.leave_game(2);
  active_game = 0;
}

TEST_F(ApplicationTest, QuitEventEndsTheLoopAndAGameSwitchWaitsForTheNextFrame) {
  Application app(make_config());
  // A game chosen in the last frame is not entered: the switch happens at the start of the
  // next iteration, which never comes after the quit.
  app.ui->ui_context().actions->push(UiAction::select_game(2));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  app.run();
  EXPECT_EQ(active_game.load(), 0);
  EXPECT_FALSE(app.simulation_thread.is_running());
  EXPECT_FALSE(app.clock_thread.is_running());
}

// The shell builds its frame's projection from the view state, whose field of view starts at 0.
TEST_F(ApplicationTest, ShellFramesHaveAFiniteProjection) {
  Application app(make_config());
  view_state = ViewState{};
  app.ui->ui_context().actions->push(UiAction::quit());
  app.run();
  for (const float v : app.camera.projection) EXPECT_TRUE(std::isfinite(v)) << v;
}

// Stand-ins for a window that has nothing to draw on: every acquire is out of date and the
// surface has no size, so no swapchain can be built either.
std::atomic<int> acquire_calls{0};
PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR real_surface_capabilities = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL acquire_nothing(VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore, VkFence,
                                               uint32_t*) {
  ++acquire_calls;
  return VK_ERROR_OUT_OF_DATE_KHR;
}

VKAPI_ATTR VkResult VKAPI_CALL surface_of_no_size(VkPhysicalDevice device, VkSurfaceKHR surface,
                                                  VkSurfaceCapabilitiesKHR* capabilities) {
  const VkResult result = real_surface_capabilities(device, surface, capabilities);
  capabilities->currentExtent = capabilities->minImageExtent = capabilities->maxImageExtent =
      VkExtent2D{0, 0};
  return result;
}

TEST_F(ApplicationTest, NothingToDrawOnWaitsForWindowEventsInsteadOfSpinning) {
  Application app(make_config());
  auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
  const PFN_vkAcquireNextImageKHR real_acquire = d.vkAcquireNextImageKHR;
  real_surface_capabilities = d.vkGetPhysicalDeviceSurfaceCapabilitiesKHR;
  d.vkAcquireNextImageKHR = acquire_nothing;
  d.vkGetPhysicalDeviceSurfaceCapabilitiesKHR = surface_of_no_size;
  acquire_calls = 0;
  std::thread quitter([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  app.run();
  quitter.join();
  d.vkAcquireNextImageKHR = real_acquire;
  d.vkGetPhysicalDeviceSurfaceCapabilitiesKHR = real_surface_capabilities;
  // A spinning loop tries thousands of times in that while; a waiting one a few times, once per
  // window event or timeout.
  EXPECT_GE(acquire_calls.load(), 1);
  EXPECT_LE(acquire_calls.load(), 30);
}

// Stand-ins that watch for GPU objects destroyed while submitted work may still use them: a
// submission makes the device busy until a device or queue wait.
std::atomic<bool> device_busy{false};
// Set when the frame step fails: what is destroyed from then on goes with the loop.
std::atomic<bool> failing{false};
std::atomic<int> destroyed_while_busy{0};
std::atomic<int> acquires_left{0};
PFN_vkAcquireNextImageKHR real_acquire_image = nullptr;
PFN_vkQueueSubmit2 real_queue_submit2 = nullptr;
PFN_vkDeviceWaitIdle real_device_wait_idle = nullptr;
PFN_vkQueueWaitIdle real_queue_wait_idle = nullptr;
PFN_vkDestroyPipeline real_destroy_pipeline = nullptr;
PFN_vkDestroyBuffer real_destroy_buffer = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL acquire_then_fail(VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout,
                                                 VkSemaphore semaphore, VkFence fence, uint32_t* index) {
  if (--acquires_left < 0) {
    failing = true;
    throw std::runtime_error("Texture was not prepared prior to use");
  }
  return real_acquire_image(device, swapchain, timeout, semaphore, fence, index);
}
VKAPI_ATTR VkResult VKAPI_CALL watched_submit2(VkQueue queue, uint32_t count, const VkSubmitInfo2* submits,
                                               VkFence fence) {
  device_busy = true;
  return real_queue_submit2(queue, count, submits, fence);
}
VKAPI_ATTR VkResult VKAPI_CALL watched_device_wait(VkDevice device) {
  const VkResult result = real_device_wait_idle(device);
  device_busy = false;
  return result;
}
VKAPI_ATTR VkResult VKAPI_CALL watched_queue_wait(VkQueue queue) {
  const VkResult result = real_queue_wait_idle(queue);
  device_busy = false; // the program's devices here have one queue
  return result;
}
VKAPI_ATTR void VKAPI_CALL watched_destroy_pipeline(VkDevice device, VkPipeline pipeline,
                                                    const VkAllocationCallbacks* callbacks) {
  if (failing && device_busy) ++destroyed_while_busy;
  real_destroy_pipeline(device, pipeline, callbacks);
}
VKAPI_ATTR void VKAPI_CALL watched_destroy_buffer(VkDevice device, VkBuffer buffer,
                                                  const VkAllocationCallbacks* callbacks) {
  if (failing && device_busy && buffer != VK_NULL_HANDLE) ++destroyed_while_busy;
  real_destroy_buffer(device, buffer, callbacks);
}

TEST_F(ApplicationTest, AnErrorLeavingTheLoopWaitsForTheFramesInFlight) {
  Application app(make_config());
  auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
  real_acquire_image = d.vkAcquireNextImageKHR;
  real_queue_submit2 = d.vkQueueSubmit2;
  real_device_wait_idle = d.vkDeviceWaitIdle;
  real_queue_wait_idle = d.vkQueueWaitIdle;
  real_destroy_pipeline = d.vkDestroyPipeline;
  real_destroy_buffer = d.vkDestroyBuffer;
  struct Restore {
    ~Restore() {
      auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
      d.vkAcquireNextImageKHR = real_acquire_image;
      d.vkQueueSubmit2 = real_queue_submit2;
      d.vkDeviceWaitIdle = real_device_wait_idle;
      d.vkQueueWaitIdle = real_queue_wait_idle;
      d.vkDestroyPipeline = real_destroy_pipeline;
      d.vkDestroyBuffer = real_destroy_buffer;
    }
  } restore;
  d.vkAcquireNextImageKHR = acquire_then_fail;
  d.vkQueueSubmit2 = watched_submit2;
  d.vkDeviceWaitIdle = watched_device_wait;
  d.vkQueueWaitIdle = watched_queue_wait;
  d.vkDestroyPipeline = watched_destroy_pipeline;
  d.vkDestroyBuffer = watched_destroy_buffer;
  // Three frames are drawn and submitted; the fourth fails as a frame step can.
  acquires_left = 3;
  destroyed_while_busy = 0;
  device_busy = false;
  failing = false;
  EXPECT_THROW(app.run(), std::runtime_error);
  EXPECT_EQ(destroyed_while_busy.load(), 0);
}

TEST_F(ApplicationTest, QuitActionEndsTheLoopAfterItsFrame) {
  Application app(make_config());
  app.ui->ui_context().actions->push(UiAction::quit());
  app.run(); // returns: the quit action was processed in the first drawn frame
  EXPECT_FALSE(app.clock_thread.is_running());
}

// Pushes a quit event from another thread once done holds, or once the loop has drawn no frame
// in a minute the program had to run, so a loop that hangs still ends (failing the test as a hang).
void push_quit_when(std::function<bool()> done, std::thread& thread) {
  thread = std::thread([done = std::move(done)] {
    if (!test::eventually_while_moving(done, [] { return game::frame_counter.load(); }))
      ADD_FAILURE()
          << "the frame loop drew no frame in a minute it had to run before it got there: it was ended as "
             "hung";
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
}

// An 8 x 8 texture of one RGB565 colour.
test::RomTexture solid_texture(std::string name, std::uint16_t rgb565) {
  return test::solid_rom_texture(std::move(name), 8, 8, rgb565);
}

// The program's own loop over a scene: objects, overlay sprites and the menu, with two frames in
// flight and no wait between them, under the validation layer's synchronization checks.
TEST_F(ApplicationTest, FramesInFlightDrawASceneWithoutHazards) {
  Application app(make_config());
  const std::uint64_t errors_before = validation_error_count();
  app.config->set_asset_folder(dir / "assets");
  test::RomGroup group;
  group.mode = 2;
  group.textures = {solid_texture("RED", 0xF800), solid_texture("BLUE", 0x001F)};
  for (std::uint16_t t = 0; t < 2; ++t) {
    test::RomObject o = test::make_triangle_object("TRI" + std::to_string(t), t);
    o.radius = 2.0f;
    o.draw_distance = 1000.0f;
    group.objects.push_back(o);
  }
  test::write_group(dir / "assets", "SCENE", group);
  const int bank = load_asset_group("SCENE", true);
  game::object_tree.reset();
  std::vector<std::int32_t> nodes;
  for (int i = 0; i < 6; ++i)
    nodes.push_back(game::object_tree.create_node(
        make_asset_handle(bank, i % 2), {float(i) - 3.0f, 0.0f, 10.0f}, game::identity_matrix3, -1, 0, 0));
  game::add_overlay_image("RED", 100, 100);
  game::add_overlay_image("BLUE", 200, 100);

  // Quits once a few frames were drawn (the shell counts them), or after a while at the latest.
  game::frame_counter = 0;
  std::thread closer;
  push_quit_when([] { return game::frame_counter.load() >= 6; }, closer);
  app.run();
  closer.join();
  EXPECT_GE(game::frame_counter.load(), 6u);
  int drawn = 0;
  for (const std::int32_t n : nodes) drawn += (game::object_tree.node(n).flags & 0x4u) != 0 ? 1 : 0;
  EXPECT_GT(drawn, 0) << "the walk found no node in view";
  EXPECT_EQ(validation_error_count(), errors_before);
  game::object_tree.reset();
  game::clear_overlay_images();
  unload_all_asset_groups(app);
}

TEST_F(ApplicationTest, SimulationErrorStopsTheGameAndReturnsToTheShell) {
  Application app(make_config_with_newer_game());
  app.simulation_thread.set_tick(
      [](game::Runtime*, std::uint8_t) { throw std::runtime_error("Invalid road data file"); });
  active_game = 2; // started directly into the newer game
  // Quits once the loop has left the failed game; the rest of that frame opens the menu.
  std::thread closer;
  push_quit_when([] { return active_game.load() == 0; }, closer);
  app.run();
  closer.join();
  EXPECT_EQ(active_game.load(), 0);
  EXPECT_NE(app.ui->message().find("Invalid road data file"), std::string::npos);
  EXPECT_TRUE(app.ui->slot(MainMenu).open);
  EXPECT_FALSE(app.audio.has_game_audio(2));
}

TEST_F(ApplicationTest, StartChosenInTheMenuSwitchesGamesInTheNextFrame) {
  Application app(make_config_with_newer_game());
  app.ui->ui_context().actions->push(UiAction::select_game(2));
  // Quits once the newer game runs and has drawn some frames of its own.
  std::thread closer;
  push_quit_when(
      [&app] {
        return active_game.load() == 2 && app.simulation_thread.is_running() &&
               game::frame_counter.load() >= 10;
      },
      closer);
  app.run();
  closer.join();
  EXPECT_EQ(active_game.load(), 2);
  EXPECT_FALSE(app.ui->slot(MainMenu).open);        // leaving the shell closed the menu
  EXPECT_FALSE(app.simulation_thread.is_running()); // stopped and joined after the loop
  EXPECT_FALSE(app.clock_thread.is_running());
}

TEST_F(ApplicationTest, QuitRaceWaitsForTheSimulationTickToEnd) {
  Application app(make_config());
  active_game = 1;
  game::human_car_count = 1;
  game::game_mode = 8;
  app.ui->ui_context().actions->push(UiAction::quit_race());
  std::unique_lock tick(app.simulation_mutex); // a tick in progress
  std::thread ui_pass([&app] {
    bool running = true;
    std::uint8_t requested = 1;
    app.ui->process_actions(running, requested);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(game::game_mode, 8); // the race state is left alone mid-tick
  tick.unlock();
  ui_pass.join();
  EXPECT_EQ(game::game_mode, 9);
  game::game_mode = 0;
  game::human_car_count = 0;
}

TEST_F(ApplicationTest, FocusChangesLimitTheGameVolumes) {
  Application app(make_config());
  app.config->audio.game_volume = 1.0f;
  app.config->audio.attract_volume = 0.5f;
  app.config->audio.background_volume = 0.25f;
  app.config->set_asset_folder(dir / "assets");
  test::CgmAudioRomWriter().write_files(app.asset_store);
  app.audio.start_game_audio(1);
  ASSERT_TRUE(app.audio.has_game_audio(1));

  app.window.focused = 0;
  app.window.focus_changed = 1;
  app.update_focus_volume();
  EXPECT_EQ(app.audio.cgm_volume.game_level, 30);
  EXPECT_EQ(app.audio.cgm_volume.attract_level, 30);
  EXPECT_EQ(app.window.focus_changed, 0);

  app.window.focused = 1;
  app.update_focus_volume(); // no change flagged: nothing happens
  EXPECT_EQ(app.audio.cgm_volume.game_level, 30);
  app.window.focus_changed = 1;
  app.update_focus_volume();
  EXPECT_EQ(app.audio.cgm_volume.game_level, 120);
  EXPECT_EQ(app.audio.cgm_volume.attract_level, 60);
  app.audio.stop_game_audio(1);
}

// Each game as the shell reaches it, through its entry table.
struct BootedGame {
  std::uint8_t game;
  std::uint8_t* mirror_track;
  // The older game reads the shifter every frame, the newer one only in its race modes.
  bool shifter_read_in_attract;
};

const BootedGame both_games[] = {{1, &cgm::mirror_track, true}, {2, &neov::mirror_track, false}};

TEST_F(ApplicationTest, ASecondBootOfTheSameGameStartsItAfresh) {
  Application app(make_config());
  for (const BootedGame& booted : both_games) {
    SCOPED_TRACE(int(booted.game));
    const game::GameEntry& g = game::game_entry(booted.game);
    const std::uint8_t game_id = booted.game;
    active_game = game_id;
    g.boot(app);
    EXPECT_TRUE(app.clock_thread.is_running());
    EXPECT_FALSE(app.simulation_thread.is_running()); // the shell starts it after the boot
    EXPECT_EQ(game::frame_counter.load(), 0u);

    // The frame entry runs the game's frame (its shifter read) and counts the frame; the tick
    // latches the controls first.
    app.input.gear_follows_held_button = 0;
    app.input.gear = 2;
    app.input.brake = 0.5f;
    for (int i = 0; i < 3; ++i) g.tick_frame(app);
    EXPECT_EQ(game::frame_counter.load(), 3u);
    EXPECT_EQ(game::selected_gear.load(), booted.shifter_read_in_attract ? 2 : 0);
    g.simulation_tick(app);
    EXPECT_EQ(game::brake_fixed, 2048);
    app.input.brake = 0.0f;

    // What a session leaves behind.
    game::append_overlay_image(std::make_shared<game::HudSprite>());
    game::world_quads[0].state = 4;
    game::world_quad_count = 1;
    game::object_tree.create_node_identity(0, -1, 0);
    ASSERT_NE(game::object_tree.root, -1);
    game::game_mode = 8;
    game::race_simulation_running = 1;
    game::force_level_option = 2;
    game::car_choice_confirmed = 1;
    game::linked_choice_confirmed = 1;
    *booted.mirror_track = 1;
    game::effects_lfsr.state = 0x1234u;
    game_input = nullptr;
    game::stored_fov = 0.5f;

    g.boot(app);
    EXPECT_EQ(game::frame_counter.load(), 0u);
    EXPECT_TRUE(game::overlay_images.empty());
    EXPECT_EQ(game::world_quad_count, 0);
    EXPECT_EQ(game::world_quads[0].state, -1); // the end marker at the table's head
    EXPECT_EQ(game::object_tree.root, -1);
    EXPECT_EQ(game::game_mode, 0);
    EXPECT_EQ(game::race_simulation_running, 0);
    EXPECT_EQ(game::force_level_option, 1);
    EXPECT_EQ(game::car_choice_confirmed, 0);
    EXPECT_EQ(game::linked_choice_confirmed, 0);
    EXPECT_EQ(*booted.mirror_track, 0);
    EXPECT_EQ(game_input.load(), &app.input);
    // Only the newer game seeds the effects generator at its boot.
    EXPECT_EQ(game::effects_lfsr.state, game_id == 2 ? 1u : 0x1234u);

    // Order shows where a later step overrides an earlier one: the render reset's black clear
    // colour and 45-degree view give way to grey and the 90-degree projection with dim light.
    EXPECT_FLOAT_EQ(clear_color.red, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(clear_color.green, 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(clear_color.blue, 127.0f / 255.0f);
    EXPECT_NEAR(game::stored_fov, std::numbers::pi_v<float> / 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(view_state.ambient_level, 0.3f);
  }
  // The newer game's reset ends by signing the player out: the guest profile is current.
  EXPECT_EQ(neov::current_profile, &neov::player_table.guest);
  active_game = 0;
}

} // namespace
} // namespace tvl
