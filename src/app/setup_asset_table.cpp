// The setup wizard's asset table: item tables, file dialogs and the path field, verification
// tasks and the per-frame poll that folds task results and messages into the rows.
#include "app/setup_wizard.hpp"

#include "core/task_pool.hpp"
#include "render/window.hpp"
#include "neov/save_data_store.hpp"
#include "ui/ui_text_format.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <chrono>

namespace tvl {

namespace {

using platform::DialogFileFilter;

constexpr std::array<DialogFileFilter, 2> drive_filters = {
    DialogFileFilter{"CHD or Raw Hard Drive", "chd;raw;bin"}, DialogFileFilter{"All Files", "*"}};
constexpr std::array<DialogFileFilter, 2> audio_filters = {DialogFileFilter{"Audio ROMs", "u62;u61;u53;u49"},
                                                           DialogFileFilter{"ZIP File", "zip"}};
constexpr std::array<DialogFileFilter, 1> delta_filters = {DialogFileFilter{"delta CHD", "dif"}};

constexpr std::string_view drive_text = " CHD or raw hard drive dump";
constexpr std::string_view rom_text = " binary ROM dump";

const std::array<SetupItem, 6> cgm_items = {{
    {"cragmoor", drive_text, 1, 0, AssetType::CragmoorDrive, 0, drive_filters},
    {"audio.u62", rom_text, 1, 1, AssetType::AudioU62, 0, audio_filters},
    {"audio.u61", rom_text, 1, 1, AssetType::AudioU61, 0, audio_filters},
    {"audio.u53", rom_text, 1, 1, AssetType::AudioU53, 0, audio_filters},
    {"audio.u49", rom_text, 1, 1, AssetType::AudioU49, 0, audio_filters},
    {"hillrn", drive_text, 0, 0, AssetType::HillrnDrive, 0, drive_filters},
}};

const std::array<SetupItem, 2> neoviste_items = {{
    {"neoviste", drive_text, 1, 0, AssetType::NeovisteDrive, 0, drive_filters},
    {"neoviste.dif", " delta CHD", 0, 0, AssetType::NeovisteDelta, 0x100, delta_filters},
}};

const std::array<SetupItem, 2> neovisse_items = {{
    {"neovisse", drive_text, 1, 0, AssetType::NeovisseDrive, 0, drive_filters},
    {"neovisse.dif", " delta CHD", 0, 0, AssetType::NeovisseDelta, 0x200, delta_filters},
}};

constexpr ImU32 colour(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

} // namespace

std::span<const SetupItem> setup_item_table(std::uint8_t game, GameVariant variant) {
  if (game == 1) return cgm_items;
  if (game == 2 && variant == GameVariant::neoviste) return neoviste_items;
  if (game == 2 && variant == GameVariant::neovisse) return neovisse_items;
  return {};
}

bool all_required_items_verified(const SetupItemMap& items, bool* optional_missing) {
  for (const auto& [type, item] : items) {
    if (item.status == SetupItemStatus::Verified) continue;
    if (item.required == 1) return false;
    if (optional_missing != nullptr) *optional_missing = true;
  }
  return true;
}

const SetupItem* SetupWizard::find_row(AssetType type) const {
  for (const SetupItem& row : setup_item_table(game, variant))
    if (row.asset_type == type) return &row;
  return nullptr;
}

SetupItemStatus SetupWizard::item_status(AssetType type) const {
  const auto it = items.find(type);
  return it == items.end() ? SetupItemStatus::Missing : it->second.status;
}

std::vector<std::string> SetupWizard::item_messages(AssetType type) const {
  const auto it = items.find(type);
  if (it == items.end()) return {};
  return {it->second.messages.begin(), it->second.messages.end()};
}

bool SetupWizard::has_tasks() {
  std::lock_guard guard(lock);
  return !task_futures.empty();
}

void SetupWizard::reset_items() {
  save_import_stale = true;
  {
    std::lock_guard guard(lock);
    // Every running task is cancelled, also those of rows about to disappear: their results
    // no longer belong to any row.
    for (auto& [key, status] : task_statuses) status->request_cancel();
  }
  for (const auto& [type, source] : extractor.sources_snapshot()) extractor.erase_source(type);
  items.clear();
  for (const SetupItem& row : setup_item_table(game, variant))
    items.try_emplace(row.asset_type, SetupItemState{SetupItemStatus::Missing, row.required, {}});
}

void SetupWizard::reset_item(AssetType type) {
  const auto it = items.find(type);
  if (it == items.end()) return;
  save_import_stale = true;
  // A file picked again is taken in again, even under the same name.
  if (type == imported_from) imported_from = AssetType::None;
  it->second.status = SetupItemStatus::Missing;
  it->second.messages.clear();
  extractor.erase_source(type);
  for (const SetupItem& row : setup_item_table(game, variant))
    if ((row.prerequisites & asset_type_bit(type)) != 0) reset_item(row.asset_type);
}

void SetupWizard::draw_asset_table() {
  const float scale = ctx->interface_scale;
  ui::text("Press \"Browse\" next to each item to specify its location in order to continue.");
  ImGui::Spacing();
  const std::span<const SetupItem> table = setup_item_table(game, variant);
  if (table.empty()) return;
  if (ImGui::BeginTable("Assets", 4, ImGuiTableFlags_Borders, ImVec2(0.0f, 0.0f))) {
    ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_IndentEnable,
                            1.0f);
    ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_IndentEnable,
                            0.25f);
    ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_IndentEnable,
                            40.0f * scale);
    ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_IndentEnable,
                            0.25f);
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    if (ctx->fonts.regular != nullptr) ImGui::PushFont(ctx->fonts.regular);
    ImGui::TableSetColumnIndex(0);
    ImGui::Indent(5.0f * scale);
    ui::text_centered("Asset");
    ImGui::Unindent(5.0f * scale);
    ImGui::TableSetColumnIndex(1);
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    ImGui::TableSetColumnIndex(2);
    ui::text_centered("State");
    ImGui::TableSetColumnIndex(3);
    ui::text("Action");
    if (ctx->fonts.regular != nullptr) ImGui::PopFont();
    for (const SetupItem& row : table) draw_asset_row(row);
    ImGui::EndTable();
  }
  draw_asset_summary();
}

void SetupWizard::draw_asset_row(const SetupItem& row) {
  const auto it = items.find(row.asset_type);
  if (it == items.end()) return;
  const SetupItemState& item = it->second;
  const float scale = ctx->interface_scale;
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  ImGui::AlignTextToFramePadding();
  ImGui::Indent(5.0f * scale);
  if (ctx->fonts.mono != nullptr) ImGui::PushFont(ctx->fonts.mono);
  ui::text(row.name);
  if (ctx->fonts.mono != nullptr) ImGui::PopFont();
  ImGui::SameLine(0.0f, 0.0f);
  ui::text(row.description);
  if (!item.messages.empty()) {
    ImGui::Indent();
    ImGui::PushStyleColor(ImGuiCol_Text, ui::hint_colour);
    ImGui::PushTextWrapPos(0.0f);
    ui::text_format("Error: {}", item.messages.front());
    for (std::size_t i = 1; i < item.messages.size(); ++i) {
      ui::pull_cursor_up(ImGui::GetStyle());
      ui::text(item.messages[i]);
    }
    ImGui::Dummy(ImVec2(0.0f, 0.5f * ImGui::GetStyle().ItemSpacing.y));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::Unindent();
  }
  ImGui::Unindent(5.0f * scale);

  ImGui::TableSetColumnIndex(1);
  ImGui::AlignTextToFramePadding();
  ui::text_centered(row.required != 0 ? "Required" : "Optional");

  ImGui::TableSetColumnIndex(2);
  ImGui::AlignTextToFramePadding();
  draw_item_state(item);

  ImGui::TableSetColumnIndex(3);
  bool enabled = true;
  for (const AssetType prerequisite : asset_types_in_extraction_order(row.prerequisites))
    enabled = enabled && item_status(prerequisite) == SetupItemStatus::Verified;
  // A row's own task must end before another file is chosen for it: two tasks would share one
  // status and one source. So must the task of a row that builds on it (a delta CHD over its
  // drive): a new drive would leave that row verified over the old one.
  enabled = enabled && item.status != SetupItemStatus::Verifying;
  {
    std::lock_guard guard(lock);
    enabled = enabled && task_futures.find(row.asset_type) == task_futures.end();
    for (const SetupItem& other : setup_item_table(game, variant))
      if ((other.prerequisites & asset_type_bit(row.asset_type)) != 0)
        enabled = enabled && task_futures.find(other.asset_type) == task_futures.end();
  }
  ImGui::PushID(static_cast<int>(row.asset_type));
  if (!enabled) ImGui::BeginDisabled();
  if (ImGui::Button("Browse", ImVec2(0.0f, 0.0f))) browse_item(row);
  if (!enabled) ImGui::EndDisabled();
  ImGui::PopID();
}

void SetupWizard::draw_item_state(const SetupItemState& item) {
  const float scale = ctx->interface_scale;
  const auto glyph = [this](const char* text, ImU32 c) {
    if (ctx->fonts.icons != nullptr) ImGui::PushFont(ctx->fonts.icons);
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, c);
    ui::text_centered(text);
    ImGui::PopStyleColor();
    if (ctx->fonts.icons != nullptr) ImGui::PopFont();
  };
  switch (item.status) {
    case SetupItemStatus::Missing:
      glyph("\xee\xa4\x8e", item.required != 0 ? colour(220, 37, 37) : colour(224, 170, 4)); // U+E90E
      break;
    case SetupItemStatus::Error: glyph("\xee\xa4\x98", colour(220, 37, 37)); break; // U+E918
    case SetupItemStatus::Verifying:
      ui::spinner("##Verifying", 10.0f * scale, 4.0f * scale, colour(224, 170, 4));
      break;
    case SetupItemStatus::Verified: glyph("\xee\xa4\x8d", colour(22, 182, 0)); break; // U+E90D
    default: break;
  }
}

void SetupWizard::draw_asset_summary() {
  bool optional_missing = false;
  if (!all_required_items_verified(items, &optional_missing)) return;
  ImGui::Spacing();
  ui::text("All required files have been provided and can now be extracted or copied as needed.");
  if (const SetupItem* row = verifying_row()) {
    ui::text_format("Waiting for \"{}\" to finish verifying before continuing...", row->name);
    return;
  }
  if (optional_missing) ui::text("Additional optional items may be provided before continuing.");
  ui::text("Click \"Next\" to proceed.");
}

const SetupItem* SetupWizard::verifying_row() const {
  for (const SetupItem& row : setup_item_table(game, variant))
    if (item_status(row.asset_type) == SetupItemStatus::Verifying) return &row;
  return nullptr;
}

void SetupWizard::refresh_save_import() {
  save_import_stale = false;
  if (save_data == nullptr || game != 2) return;
  // The newest save data of this edition's verified inputs: the delta CHD's over its drive's.
  const AssetType drive = variant_asset_type(variant);
  std::optional<AssetSource> source;
  AssetType from = AssetType::None;
  for (const AssetType type : {delta_asset_type(drive), drive}) {
    if (type == AssetType::None || item_status(type) != SetupItemStatus::Verified) continue;
    source = extractor.find_source(type);
    if (source && !source->path.empty()) {
      from = type;
      break;
    }
  }
  const std::filesystem::path path = from != AssetType::None ? source->path : std::filesystem::path();
  // The same input as before keeps the store, and with it the user's choices.
  if (from == imported_from && path == imported_path) return;
  imported_from = from;
  imported_path = path;
  save_data->clear();
  if (from == AssetType::None) return;
  // The drive itself is good: a save file left out, or a damaged players file that keeps all its
  // save data out, is told on its row beside what its verification said (the save files it left
  // out).
  auto& messages = items[from].messages;
  const auto tell = [&messages](const std::string& text) {
    if (std::find(messages.begin(), messages.end(), text) == messages.end()) messages.push_back(text);
  };
  try {
    for (const std::string& text : save_data->import_from_drive(source->drive_files)) tell(text);
  } catch (const std::runtime_error& e) {
    tell(e.what());
  }
}

void SetupWizard::browse_item(const SetupItem& row) {
  if (pending_dialog_item != -1 || path_prompt_item != -1) {
    spdlog::error("Attempted to open a new file dialog when one was previously opened.");
    return;
  }
  pending_dialog_item = static_cast<std::int16_t>(row.asset_type);
  // The callback only hands the result over; the UI thread acts on it in poll_tasks.
  std::weak_ptr<DialogInbox> inbox = dialog_inbox;
  dialog = platform::show_open_file_dialog(
      [inbox](platform::FileDialogResult result) {
        if (const auto target = inbox.lock()) {
          std::lock_guard guard(target->mutex);
          target->results.push_back(std::move(result));
        }
      },
      window != nullptr ? window->sdl_window : nullptr, row.filters, row.multiple != 0);
}

void SetupWizard::on_file_dialog_result(platform::FileDialogResult result) {
  const auto key = static_cast<AssetType>(pending_dialog_item);
  pending_dialog_item = -1;
  switch (result.kind) {
    case platform::FileDialogResult::Kind::Failed:
      error_message = result.error;
      spdlog::error("SDL: DialogFileCallback error during file selection - {}", result.error);
      return;
    case platform::FileDialogResult::Kind::Unavailable:
      // No chooser on this desktop: the wizard asks for the path itself.
      path_prompt_item = static_cast<std::int16_t>(key);
      path_prompt_opened = false;
      path_prompt_text.clear();
      return;
    case platform::FileDialogResult::Kind::Chosen: break;
  }
  std::vector<std::filesystem::path> paths;
  for (const std::string& text : result.paths)
    paths.emplace_back(reinterpret_cast<const char8_t*>(text.c_str()));
  if (!paths.empty()) start_verification(key, std::move(paths));
}

void SetupWizard::draw_path_prompt(ImVec2 centre) {
  if (path_prompt_item == -1) return;
  if (!path_prompt_opened) {
    ImGui::OpenPopup("Select File");
    path_prompt_opened = true;
  }
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (!ui::begin_modal("Select File", *ctx)) {
    path_prompt_item = -1;
    return;
  }
  const SetupItem* row = find_row(static_cast<AssetType>(path_prompt_item));
  ui::text("No file chooser is available on this desktop.");
  ui::text_format("Enter the full path of {}:", row != nullptr ? row->name : std::string_view("the file"));
  ImGui::SetNextItemWidth(500.0f * ctx->interface_scale);
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const bool entered = ImGui::InputText("##Path", &path_prompt_text, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::Separator();
  const bool has_text = !path_prompt_text.empty();
  if (!has_text) ImGui::BeginDisabled();
  const bool open = ImGui::Button("Open", UiMetrics::dialog_button_size) || (entered && has_text);
  if (!has_text) ImGui::EndDisabled();
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel", UiMetrics::dialog_button_size);
  if (open || cancel) {
    const auto key = static_cast<AssetType>(path_prompt_item);
    path_prompt_item = -1;
    ImGui::CloseCurrentPopup();
    if (open) {
      std::vector<std::filesystem::path> paths;
      paths.emplace_back(reinterpret_cast<const char8_t*>(path_prompt_text.c_str()));
      start_verification(key, std::move(paths));
    }
  }
  ui::end_modal();
}

void SetupWizard::post_task(AssetType key, std::packaged_task<int()> task) {
  // Called with `lock` held.
  task_futures[key] = task.get_future();
  if (pool != nullptr) {
    pool->post(std::move(task));
  } else {
    // Without a pool nothing runs; the task ends at once as failed.
    task_statuses[key]->fail("No task pool to run the task on.");
    task();
  }
}

void SetupWizard::start_verification(AssetType type, std::vector<std::filesystem::path> paths) {
  reset_item(type);
  std::lock_guard guard(lock);
  if (shutting_down) return;
  if (task_futures.count(type) != 0) {
    // The previous task of this row has not been reaped yet; the Browse button is disabled
    // meanwhile, so this is a programming error, not a user's action.
    spdlog::error("Setup: A verification of {} is still running", asset_type_set_name(type));
    return;
  }
  auto& slot = task_statuses[type];
  slot = std::make_unique<TaskStatus>();
  TaskStatus& status = *slot;
  status.set_state(TaskState::Queued);
  // Verifying from now on, so that nothing goes ahead of it before the next poll.
  if (const auto item = items.find(type); item != items.end())
    item->second.status = SetupItemStatus::Verifying;
  post_task(type, std::packaged_task<int()>([this, &status, type, paths = std::move(paths)]() mutable {
              return verification_task(status, type, paths);
            }));
}

int SetupWizard::verification_task(TaskStatus& status, AssetType type,
                                   std::vector<std::filesystem::path>& paths) {
  try {
    if (status.cancel_requested()) return 0;
    status.set_state(TaskState::Running);
    const std::vector<std::filesystem::path> taken = std::move(paths);
    if (status.cancel_requested() || taken.empty()) return 0;
    const bool valid = extractor.validate(status, type, taken);
    // Loose audio ROMs end without a final state of their own; the result decides it.
    if (!is_final(status.state.load())) status.set_state(valid ? TaskState::Succeeded : TaskState::Failed);
    // The drive's save files travel with its recorded source; the UI thread, which alone uses
    // the save-data store, takes them in once the task has been reaped.
    return valid ? 1 : 0;
  } catch (...) {
    status.end_with_current_exception();
  }
  return 0;
}

void SetupWizard::poll_tasks() {
  // Dialog results first: they may post a task that this poll already sees.
  std::deque<platform::FileDialogResult> results;
  {
    std::lock_guard guard(dialog_inbox->mutex);
    results.swap(dialog_inbox->results);
  }
  for (platform::FileDialogResult& result : results) {
    dialog.reset();
    on_file_dialog_result(std::move(result));
  }

  std::lock_guard guard(lock);
  // The tasks that have ended, seen before the messages are taken: a task queues all its messages
  // before it ends, so each of these has its messages taken before its end is folded in, and its
  // Verified message never clears the texts the task ended with.
  std::vector<AssetType> ended;
  for (const auto& [key, future] : task_futures)
    if (future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) ended.push_back(key);

  // A row shows its own running verification as verifying, and its end is folded in from what its
  // messages said: a message about a row whose verification has not ended waits for that end, or
  // the verifying mark would hide the Error its task queued just before the end.
  const auto still_verifying = [&](AssetType type) {
    return !(type == extraction_key && extraction_mask != 0) && task_futures.count(type) != 0 &&
           std::find(ended.begin(), ended.end(), type) == ended.end();
  };
  const auto take = [&](const StatusMessage& message) {
    const std::string_view text = ui::message_text(message);
    if (message.kind == StatusMessageKind::Progress) {
      extraction_text.assign(text);
      return;
    }
    const auto item = items.find(message.type());
    if (item == items.end()) return;
    SetupItemState& row = item->second;
    if (message.kind == StatusMessageKind::Error)
      row.status = row.required != 0 ? SetupItemStatus::Error : SetupItemStatus::Missing;
    else
      row.status = static_cast<SetupItemStatus>(message.kind);
    row.messages.clear();
    if (!text.empty()) row.messages.emplace_back(text);
  };
  // The messages held before go first: they came before any in the queue.
  std::size_t held = 0;
  for (const StatusMessage& message : held_messages) {
    if (still_verifying(message.type()))
      held_messages[held++] = message;
    else
      take(message);
  }
  held_messages.resize(held);
  StatusMessage message;
  while (extractor.pop_status(message)) {
    if (message.kind != StatusMessageKind::Progress && still_verifying(message.type()))
      held_messages.push_back(message);
    else
      take(message);
  }
  for (auto it = task_futures.begin(); it != task_futures.end();) {
    const AssetType key = it->first;
    const bool ready = std::find(ended.begin(), ended.end(), key) != ended.end();
    const auto item = items.find(key);
    if (!ready) {
      // The extraction runs under its drive's key; that row stays as verified meanwhile.
      if (item != items.end() && !(key == extraction_key && extraction_mask != 0))
        item->second.status = SetupItemStatus::Verifying;
      ++it;
      continue;
    }
    const auto found = task_statuses.find(key);
    const TaskState state = found != task_statuses.end() ? found->second->state.load() : TaskState::Failed;
    const boost::container::small_vector<std::string, 2> errors =
        found != task_statuses.end() ? found->second->errors
                                     : boost::container::small_vector<std::string, 2>{};
    it->second.get();
    if (key == extraction_key && extraction_mask != 0) {
      // The extraction's end is the completion's business, not its drive row's.
      extraction_state = state;
      extraction_errors = errors;
    } else if (item == items.end()) {
      // A row removed by an edition switch: its task ended, so its status goes too, and
      // whatever it recorded is dropped.
      extractor.erase_source(key);
    } else {
      SetupItemState& row = item->second;
      // A task can succeed without having found its own row's file (an audio ROM picked in
      // another ROM's row): only a recorded source makes the row Verified.
      const auto source = extractor.find_source(key);
      if (state == TaskState::Succeeded && source && !source->path.empty()) {
        row.status = SetupItemStatus::Verified;
        row.messages.assign(errors.begin(), errors.end());
      } else {
        // A row an Error message already marked keeps it and its text unless the task has
        // texts of its own.
        if (row.status != SetupItemStatus::Error || !errors.empty()) row.status = SetupItemStatus::Missing;
        if (!errors.empty()) row.messages.assign(errors.begin(), errors.end());
        extractor.erase_source(key);
      }
    }
    task_statuses.erase(key);
    it = task_futures.erase(it);
    save_import_stale = true;
  }

  if (save_import_stale) refresh_save_import();
}

} // namespace tvl
