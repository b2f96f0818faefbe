// The first-run setup window of one game: introduction, edition, asset table with file dialogs
// and background verification, save-data choice, storage check and extraction.
#pragma once

#include "ui/ui_window.hpp"
#include "platform/file_dialog.hpp"
#include "setup/asset_extractor.hpp"
#include "core/asset_types.hpp"
#include "setup/task_status.hpp"

#include <boost/container/small_vector.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace tvl {

class Application;
class AssetStore;
class Config;
class TaskPool;
class Window;

namespace neov {
class SaveDataStore;
}

enum class SetupItemStatus : std::uint32_t {
  Missing = 0,
  Error = 1,
  Verifying = 2,
  Verified = 3,
};

// One row of a game's item table.
struct SetupItem {
  std::string_view name;
  std::string_view description;
  std::uint8_t required;
  std::uint8_t multiple;
  AssetType asset_type;
  // AssetType bits that must be Verified before this row's Browse is enabled.
  std::uint32_t prerequisites;
  std::span<const platform::DialogFileFilter> filters;
};

struct SetupItemState {
  SetupItemStatus status = SetupItemStatus::Missing;
  std::uint8_t required = 0;
  boost::container::small_vector<std::string, 2> messages;
};

using SetupItemMap = std::unordered_map<AssetType, SetupItemState>;

// The rows for a game and variant; empty for any other combination.
std::span<const SetupItem> setup_item_table(std::uint8_t game, GameVariant variant);

// False as soon as a required item is not Verified; an optional one that is not sets
// *optional_missing.
bool all_required_items_verified(const SetupItemMap& items, bool* optional_missing);

class SetupWizard final : public UiWindow {
public:
  SetupWizard(UiContext* ctx, Application* app, Window* window, Config* config, AssetStore* asset_store,
              neov::SaveDataStore* save_data, std::uint8_t game);
  // Without an application (tests): the pool and the root of the extracted data are given.
  SetupWizard(UiContext* ctx, TaskPool* pool, Window* window, Config* config, AssetStore* asset_store,
              neov::SaveDataStore* save_data, std::uint8_t game, std::filesystem::path data_root);
  ~SetupWizard() override;

  void draw(bool* open) override;
  bool can_close() override;

  static bool can_go_back(std::uint8_t game, int step);
  bool can_go_next() const;
  void go_back();
  void go_next();
  int last_step() const { return game == 1 ? 4 : 5; }
  int storage_step() const { return game == 1 ? 3 : 4; }

  void reset_items();
  void reset_item(AssetType type);
  void browse_item(const SetupItem& row);
  void start_verification(AssetType type, std::vector<std::filesystem::path> paths);
  void poll_tasks();
  void start_extraction();
  void stop_tasks();
  // The AssetType whose folder receives the data; None when no drive is verified.
  AssetType source_type() const;
  void refresh_space();

  // What tests and the UI layer look at.
  int current_step() const { return step; }
  bool is_done() const { return done; }
  GameVariant current_variant() const { return variant; }
  void set_variant(GameVariant v);
  SetupItemStatus item_status(AssetType type) const;
  std::vector<std::string> item_messages(AssetType type) const;
  const std::string& error_text() const { return error_message; }
  void clear_error() { error_message.clear(); }
  std::uint32_t running_extraction_mask() const { return extraction_mask; }
  std::int64_t required_space() const { return required_bytes; }
  std::int64_t available_space() const { return space.available; }
  bool has_tasks();
  double extraction_progress();
  bool dialog_open() const { return pending_dialog_item != -1; }
  bool path_prompt_open() const { return path_prompt_item != -1; }
  AssetExtractor& engine() { return extractor; }

  Application* app;
  TaskPool* pool;
  Window* window;
  Config* config;
  AssetStore* asset_store;
  neov::SaveDataStore* save_data;
  const std::uint8_t game;

private:
  struct Space {
    std::uint64_t capacity = 0;
    std::uint64_t free = 0;
    std::int64_t available = 0;
  };

  // Dialog results travel from the dialog's thread to the UI thread through this inbox.
  struct DialogInbox {
    std::mutex mutex;
    // Dialog thread pushes, UI thread drains in poll_tasks; guarded by mutex.
    std::deque<platform::FileDialogResult> results;
  };

  void draw_content();
  void draw_action_row(ImVec2 centre);
  void draw_close_prompt(ImVec2 centre);
  void draw_error_prompt(ImVec2 centre);
  void draw_path_prompt(ImVec2 centre);
  void draw_cgm_intro();
  void draw_neov_intro();
  void draw_variant_page();
  void draw_save_import_page();
  void draw_asset_table();
  void draw_asset_row(const SetupItem& row);
  void draw_item_state(const SetupItemState& item);
  void draw_asset_summary();
  // The first row of the table whose input is still being verified; null when none.
  const SetupItem* verifying_row() const;
  // Takes the save data of the edition's verified drive (its delta CHD first) into the store
  // when that input changed. UI thread.
  void refresh_save_import();
  void draw_storage_page();
  void draw_extraction_page();
  void on_file_dialog_result(platform::FileDialogResult result);
  void complete_installation();
  void post_task(AssetType key, std::packaged_task<int()> task);
  const SetupItem* find_row(AssetType type) const;
  int verification_task(TaskStatus& status, AssetType type, std::vector<std::filesystem::path>& paths);
  int extraction_task(TaskStatus& status, std::uint32_t mask, std::uint64_t total);

  GameVariant variant = GameVariant::none;
  bool close_prompt_requested = false;
  bool done = false;
  // The extraction succeeded but the save data commit failed: the page offers to try again.
  bool commit_failed = false;
  // AssetType of the row whose file dialog is open; -1 when none. UI thread only.
  std::int16_t pending_dialog_item = -1;
  int step = 1;
  std::uint32_t extraction_mask = 0;
  std::string extraction_text;
  // Key of the running extraction task, and its final state once reaped (UI thread).
  AssetType extraction_key = AssetType::None;
  TaskState extraction_state = TaskState::Idle;
  boost::container::small_vector<std::string, 2> extraction_errors;
  // UI thread only: the poll writes it under `lock`, the pages read it without.
  SetupItemMap items;
  std::string error_message;
  // The save-data store belongs to the UI thread: tasks only record their drive's files, which
  // refresh_save_import takes in when the verified inputs have changed (stale).
  bool save_import_stale = true;
  AssetType imported_from = AssetType::None;
  std::filesystem::path imported_path;
  // Guards task_statuses, task_futures and the poll's item changes; never held while another
  // lock is taken.
  std::mutex lock;
  std::atomic<bool> shutting_down{false};
  // Statuses are heap nodes so a task's reference stays valid while the map rehashes.
  std::unordered_map<AssetType, std::unique_ptr<TaskStatus>> task_statuses;
  std::unordered_map<AssetType, std::future<int>> task_futures;
  // Messages about rows whose verification has not ended yet, in the order they came; each is
  // taken in by the poll that folds in its row's end (under `lock`).
  std::vector<StatusMessage> held_messages;
  std::int64_t last_space_check = INT64_MIN;
  Space space;
  std::error_code space_error;
  std::int64_t required_bytes = 0;
  // The path field shown when the desktop has no file chooser (UI thread).
  std::int16_t path_prompt_item = -1;
  bool path_prompt_opened = false;
  std::string path_prompt_text;
  std::shared_ptr<DialogInbox> dialog_inbox = std::make_shared<DialogInbox>();
  std::unique_ptr<platform::FileDialog> dialog;
  AssetExtractor extractor;
};

} // namespace tvl
