// The setup wizard driven through its buttons in a headless UI layer, with files handed over by
// an injected chooser on another thread: every step of both games, wrong and damaged inputs,
// failed extractions, edition switches, the close prompt and closing while tasks run.
#include "core/asset_manifest.hpp"
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "core/save_data_folder.hpp"
#include "core/task_pool.hpp"
#include "app/ui_layer.hpp"
#include "neov/save_data_store.hpp"
#include "app/setup_wizard.hpp"

#include "disk_image_fixtures.hpp"
#include "drive_fixtures.hpp"
#include "rom_fixtures.hpp"
#include "setup/zip_archive_reader.hpp"
#include "support/eventually.hpp"
#include "support/allocation_watch.hpp"
#include "support/imgui_driver.hpp"
#include "support/log_capture.hpp"
#include "support/save_data_writers.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_snapshot.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <imgui_internal.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <future>
#include <thread>
#include <tuple>

namespace tvl {
namespace {

namespace fs = std::filesystem;
using platform::FileDialogResult;
using test::audio_rom_names;
using test::DriveKind;

// Answers each dialog with the next queued result, from a thread of its own as a desktop
// chooser may; counts the dialogs opened.
class ScriptedChooser final : public platform::FileChooser {
public:
  class Dialog final : public platform::FileDialog {
  public:
    explicit Dialog(std::thread t) : thread(std::move(t)) {}
    ~Dialog() override { thread.join(); }
    std::thread thread;
  };

  std::unique_ptr<platform::FileDialog> open(SDL_Window*, std::span<const platform::DialogFileFilter> filters,
                                             bool allow_many,
                                             platform::FileDialogCallback callback) override {
    ++opened;
    last_allow_many = allow_many;
    last_filter = filters.empty() ? "" : filters.front().name;
    FileDialogResult result;
    if (!answers.empty()) {
      result = std::move(answers.front());
      answers.pop_front();
    }
    return std::make_unique<Dialog>(std::thread([callback, result] { callback(result); }));
  }

  std::deque<FileDialogResult> answers;
  int opened = 0;
  bool last_allow_many = false;
  std::string last_filter;
};

// Opens once, from any thread.
struct Gate {
  std::promise<void> promise;
  std::shared_future<void> opened = promise.get_future().share();
  std::atomic<bool> released{false};
  void release() {
    if (!released.exchange(true)) promise.set_value();
  }
};

// Holds the first thread that logs a line holding `needle` inside that call until released: a
// task held there has queued all it said before the line and has not ended. The lines go on to
// the logger that was the default before.
class HeldLog {
public:
  explicit HeldLog(std::string needle)
      : previous_(spdlog::default_logger()), sink_(std::make_shared<Sink>(std::move(needle), previous_)) {
    auto logger = std::make_shared<spdlog::logger>("held", sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(std::move(logger));
  }
  // Only once no thread can be logging any more: after the pool is joined.
  ~HeldLog() {
    release();
    spdlog::set_default_logger(previous_);
  }
  HeldLog(const HeldLog&) = delete;
  HeldLog& operator=(const HeldLog&) = delete;

  bool reached() const { return sink_->reached; }
  void release() { sink_->gate.release(); }

private:
  class Sink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
  public:
    Sink(std::string needle, std::shared_ptr<spdlog::logger> forward)
        : needle_(std::move(needle)), forward_(std::move(forward)) {}
    std::atomic<bool> reached{false};
    Gate gate;

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      if (forward_->should_log(msg.level))
        for (const spdlog::sink_ptr& sink : forward_->sinks())
          if (sink->should_log(msg.level)) sink->log(msg);
      const std::string_view text(msg.payload.data(), msg.payload.size());
      if (text.find(needle_) != std::string_view::npos && !reached.exchange(true)) gate.opened.wait();
    }
    void flush_() override {}

  private:
    std::string needle_;
    std::shared_ptr<spdlog::logger> forward_;
  };

  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<Sink> sink_;
};

FileDialogResult chosen(std::vector<fs::path> paths) {
  FileDialogResult result;
  for (const fs::path& p : paths) result.paths.push_back(p.string());
  return result;
}

class SetupWizardTest : public ::testing::Test {
protected:
  SetupWizardTest() { platform::set_file_chooser(chooser); }
  ~SetupWizardTest() override {
    gate.release();
    if (held_log) held_log->release();
    layer.close_all_windows();
    frame();
    platform::set_file_chooser(nullptr);
  }

  void open(std::uint8_t game) {
    kind = game == 1 ? CgmSetupWizard : NeovSetupWizard;
    layer.slot(kind).window = std::make_unique<SetupWizard>(&layer.ui_context(), &pool, nullptr, &config,
                                                            &store, &save_data, game, data_root);
    layer.slot(kind).open = true;
    layer.push_window(kind);
    frame();
  }
  SetupWizard* wizard() { return dynamic_cast<SetupWizard*>(layer.slot(kind).window.get()); }

  void frame() {
    layer.begin_frame();
    layer.process_actions(running, requested);
    layer.render(nullptr);
    layer.end_frame();
  }
  // A button of the action row, clicked as the user would.
  void click(const char* label) { driver.click("Tarnvale Setup", {"table:Actions", label}); }
  void click_in(const char* popup, const char* label) { ASSERT_TRUE(driver.click(popup, {label})) << popup; }
  bool click_browse(AssetType type) {
    return driver.click("Tarnvale Setup/SetupContent", {"table:Assets", static_cast<int>(type), "Browse"});
  }
  // Presses a row's Browse; the chooser answers from its own thread and the wizard takes the
  // answer in a later frame. The button stays disabled until the wizard has taken in the row's
  // last task, which a busy machine may leave to a later frame: it is pressed until a dialog opens.
  void browse(AssetType type, FileDialogResult answer) {
    chooser->answers.push_back(std::move(answer));
    const int opened = chooser->opened;
    ASSERT_TRUE(click_browse(type));
    ASSERT_TRUE(frames_until([&] { return chooser->opened > opened || (click_browse(type) && false); }));
    ASSERT_TRUE(frames_until([&] { return !wizard()->dialog_open(); }));
  }
  // Keeps both pool threads busy until the gate opens, so the wizard's tasks stay queued.
  void block_pool() {
    for (int i = 0; i < 2; ++i)
      pool.post(std::packaged_task<int()>([this] {
        gate.opened.wait();
        return 0;
      }));
  }
  // Frames until `done` holds, however long a loaded machine takes, as long as the wizard's work
  // moves on (a task ends, an extraction advances, the step changes); a minute the program had
  // to run without a change fails the test, saying where the wizard stood.
  bool frames_until(const std::function<bool()>& done) {
    const auto moving = [this] {
      SetupWizard* w = wizard();
      if (w == nullptr) return std::tuple(false, 0.0, 0, false, std::string(), 0u);
      return std::tuple(w->has_tasks(), w->extraction_progress(), w->current_step(), w->is_done(),
                        w->error_text(), w->running_extraction_mask());
    };
    const bool held = test::eventually_while_moving(
        [&] {
          frame();
          return done();
        },
        moving);
    if (!held) {
      SetupWizard* w = wizard();
      ADD_FAILURE() << "The wizard's work stood still in a minute the program had to run"
                    << (w == nullptr
                            ? std::string(" with no wizard open")
                            : ", on step " + std::to_string(w->current_step()) +
                                  (w->has_tasks() ? " with tasks running" : " with no task running") +
                                  ", the error \"" + w->error_text() + "\"");
    }
    frame();
    return held;
  }
  bool settles(AssetType type) {
    return frames_until([&] { return !wizard()->has_tasks(); }) &&
           wizard()->item_status(type) != SetupItemStatus::Verifying;
  }

  fs::path write_drive(DriveKind kind_of_drive, const std::string& name,
                       std::map<std::string, std::vector<std::uint8_t>> replace = {}) {
    const fs::path raw = dir / name;
    test::write_file(raw, test::make_drive(kind_of_drive, std::move(replace)).build());
    return raw;
  }
  // The newer drive's row once its scores.rwm alone was left out, told by `left_out`: the drive is
  // verified, its two profiles, recent times and ghosts come in, and its fast times start empty, as
  // the row says. `shot` keeps the row as a picture.
  void expect_only_scores_left_out(const std::string& left_out, const char* shot) {
    EXPECT_EQ(wizard()->item_status(AssetType::NeovisseDrive), SetupItemStatus::Verified);
    EXPECT_EQ(wizard()->item_messages(AssetType::NeovisseDrive),
              (std::vector<std::string>{
                  left_out, "The drive's fast times are left out, so the fast times start empty: the "
                            "save folder's own belong to the profiles the drive's replace."}));
    EXPECT_EQ(save_data.players.size(), 2u);
    EXPECT_FALSE(save_data.has_scores());
    EXPECT_TRUE(save_data.has_teams());
    EXPECT_FALSE(save_data.phantoms.files.empty());
    frame();
    test::write_snapshot_png(test::snapshot_draw_data(ImGui::GetDrawData()),
                             test::ui_artifact_path("setup", shot));
  }
  std::vector<fs::path> write_roms() {
    std::vector<fs::path> roms;
    fs::create_directories(dir / "roms");
    for (std::size_t i = 0; i < audio_rom_names.size(); ++i) {
      roms.push_back(dir / "roms" / audio_rom_names[i]);
      test::write_bytes(roms.back(),
                        test::pattern_bytes(audio_rom_size, 700 + static_cast<std::uint32_t>(i)));
    }
    return roms;
  }
  // The older game's table filled with a raw drive and loose ROMs picked together in one row.
  void fill_cgm_table() {
    browse(AssetType::CragmoorDrive, chosen({write_drive(DriveKind::Cragmoor, "cragmoor.raw")}));
    ASSERT_TRUE(settles(AssetType::CragmoorDrive));
    browse(AssetType::AudioU62, chosen(write_roms()));
    ASSERT_TRUE(settles(AssetType::AudioU62));
  }
  std::set<std::string> part_files() {
    std::set<std::string> found;
    if (!fs::exists(data_root)) return found;
    for (const auto& e : fs::recursive_directory_iterator(data_root))
      if (const std::string name = e.path().filename().string();
          name.find(".part") != std::string::npos || name.find(".extracting-") != std::string::npos)
        found.insert(e.path().string());
    return found;
  }

  test::TempDir dir;
  fs::path data_root = dir / "data";
  std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
  Gate gate;                       // before the pool: the pool's threads use it until the pool is joined
  std::optional<HeldLog> held_log; // so is this
  TaskPool pool{2};
  Config config{dir / "tarnvale.toml", true};
  AssetStore store{&config};
  SaveDataFolder save_folder{config};
  neov::SaveDataStore save_data{&save_folder};
  UiLayer layer{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, &config, &store,  nullptr, nullptr, nullptr};
  test::ImGuiDriver driver{[this] { frame(); }};
  std::uint8_t kind = CgmSetupWizard;
  bool running = true;
  std::uint8_t requested = 0;
};

TEST_F(SetupWizardTest, OlderGameGoesThroughEveryStepAndIsMarkedInstalled) {
  open(1);
  EXPECT_EQ(wizard()->current_step(), 1);
  click("Back"); // never offered on the first step
  EXPECT_EQ(wizard()->current_step(), 1);
  click("Next");
  ASSERT_EQ(wizard()->current_step(), 2);
  click("Next"); // nothing verified yet
  EXPECT_EQ(wizard()->current_step(), 2);
  click("Back");
  EXPECT_EQ(wizard()->current_step(), 1);
  click("Next");

  fill_cgm_table();
  EXPECT_TRUE(chooser->last_allow_many);
  EXPECT_EQ(chooser->last_filter, "Audio ROMs");
  // Loose ROMs picked together in one row verify every row, the picked row included.
  for (AssetType t : {AssetType::CragmoorDrive, AssetType::AudioU62, AssetType::AudioU61, AssetType::AudioU53,
                      AssetType::AudioU49})
    EXPECT_EQ(wizard()->item_status(t), SetupItemStatus::Verified) << static_cast<int>(t);
  EXPECT_EQ(wizard()->item_status(AssetType::HillrnDrive), SetupItemStatus::Missing);
  click("Next");
  ASSERT_EQ(wizard()->current_step(), 3);
  EXPECT_GT(wizard()->required_space(), static_cast<std::int64_t>(4 * audio_rom_size));
  EXPECT_GE(wizard()->available_space(), wizard()->required_space());
  click("Next");
  ASSERT_EQ(wizard()->current_step(), 4);
  EXPECT_EQ(wizard()->running_extraction_mask(), 0x1Fu);
  ASSERT_TRUE(frames_until([&] { return wizard()->is_done(); }));
  EXPECT_EQ(wizard()->extraction_progress(), 100.0);
  EXPECT_TRUE(wizard()->error_text().empty());
  EXPECT_TRUE(wizard()->can_close());

  // The configuration on disk names the data and the finished game.
  Config reloaded(dir / "tarnvale.toml", true);
  EXPECT_EQ(reloaded.cgm_setup_complete, 1);
  EXPECT_EQ(reloaded.asset_folder(), data_root);
  EXPECT_EQ(store.cgm_variant.load(), GameVariant::cragmoor);
  EXPECT_TRUE(fs::exists(data_root / "cragmoor" / "audio.u49"));
  EXPECT_TRUE(part_files().empty());
  AssetStore restarted(&reloaded);
  EXPECT_EQ(restarted.cgm_variant.load(), GameVariant::cragmoor);
  AssetStore::clear_instance();

  click("Done");
  EXPECT_FALSE(layer.slot(CgmSetupWizard).open);
}

// The page area leaves room for the action row under it, so the window itself never scrolls:
// a scroll bar beside the pages would say there is more where there is none.
TEST_F(SetupWizardTest, ThePagesAndTheActionRowFitTheWindow) {
  open(1);
  for (int step = 1; step <= 2; ++step) {
    frame();
    ASSERT_EQ(wizard()->current_step(), step);
    const ImGuiWindow* window = ImGui::FindWindowByName("Tarnvale Setup");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ScrollMax.y, 0.0f) << "step " << step;
    click("Next");
  }
}

TEST_F(SetupWizardTest, SettingsThatCannotBeSavedAfterTheSetupAreReported) {
  open(1);
  click("Next");
  fill_cgm_table();
  click("Next");
  ASSERT_EQ(wizard()->current_step(), 3);
  // The configuration file no longer parses and cannot be kept aside: every name a copy may take
  // is in the way.
  test::write_file(dir / "tarnvale.toml", std::vector<std::uint8_t>{'[', 'x'});
  std::vector<fs::path> in_the_way;
  for (fs::path taken; !(taken = free_bad_config_path(dir.path())).empty();) {
    fs::create_directories(taken / "in_the_way");
    in_the_way.push_back(taken);
  }
  click("Next");
  ASSERT_TRUE(frames_until([&] { return wizard()->is_done(); }));
  EXPECT_NE(wizard()->error_text().find("The game is installed, but the settings could not be saved"),
            std::string::npos)
      << wizard()->error_text();
  EXPECT_EQ(config.cgm_setup_complete, 1);
  for (const fs::path& taken : in_the_way) fs::remove_all(taken);
  fs::remove(dir / "tarnvale.toml");
  AssetStore::clear_instance();
}

TEST_F(SetupWizardTest, WrongAndDamagedFilesShowTheirMessagesAndCanBeReplaced) {
  open(1);
  click("Next");
  struct Case {
    std::function<fs::path()> make;
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {[&] { return write_drive(DriveKind::Hillrn, "hillrn.raw"); },
       {"Incorrect data found.", "Appears to be: Hillrun"}},
      {[&] {
         test::write_file(dir / "junk.chd", std::vector<std::uint8_t>(4096, 0x5A));
         return dir / "junk.chd";
       },
       {"CHD Invalid file"}},
      {[&] {
         test::write_file(dir / "junk.raw", std::vector<std::uint8_t>(65536, 0));
         return dir / "junk.raw";
       },
       {"File did not have the correct file system."}},
  };
  for (const Case& c : cases) {
    browse(AssetType::CragmoorDrive, chosen({c.make()}));
    ASSERT_TRUE(settles(AssetType::CragmoorDrive));
    EXPECT_NE(wizard()->item_status(AssetType::CragmoorDrive), SetupItemStatus::Verified);
    std::string joined;
    for (const std::string& m : wizard()->item_messages(AssetType::CragmoorDrive)) joined += m + "\n";
    for (const std::string& m : c.messages) EXPECT_NE(joined.find(m), std::string::npos) << joined;
  }
  // A loose ROM that is not a ROM: wrong size.
  test::write_bytes(dir / "short.u62", test::pattern_bytes(1000, 1));
  browse(AssetType::AudioU62, chosen({dir / "short.u62"}));
  ASSERT_TRUE(settles(AssetType::AudioU62));
  EXPECT_EQ(wizard()->item_status(AssetType::AudioU62), SetupItemStatus::Error);
  EXPECT_EQ(wizard()->item_messages(AssetType::AudioU62),
            std::vector<std::string>{"Audio ROM did not match the expected file size."});
  click("Next");
  EXPECT_EQ(wizard()->current_step(), 2);

  // Trying again with the right files verifies them.
  fill_cgm_table();
  EXPECT_EQ(wizard()->item_status(AssetType::CragmoorDrive), SetupItemStatus::Verified);
  EXPECT_TRUE(wizard()->item_messages(AssetType::CragmoorDrive).empty());
  EXPECT_EQ(wizard()->item_status(AssetType::AudioU62), SetupItemStatus::Verified);
}

// Loose ROMs picked together, a wrong one ahead of a good one: the row keeps the Error its task
// queued for the wrong ROM even when a frame takes that message while the task is still busy with
// the next ROM, as a busy machine may leave it.
TEST_F(SetupWizardTest, ARowKeepsTheErrorItsTaskQueuedBeforeItEnded) {
  open(1);
  click("Next");
  const std::vector<fs::path> roms = write_roms();
  test::write_bytes(dir / "short.u62", test::pattern_bytes(1000, 1));
  // The task is held where it takes the good ROM by its name, the wrong one's Error queued.
  held_log.emplace("could not be verified");
  browse(AssetType::AudioU62, chosen({dir / "short.u62", roms[1]}));
  ASSERT_TRUE(frames_until([&] { return held_log->reached(); }));
  // The frames since have taken the Error; the row shows its task still at work.
  EXPECT_EQ(wizard()->item_status(AssetType::AudioU62), SetupItemStatus::Verifying);
  held_log->release();
  ASSERT_TRUE(settles(AssetType::AudioU62));
  EXPECT_EQ(wizard()->item_status(AssetType::AudioU62), SetupItemStatus::Error);
  EXPECT_EQ(wizard()->item_messages(AssetType::AudioU62),
            std::vector<std::string>{"Audio ROM did not match the expected file size."});
  EXPECT_EQ(wizard()->item_status(AssetType::AudioU61), SetupItemStatus::Verified);
  frame();
  test::write_snapshot_png(test::snapshot_draw_data(ImGui::GetDrawData()),
                           test::ui_artifact_path("setup", "rom_error_queued_before_the_end.png"));
}

TEST_F(SetupWizardTest, ZippedRomsAndAChdDriveVerifyTheirRows) {
  open(1);
  click("Next");
  const fs::path raw = write_drive(DriveKind::Cragmoor, "cragmoor.raw");
  test::chdman_createhd(raw, dir / "cragmoor.chd");
  browse(AssetType::CragmoorDrive, chosen({dir / "cragmoor.chd"}));
  write_roms();
  test::make_zip(dir / "roms", dir / "roms.zip", {"audio.u62", "audio.u61", "audio.u53", "audio.u49"}, false);
  browse(AssetType::AudioU53, chosen({dir / "roms.zip"}));
  ASSERT_TRUE(settles(AssetType::AudioU53));
  for (AssetType t : {AssetType::CragmoorDrive, AssetType::AudioU62, AssetType::AudioU61, AssetType::AudioU53,
                      AssetType::AudioU49})
    EXPECT_EQ(wizard()->item_status(t), SetupItemStatus::Verified) << static_cast<int>(t);
}

TEST_F(SetupWizardTest, FailedExtractionMarksNothingKeepsSaveDataAndCanBeRetried) {
  open(2);
  click("Next");
  wizard()->set_variant(GameVariant::neoviste); // what choosing "Neovista: Arenaline" does
  const fs::path raw = write_drive(DriveKind::Neoviste, "neoviste.raw");
  browse(AssetType::NeovisteDrive, chosen({raw}));
  ASSERT_TRUE(settles(AssetType::NeovisteDrive));
  ASSERT_EQ(wizard()->item_status(AssetType::NeovisteDrive), SetupItemStatus::Verified);
  click("Next");
  ASSERT_EQ(wizard()->current_step(), 3);
  save_data.scores.retain = 0; // the user's choice, which a commit would reset
  click("Next");
  ASSERT_EQ(wizard()->current_step(), 4);

  // The drive disappears between verification and extraction.
  const fs::path moved = dir / "elsewhere.raw";
  fs::rename(raw, moved);
  click("Next");
  ASSERT_TRUE(frames_until([&] { return wizard()->current_step() == 4 && !wizard()->error_text().empty(); }));
  EXPECT_NE(wizard()->error_text().find("The extraction failed."), std::string::npos)
      << wizard()->error_text();
  EXPECT_FALSE(wizard()->is_done());
  EXPECT_FALSE(wizard()->can_close());
  EXPECT_EQ(config.neov_setup_complete, 0);
  EXPECT_EQ(Config(dir / "tarnvale.toml", true).neov_setup_complete, 0);
  EXPECT_EQ(store.installed_bits.load() & 0x300u, 0u);
  EXPECT_EQ(save_data.scores.retain, 0); // not committed
  // The drive's phantom files are what its import commits (its players file is not one the game reads).
  const auto saved_files = [&] {
    std::size_t n = 0;
    if (fs::exists(save_folder.root / "neovis"))
      for (const auto& e : fs::recursive_directory_iterator(save_folder.root / "neovis"))
        n += e.is_regular_file();
    return n;
  };
  EXPECT_EQ(saved_files(), 0u);
  EXPECT_TRUE(part_files().empty());
  click_in("Setup Error", "Close");
  EXPECT_TRUE(wizard()->error_text().empty());

  // Back in place, the same Next tries again and this time completes.
  fs::rename(moved, raw);
  click("Next");
  ASSERT_EQ(wizard()->current_step(), 5);
  ASSERT_TRUE(frames_until([&] { return wizard()->is_done(); }));
  EXPECT_EQ(config.neov_setup_complete, 1);
  EXPECT_EQ(config.neov_gameplay.variant, GameVariant::neoviste);
  EXPECT_EQ(save_data.scores.retain, 1); // committed (and cleared)
  EXPECT_GT(saved_files(), 0u);
  EXPECT_NE(store.installed_bits.load() & 0x100u, 0u);
  EXPECT_TRUE(part_files().empty());
  AssetStore::clear_instance();
}

TEST_F(SetupWizardTest, AFailedSaveDataCommitMarksNothingInstalledAndCanBeRetried) {
  open(2);
  click("Next");
  browse(AssetType::NeovisseDrive, chosen({write_drive(DriveKind::Neovisse, "neovisse.raw")}));
  ASSERT_TRUE(settles(AssetType::NeovisseDrive));
  ASSERT_FALSE(save_data.phantoms.files.empty());
  // The phantom files cannot be written: a file stands where their folder belongs.
  fs::create_directories(save_folder.root / "neovis");
  test::write_file(save_folder.root / "neovis" / "PHAN", std::vector<std::uint8_t>(3, 1));
  for (int i = 0; i < 3; ++i) click("Next");
  ASSERT_EQ(wizard()->current_step(), 5);
  ASSERT_TRUE(frames_until([&] { return !wizard()->error_text().empty(); }));
  EXPECT_NE(wizard()->error_text().find("The imported save data could not be written"), std::string::npos);
  EXPECT_NE(wizard()->error_text().find("PHAN"), std::string::npos) << wizard()->error_text();
  EXPECT_FALSE(wizard()->is_done());
  EXPECT_EQ(config.neov_setup_complete, 0);
  EXPECT_EQ(Config(dir / "tarnvale.toml", true).neov_setup_complete, 0);
  click_in("Setup Error", "Close");

  fs::remove(save_folder.root / "neovis" / "PHAN");
  ASSERT_TRUE(driver.click("Tarnvale Setup/SetupContent", {"Try Again"}));
  EXPECT_TRUE(wizard()->is_done());
  EXPECT_EQ(config.neov_setup_complete, 1);
  EXPECT_TRUE(fs::exists(save_folder.root / "neovis" / "PHAN" / "phan1_1.rom"));
  AssetStore::clear_instance();
}

TEST_F(SetupWizardTest, DamagedSaveDataOnTheDriveIsShownOnItsRow) {
  open(2);
  click("Next");
  // A players.rwm that claims three profiles and ends after the first.
  std::vector<std::uint8_t> players = {25, 3, 0, 0, 0};
  players.resize(players.size() + 516, 0x41);
  browse(AssetType::NeovisseDrive,
         chosen({write_drive(DriveKind::Neovisse, "neovisse.raw", {{"PLAYERS/players.rwm", players}})}));
  ASSERT_TRUE(settles(AssetType::NeovisseDrive));
  // The game data is fine; the row says why no save data comes from it.
  EXPECT_EQ(wizard()->item_status(AssetType::NeovisseDrive), SetupItemStatus::Verified);
  const std::vector<std::string> messages = wizard()->item_messages(AssetType::NeovisseDrive);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "The drive's save data cannot be imported: Invalid players file: the file ends before its last "
            "record");
  EXPECT_TRUE(save_data.players.empty());
  EXPECT_TRUE(save_data.phantoms.files.empty());
}

// players.rwm of version 25 holding one valid profile per name.
std::vector<std::uint8_t> players_file(std::initializer_list<const char*> names) {
  std::vector<std::uint8_t> out = {25, static_cast<std::uint8_t>(names.size()), 0, 0, 0};
  int n = 0;
  for (const char* name : names) {
    neov::PlayerProfile p{};
    std::strncpy(p.name.data(), name, 12);
    const std::string phone = "555000000" + std::to_string(n++);
    std::copy(phone.begin(), phone.end(), p.phone.begin());
    p.last_used = 1440;
    p.update_checksum();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&p);
    out.insert(out.end(), bytes, bytes + sizeof p);
  }
  // One size for every such file, so that a drive and its later state line up block for block.
  out.resize(1100, 0);
  return out;
}

// A save file whose entry claims more than the drive holds stays out of the import, named on the
// drive's row; the rest of the drive's save data comes in, and since its profiles come without
// their fast times the row says that those start empty. A damaged players file is told beside it.
TEST_F(SetupWizardTest, AnOversizedSaveFileOnTheDriveIsLeftOutAndNamedOnItsRow) {
  open(2);
  click("Next");
  const auto drive_with = [&](const std::string& name, std::vector<std::uint8_t> players) {
    auto drive = test::make_drive(DriveKind::Neovisse, {{"PLAYERS/players.rwm", std::move(players)}});
    auto bytes = drive.build();
    test::put_u32(bytes, drive.writer.byte_offset(drive.writer.header_block("PLAYERS/scores.rwm")) + 4,
                  static_cast<std::uint32_t>(bytes.size() + 1));
    test::write_file(dir / name, bytes);
    return dir / name;
  };
  const std::string left_out =
      "Save file is larger than the drive image and is left out as damaged:\nPLAYERS/scores.rwm";
  browse(AssetType::NeovisseDrive, chosen({drive_with("claims.raw", players_file({"ANN", "BOB"}))}));
  ASSERT_TRUE(settles(AssetType::NeovisseDrive));
  expect_only_scores_left_out(left_out, "oversized_save_file_row.png");

  std::vector<std::uint8_t> short_players = {25, 3, 0, 0, 0};
  short_players.resize(short_players.size() + 516, 0x41);
  browse(AssetType::NeovisseDrive, chosen({drive_with("claims-and-damaged.raw", short_players)}));
  ASSERT_TRUE(settles(AssetType::NeovisseDrive));
  EXPECT_EQ(
      wizard()->item_messages(AssetType::NeovisseDrive),
      (std::vector<std::string>{left_out, "The drive's save data cannot be imported: Invalid players file: "
                                          "the file ends before its last record"}));
  EXPECT_TRUE(save_data.players.empty());
}

// A CHD hunk of the drive's scores.rwm that fails its check leaves that file out, named on the
// drive's row, and nothing more: the profiles come in without their fast times, as the row says,
// and the drive's game data installs.
TEST_F(SetupWizardTest, ASaveFileThatCannotBeReadFromTheDriveIsLeftOutAndNamedOnItsRow) {
  open(2);
  click("Next");
  // Bytes no codec shrinks, which chdman stores as they are, over several hunks.
  const std::vector<std::uint8_t> scores = test::drive_file_bytes("PLAYERS/scores.rwm", 5 * 4096);
  auto drive = test::make_drive(DriveKind::Neovisse, {{"PLAYERS/players.rwm", players_file({"ANN", "BOB"})},
                                                      {"PLAYERS/scores.rwm", scores}});
  const std::vector<std::uint8_t> bytes = drive.build();
  test::write_file(dir / "neovisse.raw", bytes);
  test::chdman_createhd(dir / "neovisse.raw", dir / "neovisse.chd");
  test::damage_chd_hunk_within(dir / "neovisse.chd", bytes,
                               drive.writer.byte_offset(drive.writer.data_block("PLAYERS/scores.rwm")),
                               scores.size());
  browse(AssetType::NeovisseDrive, chosen({dir / "neovisse.chd"}));
  ASSERT_TRUE(settles(AssetType::NeovisseDrive));
  expect_only_scores_left_out(
      "Save file cannot be read from the drive image and is left out as damaged:\nPLAYERS/scores.rwm",
      "unreadable_save_file_row.png");

  for (int i = 0; i < 3; ++i) click("Next");
  ASSERT_TRUE(frames_until([&] { return wizard()->is_done(); }));
  EXPECT_EQ(wizard()->error_text(), "");
  EXPECT_TRUE(fs::exists(data_root / "neovisse" / "STATIC" / "objects.rom"));
  AssetStore::clear_instance();
}

// The drive's recent race times replace the player's own only when they hold a sound table, which
// a longer teams.rwm holds in its first 6736 bytes as the game reads it; its fast times come with
// its profiles or not at all, and then start empty, since the player's own name the profiles
// replaced. The row says what becomes of each file left out, and completing the setup does that.
TEST_F(SetupWizardTest, ADrivesFastAndRecentTimesReplaceThePlayersOwnOnlyWhereTheyStand) {
  open(2);
  click("Next");
  neov::RecentTimesTable table{};
  table.words[1][0][neov::recent_ring] = 123456;
  const std::vector<std::uint8_t> teams = neov::test::teams_file(table, 40);
  std::vector<std::uint8_t> longer_teams = teams;
  longer_teams.resize(6800, 0xEE);
  std::vector<std::uint8_t> damaged_teams = teams;
  damaged_teams[40] ^= 1;
  std::vector<std::uint8_t> damaged_scores = neov::test::scores_file(*std::make_unique<neov::ScoreTables>());
  damaged_scores[100] ^= 1;
  const std::string empty_times =
      "Save file holds no valid record and is left out; the fast times start empty, as the save folder's own "
      "belong to the profiles the drive's replace:\nPLAYERS/scores.rwm";

  browse(
      AssetType::NeovisseDrive,
      chosen({write_drive(DriveKind::Neovisse, "longer.raw",
                          {{"PLAYERS/teams.rwm", longer_teams}, {"PLAYERS/scores.rwm", damaged_scores}})}));
  ASSERT_TRUE(settles(AssetType::NeovisseDrive));
  EXPECT_EQ(wizard()->item_status(AssetType::NeovisseDrive), SetupItemStatus::Verified);
  EXPECT_EQ(wizard()->item_messages(AssetType::NeovisseDrive), std::vector<std::string>{empty_times});
  EXPECT_EQ(save_data.teams_bytes, teams);

  // The player's own records.
  const fs::path players_folder = save_folder.root / "neovis" / "PLAYERS";
  fs::create_directories(players_folder);
  const std::vector<std::uint8_t> own_teams = neov::test::teams_file(neov::RecentTimesTable{}, 10);
  auto own_tables = std::make_unique<neov::ScoreTables>();
  own_tables->mileage[0] = {0x80000000, 77, 0};
  const std::vector<std::uint8_t> own_scores = neov::test::scores_file(*own_tables);
  test::write_file(players_folder / "teams.rwm", own_teams);
  test::write_file(players_folder / "scores.rwm", own_scores);

  browse(
      AssetType::NeovisseDrive,
      chosen({write_drive(DriveKind::Neovisse, "damaged.raw",
                          {{"PLAYERS/teams.rwm", damaged_teams}, {"PLAYERS/scores.rwm", damaged_scores}})}));
  ASSERT_TRUE(settles(AssetType::NeovisseDrive));
  EXPECT_EQ(wizard()->item_messages(AssetType::NeovisseDrive),
            (std::vector<std::string>{
                "Save file holds no valid record and is left out; the save folder keeps its own:\n"
                "PLAYERS/teams.rwm",
                empty_times}));
  for (int i = 0; i < 3; ++i) click("Next");
  ASSERT_TRUE(frames_until([&] { return wizard()->is_done(); }));
  EXPECT_EQ(wizard()->error_text(), "");
  EXPECT_EQ(test::read_whole_file(players_folder / "teams.rwm"), own_teams);
  EXPECT_FALSE(fs::exists(players_folder / "teams.rwm.bak"));
  EXPECT_EQ(test::read_whole_file(players_folder / "scores.rwm"),
            neov::test::scores_file(*std::make_unique<neov::ScoreTables>()));
  EXPECT_EQ(test::read_whole_file(players_folder / "scores.rwm.bak"), own_scores);
  AssetStore::clear_instance();
}

// A small CHD of a large drive whose phantom entries each claim the most their format holds: those
// over one block hold no ghost there and stay out of the import, those over the drive's empty
// blocks hold more together than the image stores and stay out of the verification, each named on
// the drive's row. The import costs what an ordinary drive's does, and completing the setup writes
// the drive's sound ghosts and leaves the player's own files in place of the others.
TEST_F(SetupWizardTest, AHostileDrivesLeftOutSaveFilesAreNamedAndTheSaveFolderKeepsItsOwn) {
  open(2);
  click("Next");
  std::vector<std::string> phantoms;
  for (int track = 1; track <= 7; ++track)
    for (int slot = 1; slot <= 8; ++slot)
      phantoms.push_back(fmt::format("PHAN/phan{:d}_{:d}.rom", track, slot));
  const auto drive_chd = [&](const std::string& name, bool hostile) {
    auto drive = test::make_drive(DriveKind::Neovisse);
    for (const std::string& path : phantoms)
      if (!drive.files.contains(path)) drive.add(path, test::drive_file_bytes(path, 64));
    auto bytes = drive.build();
    for (const std::string& path : phantoms) {
      if (!hostile) break;
      const std::uint64_t header = drive.writer.byte_offset(drive.writer.header_block(path));
      test::put_u32(bytes, header + 4, static_cast<std::uint32_t>(drive_phantom_file_limit));
      // Tracks 4 to 7 run over the blocks past the written 4 MiB, which no file uses.
      if (path >= "PHAN/phan4") {
        test::put_u32(bytes, header + 24, 8192);
        test::put_u32(bytes, header + 28, static_cast<std::uint32_t>((drive_phantom_file_limit + 511) / 512));
      }
    }
    test::write_file(dir / "drive.img", bytes);
    fs::resize_file(dir / "drive.img", std::uint64_t{64} << 20);
    test::chdman_createhd(dir / "drive.img", dir / name);
    fs::remove(dir / "drive.img");
    return std::pair(dir / name, drive);
  };
  const auto imported = [&](const fs::path& image) {
    std::optional<test::AllocationWatch> watch;
    if (test::AllocationWatch::available()) watch.emplace();
    browse(AssetType::NeovisseDrive, chosen({image}));
    EXPECT_TRUE(settles(AssetType::NeovisseDrive));
    EXPECT_EQ(wizard()->item_status(AssetType::NeovisseDrive), SetupItemStatus::Verified);
    return watch ? watch->peak() : std::size_t{0};
  };
  const auto [ordinary, ordinary_drive] = drive_chd("ordinary.chd", false);
  const std::size_t ordinary_peak = imported(ordinary);
  EXPECT_EQ(save_data.phantoms.files.size(), 2u);

  // The player's own ghosts of two tracks.
  const fs::path phan = save_folder.root / "neovis" / "PHAN";
  fs::create_directories(phan);
  const std::vector<std::uint8_t> own = neov::test::phantom_file({99999});
  for (const char* name : {"phan1_2.rom", "phan4_1.rom"}) test::write_file(phan / name, own);

  const auto [hostile, hostile_drive] = drive_chd("hostile.chd", true);
  const std::size_t hostile_peak = imported(hostile);
  if (test::AllocationWatch::available()) {
    EXPECT_LT(hostile_peak, ordinary_peak + (std::size_t{16} << 20));
  }
  std::string over_one_block, over_empty_blocks;
  for (const std::string& path : phantoms) {
    if (path == "PHAN/phan1_1.rom") continue;
    std::string& list = path < "PHAN/phan4" ? over_one_block : over_empty_blocks;
    list += (list.empty() ? "" : ", ") + path;
  }
  EXPECT_EQ(wizard()->item_messages(AssetType::NeovisseDrive),
            (std::vector<std::string>{
                "Save files hold more than the drive image stores and are left out as damaged:\n" +
                    over_empty_blocks,
                "Save files hold no valid record and are left out; the save folder keeps its own:\n" +
                    over_one_block}));
  ASSERT_EQ(save_data.phantoms.files.size(), 1u);
  EXPECT_EQ(save_data.players.size(), 1u);
  frame();
  test::write_snapshot_png(test::snapshot_draw_data(ImGui::GetDrawData()),
                           test::ui_artifact_path("setup", "hostile_drive_row.png"));

  for (int i = 0; i < 3; ++i) click("Next");
  ASSERT_TRUE(frames_until([&] { return wizard()->is_done(); }));
  EXPECT_EQ(wizard()->error_text(), "");
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(phan)) written.insert(entry.path().filename().string());
  EXPECT_EQ(written, (std::set<std::string>{"phan1_1.rom", "phan1_2.rom", "phan4_1.rom"}));
  for (const char* name : {"phan1_2.rom", "phan4_1.rom"}) EXPECT_EQ(test::read_whole_file(phan / name), own);
  EXPECT_EQ(test::read_whole_file(phan / "phan1_1.rom"), hostile_drive.files.at("PHAN/phan1_1.rom"));
  AssetStore::clear_instance();
}

TEST_F(SetupWizardTest, ADeltaStillVerifyingHoldsTheWizardAndItsDrive) {
  open(2);
  click("Next");
  wizard()->set_variant(GameVariant::neoviste);
  // The drive as a CHD with one profile, and a delta CHD over it after more play.
  const fs::path raw =
      write_drive(DriveKind::Neoviste, "neoviste.raw", {{"PLAYERS/players.rwm", players_file({"ANN"})}});
  test::chdman_createhd(raw, dir / "neoviste.chd");
  const fs::path later =
      write_drive(DriveKind::Neoviste, "later.raw", {{"PLAYERS/players.rwm", players_file({"ANN", "BOB"})}});
  test::chdman_createhd(later, dir / "neoviste.dif", "-op '" + (dir / "neoviste.chd").string() + "'");
  browse(AssetType::NeovisteDrive, chosen({dir / "neoviste.chd"}));
  ASSERT_TRUE(settles(AssetType::NeovisteDrive));
  ASSERT_EQ(wizard()->item_status(AssetType::NeovisteDrive), SetupItemStatus::Verified);
  EXPECT_EQ(save_data.players.size(), 1u);

  block_pool();
  browse(AssetType::NeovisteDelta, chosen({dir / "neoviste.dif"}));
  ASSERT_EQ(wizard()->item_status(AssetType::NeovisteDelta), SetupItemStatus::Verifying);
  // Its drive cannot be changed under it, and the wizard waits for it, saying so.
  chooser->answers.push_back(chosen({raw}));
  EXPECT_TRUE(click_browse(AssetType::NeovisteDrive));
  EXPECT_EQ(chooser->opened, 2); // the drive's and the delta's dialogs only
  chooser->answers.clear();
  EXPECT_FALSE(wizard()->can_go_next());
  click("Next");
  EXPECT_EQ(wizard()->current_step(), 2);
  EXPECT_EQ(save_data.players.size(), 1u);

  gate.release();
  ASSERT_TRUE(settles(AssetType::NeovisteDelta));
  ASSERT_EQ(wizard()->item_status(AssetType::NeovisteDelta), SetupItemStatus::Verified);
  // The delta's save data is the one the wizard imports.
  EXPECT_EQ(save_data.players.size(), 2u);
  click("Next");
  EXPECT_EQ(wizard()->current_step(), 3);
}

TEST_F(SetupWizardTest, SwitchingEditionDropsTheOldRowsAndTheirTaskStillEnds) {
  open(2);
  click("Next");
  EXPECT_EQ(wizard()->current_variant(), GameVariant::neovisse);
  const fs::path raw = write_drive(DriveKind::Neovisse, "neovisse.raw");
  block_pool();
  browse(AssetType::NeovisseDrive, chosen({raw}));
  ASSERT_EQ(wizard()->item_status(AssetType::NeovisseDrive), SetupItemStatus::Verifying);
  wizard()->set_variant(GameVariant::neoviste);
  gate.release();
  EXPECT_EQ(wizard()->item_status(AssetType::NeovisseDrive), SetupItemStatus::Missing);
  ASSERT_TRUE(frames_until([&] { return !wizard()->has_tasks(); })) << "the orphaned task was never reaped";
  // Nothing of the other edition counts for this one.
  EXPECT_EQ(wizard()->source_type(), AssetType::None);
  // The delta row waits for its drive.
  EXPECT_TRUE(click_browse(AssetType::NeovisteDelta));
  EXPECT_EQ(chooser->opened, 1);
}

TEST_F(SetupWizardTest, BrowseWaitsForItsRowsTask) {
  open(1);
  click("Next");
  block_pool();
  browse(AssetType::CragmoorDrive, chosen({write_drive(DriveKind::Cragmoor, "cragmoor.raw")}));
  EXPECT_EQ(wizard()->item_status(AssetType::CragmoorDrive), SetupItemStatus::Verifying);
  chooser->answers.push_back(chosen({dir / "other.raw"}));
  EXPECT_TRUE(click_browse(AssetType::CragmoorDrive));
  EXPECT_EQ(chooser->opened, 1); // disabled while its own task runs
  chooser->answers.clear();
  gate.release();
  ASSERT_TRUE(settles(AssetType::CragmoorDrive));
  EXPECT_EQ(wizard()->item_status(AssetType::CragmoorDrive), SetupItemStatus::Verified);
}

TEST_F(SetupWizardTest, ClosingWhileATaskRunsCancelsAndWaitsForIt) {
  open(1);
  block_pool();
  wizard()->start_verification(AssetType::CragmoorDrive, {write_drive(DriveKind::Cragmoor, "cragmoor.raw")});
  std::thread release([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gate.release();
  });
  layer.close_window(CgmSetupWizard);
  frame(); // destroys the wizard: returns only once its queued task has seen the cancel
  release.join();
  EXPECT_EQ(layer.slot(CgmSetupWizard).window, nullptr);
  EXPECT_FALSE(fs::exists(data_root / "cragmoor"));
}

TEST_F(SetupWizardTest, ClosePromptAndRefusedCloseRequest) {
  open(1);
  EXPECT_FALSE(layer.request_close(CgmSetupWizard)); // opens the prompt instead
  frame();
  ASSERT_TRUE(test::ImGuiDriver::window_shown("Setup Incomplete"));
  click_in("Setup Incomplete", "Cancel");
  EXPECT_TRUE(layer.slot(CgmSetupWizard).open);
  click("Close");
  click_in("Setup Incomplete", "Close");
  EXPECT_FALSE(layer.slot(CgmSetupWizard).open);
}

TEST_F(SetupWizardTest, DialogFailureAndMissingChooser) {
  open(1);
  click("Next");
  browse(AssetType::HillrnDrive, FileDialogResult{FileDialogResult::Kind::Failed, {}, "Portal said no"});
  EXPECT_EQ(wizard()->error_text(), "Portal said no");
  click_in("Setup Error", "Close");
  EXPECT_TRUE(wizard()->error_text().empty());
  EXPECT_FALSE(wizard()->dialog_open());

  // Cancelled: nothing changes, and Browse works again at once.
  browse(AssetType::HillrnDrive, FileDialogResult{});
  EXPECT_EQ(wizard()->item_status(AssetType::HillrnDrive), SetupItemStatus::Missing);
  EXPECT_FALSE(wizard()->has_tasks());

  // No chooser on this desktop: the wizard asks for the path in a field of its own.
  browse(AssetType::HillrnDrive, FileDialogResult{FileDialogResult::Kind::Unavailable, {}, {}});
  ASSERT_TRUE(wizard()->path_prompt_open());
  frame();
  const fs::path raw = write_drive(DriveKind::Hillrn, "hillrn.raw");
  ImGui::GetIO().AddInputCharactersUTF8(raw.string().c_str());
  frame();
  frame();
  click_in("Select File", "Open");
  EXPECT_FALSE(wizard()->path_prompt_open());
  ASSERT_TRUE(settles(AssetType::HillrnDrive));
  EXPECT_EQ(wizard()->item_status(AssetType::HillrnDrive), SetupItemStatus::Verified);
}

} // namespace
} // namespace tvl
