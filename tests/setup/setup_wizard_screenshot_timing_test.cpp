// The whole program on a real window (Xvfb, software Vulkan): from a fresh start, "Setup" in the
// main menu opens each game's wizard; generated drives (raw and CHD) and audio ROMs (loose and
// zipped) go through every step by mouse clicks, the game ends up installed in tarnvale.toml and
// the menu offers it. A screenshot of every step is kept, captured from an X server of its own.
#include "app/application.hpp"
#include "app/main_menu.hpp"
#include "app/ui_layer.hpp"
#include "app/setup_wizard.hpp"
#include "setup/zip_archive_reader.hpp"

#include "disk_image_fixtures.hpp"
#include "drive_fixtures.hpp"
#include "rom_fixtures.hpp"
#include "support/eventually.hpp"
#include "support/build_paths.hpp"
#include "support/gpu_fixture.hpp"
#include "support/private_display.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

// Last: X11 defines macros (None, Bool) that collide with names above.
#include <SDL2/SDL_syswm.h>
#undef None
#undef Bool
#undef Status

namespace tvl {
namespace {

namespace fs = std::filesystem;
using test::DriveKind;

// Answers every dialog at once with the next queued files.
class QueuedChooser final : public platform::FileChooser {
public:
  std::unique_ptr<platform::FileDialog> open(SDL_Window*, std::span<const platform::DialogFileFilter>, bool,
                                             platform::FileDialogCallback callback) override {
    platform::FileDialogResult result;
    if (!answers.empty()) {
      for (const fs::path& p : answers.front()) result.paths.push_back(p.string());
      answers.pop_front();
    }
    callback(result);
    return nullptr;
  }
  std::deque<std::vector<fs::path>> answers;
};

// Runs inside the program's frames through ImGui's frame hooks: each frame it moves one step of a
// script forward and feeds the mouse state the script asks for.
class FrameScript {
public:
  using Step = std::function<bool()>;

  void add(Step step) { steps.push_back(std::move(step)); }
  bool finished() const { return steps.empty(); }

  // A mouse click on a widget, found as ImGuiDriver does it, spread over frames.
  void click(std::string window, std::vector<std::variant<std::string, int>> parts) {
    auto state = std::make_shared<int>(0);
    auto rect = std::make_shared<ImRect>();
    add([this, window, parts, state, rect]() mutable {
      ImGuiContext& g = *ImGui::GetCurrentContext();
      ImGuiWindow* w = find(window);
      if (w == nullptr) return false;
      ImGuiID id = w->ID;
      for (const auto& part : parts) {
        if (const int* n = std::get_if<int>(&part)) {
          id = ImHashData(n, sizeof *n, id);
        } else {
          const std::string& label = std::get<std::string>(part);
          id = ImHashStr(label.rfind("table:", 0) == 0 ? label.c_str() + 6 : label.c_str(), 0, id);
        }
      }
      const auto nav_rect = [&g] {
        return ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]);
      };
      switch (*state) {
        case 0:
        case 1:
        case 2:
        case 3:
          if (g.NavId == id && g.NavIdIsAlive && g.NavWindow != nullptr) {
            *rect = nav_rect();
            *state = 4;
          } else {
            ImGui::FocusWindow(w);
            ImGui::SetFocusID(id, w);
            ++*state;
            if (*state == 4) *state = 0; // keep trying: the page may not be there yet
          }
          return false;
        case 4: {
          const ImRect now = g.NavWindow != nullptr && g.NavId == id ? nav_rect() : *rect;
          const bool settled = now.Min.x == rect->Min.x && now.Min.y == rect->Min.y;
          *rect = now;
          if (settled) {
            mouse = rect->GetCenter();
            *state = 5;
          }
          return false;
        }
        case 5:
          down = true;
          *state = 6;
          return false;
        case 6:
          down = false;
          *state = 7;
          return false;
        default: return true;
      }
    });
  }

  void before_frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
  }
  void after_frame() {
    if (steps.empty() || !steps.front()()) return;
    steps.pop_front();
    if (on_step) on_step();
  }

  // Told whenever a step finishes.
  std::function<void()> on_step;

private:
  static ImGuiWindow* find(const std::string& name) {
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos) return ImGui::FindWindowByName(name.c_str());
    ImGuiWindow* parent = ImGui::FindWindowByName(name.substr(0, slash).c_str());
    if (parent == nullptr) return nullptr;
    const std::string child = name.substr(slash + 1);
    char title[256];
    ImFormatString(title, sizeof title, "%s/%s_%08X", parent->Name, child.c_str(),
                   ImHashStr(child.c_str(), 0, parent->ID));
    return ImGui::FindWindowByName(title);
  }

  std::deque<Step> steps;
  ImVec2 mouse{-FLT_MAX, -FLT_MAX};
  bool down = false;
};

class SetupWizardScreenshot : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    display = std::make_unique<test::PrivateDisplay>(1280, 720);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER |
                       SDL_INIT_EVENTS),
              0)
        << SDL_GetError();
  }
  static void TearDownTestSuite() {
    SDL_Quit();
    display.reset();
  }

  void SetUp() override {
    // The extracted data goes below the per-user data folder: a temporary one here.
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    fs::create_directories(artifacts);
    platform::set_file_chooser(chooser);
  }
  void TearDown() override { platform::set_file_chooser(nullptr); }

  // Runs the program until the script ends, then quits. A script that stops moving (no step
  // finished, no extraction moved on in two minutes the program had to run, however busy the
  // machine) ends the program and fails the test as a hang.
  void run(Application& app, FrameScript& script) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImGuiContextHook before{};
    before.Type = ImGuiContextHookType_NewFramePre;
    before.Callback = [](ImGuiContext*, ImGuiContextHook* hook) {
      static_cast<FrameScript*>(hook->UserData)->before_frame();
    };
    before.UserData = &script;
    ImGuiContextHook after{};
    after.Type = ImGuiContextHookType_EndFramePre;
    after.Callback = [](ImGuiContext*, ImGuiContextHook* hook) {
      auto* s = static_cast<FrameScript*>(hook->UserData);
      s->after_frame();
    };
    after.UserData = &script;
    const ImGuiID before_id = ImGui::AddContextHook(context, &before);
    const ImGuiID after_id = ImGui::AddContextHook(context, &after);
    script.add([&app] {
      app.ui->ui_context().actions->push(UiAction::quit());
      return true;
    });
    test::HangGuard guard("The setup wizards' script", std::chrono::minutes(2), [] {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    });
    hang_guard = &guard;
    script.on_step = [&guard] { guard.progress(); };
    app.run();
    guard.stop();
    script.on_step = {};
    hang_guard = nullptr;
    ImGui::RemoveContextHook(context, before_id);
    ImGui::RemoveContextHook(context, after_id);
  }

  // The program's window as it is on screen now.
  FrameScript::Step shot(Application& app, std::string name) {
    return [this, &app, name] {
      SDL_SysWMinfo info;
      SDL_VERSION(&info.version);
      if (SDL_GetWindowWMInfo(app.window.sdl_window, &info) != SDL_TRUE) return true;
      const std::string xid = std::to_string(static_cast<unsigned long>(info.info.x11.window));
      const fs::path file = artifacts / (name + ".png");
      test::run_process("/usr/bin/import", {"-window", xid, file.string()});
      EXPECT_TRUE(fs::exists(file)) << file;
      return true;
    };
  }
  SetupWizard* wizard(Application& app, std::uint8_t kind) {
    return dynamic_cast<SetupWizard*>(app.ui->slot(kind).window.get());
  }
  // Waits a few frames more so what the step changed is drawn and presented.
  void settle(FrameScript& script, int frames = 6) {
    auto left = std::make_shared<int>(frames);
    script.add([left] { return --*left <= 0; });
  }
  void next(FrameScript& script) { script.click("Tarnvale Setup", {"table:Actions", "Next"}); }
  void browse(FrameScript& script, AssetType type) {
    script.click("Tarnvale Setup/SetupContent", {"table:Assets", static_cast<int>(type), "Browse"});
  }
  // A step that waits for the wizard's work; `moving`, when given, shows how far the work has
  // got (an extraction's share done), which keeps the hang guard from taking a slow extraction
  // for a hang.
  void wait_for(FrameScript& script, std::function<bool()> done, std::function<double()> moving = {}) {
    auto seen = std::make_shared<double>(-1.0);
    script.add([this, done, moving, seen] {
      if (done()) return true;
      if (moving && hang_guard != nullptr) {
        const double now = moving();
        if (now != *seen) hang_guard->progress();
        *seen = now;
      }
      // The frames drawn meanwhile show nothing new: a pause between them leaves the processor
      // to the task being waited for rather than to the software driver.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return false;
    });
  }

  // Its own X server: the shots capture the window from the screen, where no other test's window
  // may cover it. A 720p screen shows the pages as a common window does, at under half the
  // pixels the software driver draws every frame on a full HD one.
  static inline std::unique_ptr<test::PrivateDisplay> display;
  test::HangGuard* hang_guard = nullptr;
  test::TempDir dir;
  fs::path artifacts = fs::path(TVL_TEST_ARTIFACT_DIR) / "setup_wizard";
  std::shared_ptr<QueuedChooser> chooser = std::make_shared<QueuedChooser>();
};

TEST_F(SetupWizardScreenshot, BothGamesAreSetUpFromTheMainMenuAndThenOffered) {
  const fs::path config_path = dir / "tarnvale.toml";
  // Inputs: the older game's drive as a CHD with its ROMs in a zip; the newer game's as a raw dump.
  const fs::path cgm_raw = dir / "cragmoor.raw";
  test::write_file(cgm_raw, test::make_drive(DriveKind::Cragmoor).build());
  test::chdman_createhd(cgm_raw, dir / "cragmoor.chd");
  fs::create_directories(dir / "roms");
  const char* roms[] = {"audio.u62", "audio.u61", "audio.u53", "audio.u49"};
  for (std::uint32_t i = 0; i < 4; ++i)
    test::write_bytes(dir / "roms" / roms[i], test::pattern_bytes(audio_rom_size, 900 + i));
  test::make_zip(dir / "roms", dir / "roms.zip", {"audio.u62", "audio.u61", "audio.u53", "audio.u49"}, false);
  const fs::path neov_raw = dir / "neovisse.raw";
  test::write_file(neov_raw, test::make_drive(DriveKind::Neovisse).build());
  chooser->answers = {{dir / "cragmoor.chd"}, {dir / "roms.zip"}, {neov_raw}};

  {
    auto config = std::make_unique<Config>(config_path, true);
    config->display.msaa_samples = 1;
    Application app(std::move(config));
    // The validation layer's synchronization checks hold state in the layer itself, left behind
    // when the program's instance goes and the loader unloads the layer: kept mapped, that state
    // stays reachable and anything else the layer leaks stays attributed to it.
    test::keep_software_driver_loaded();
    FrameScript script;
    settle(script, 20);
    script.add(shot(app, "0_main_menu"));
    // The older game: "Setup" in the left column.
    script.click("##Menu", {"table:Main", 1, 1, "Setup"});
    wait_for(script, [&] { return wizard(app, CgmSetupWizard) != nullptr; });
    settle(script);
    script.add(shot(app, "cgm_1_intro"));
    next(script);
    browse(script, AssetType::CragmoorDrive);
    browse(script, AssetType::AudioU62);
    wait_for(script, [&] {
      SetupWizard* w = wizard(app, CgmSetupWizard);
      return w != nullptr && !w->has_tasks() &&
             w->item_status(AssetType::CragmoorDrive) == SetupItemStatus::Verified &&
             w->item_status(AssetType::AudioU49) == SetupItemStatus::Verified;
    });
    settle(script);
    script.add(shot(app, "cgm_2_assets"));
    next(script);
    settle(script);
    script.add(shot(app, "cgm_3_storage"));
    next(script);
    wait_for(
        script, [&] { return wizard(app, CgmSetupWizard)->is_done(); },
        [&] { return wizard(app, CgmSetupWizard)->extraction_progress(); });
    settle(script);
    script.add(shot(app, "cgm_4_extracted"));
    script.click("Tarnvale Setup", {"table:Actions", "Done"});
    wait_for(script, [&] { return wizard(app, CgmSetupWizard) == nullptr; });

    // The newer game: "Setup" in the right column, the default edition, its raw drive.
    script.click("##Menu", {"table:Main", 2, 1, "Setup"});
    wait_for(script, [&] { return wizard(app, NeovSetupWizard) != nullptr; });
    settle(script);
    script.add(shot(app, "neov_1_intro"));
    next(script);
    browse(script, AssetType::NeovisseDrive);
    wait_for(script, [&] {
      SetupWizard* w = wizard(app, NeovSetupWizard);
      return !w->has_tasks() && w->item_status(AssetType::NeovisseDrive) == SetupItemStatus::Verified;
    });
    settle(script);
    script.add(shot(app, "neov_2_edition_and_assets"));
    next(script);
    settle(script);
    script.add(shot(app, "neov_3_save_data"));
    next(script);
    settle(script);
    script.add(shot(app, "neov_4_storage"));
    next(script);
    wait_for(
        script, [&] { return wizard(app, NeovSetupWizard)->is_done(); },
        [&] { return wizard(app, NeovSetupWizard)->extraction_progress(); });
    settle(script);
    script.add(shot(app, "neov_5_extracted"));
    script.click("Tarnvale Setup", {"table:Actions", "Done"});
    wait_for(script, [&] { return wizard(app, NeovSetupWizard) == nullptr; });
    settle(script, 20);
    script.add(shot(app, "9_main_menu_installed"));
    run(app, script);

    EXPECT_TRUE(MainMenuWindow::game_installed(app.asset_store.installed_bits.load(), 1));
    EXPECT_TRUE(MainMenuWindow::game_installed(app.asset_store.installed_bits.load(), 2));
  }
  // A later start finds both games installed from what tarnvale.toml says.
  Config reloaded(config_path, true);
  EXPECT_EQ(reloaded.cgm_setup_complete, 1);
  EXPECT_EQ(reloaded.neov_setup_complete, 1);
  EXPECT_EQ(reloaded.asset_folder(), dir / "xdg" / "Tarnvale" / "Data");
  AssetStore store(&reloaded);
  EXPECT_TRUE(MainMenuWindow::game_installed(store.installed_bits.load(), 1));
  EXPECT_TRUE(MainMenuWindow::game_installed(store.installed_bits.load(), 2));
  AssetStore::clear_instance();
}

} // namespace
} // namespace tvl
