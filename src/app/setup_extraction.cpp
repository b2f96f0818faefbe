// The setup wizard's storage and extraction steps, and the completion that marks the game
// installed once the extraction has succeeded.
#include "app/setup_wizard.hpp"

#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "core/task_pool.hpp"
#include "neov/save_data_store.hpp"
#include "ui/ui_text_format.hpp"

#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cfloat>
#include <chrono>

namespace tvl {

namespace {

// The id keeps the buttons apart: ImGui derives a button's identity from its label, and two equal
// sizes on one page would have the same label. Callers on the same page therefore pass different
// ids.
void draw_byte_size(const std::locale& locale, std::uint64_t bytes, int id) {
  ui::ByteSize size;
  ui::to_byte_size(&size, bytes);
  ImGui::PushID(id);
  ui::button_format(locale, "{:.4Lf} {}", size.value, size.unit);
  ImGui::PopID();
  ui::tooltip_format(locale, "{:L} bytes", bytes);
}

} // namespace

// Game 1 gets its drive type without a look at the recorded sources, so None comes back only for
// game 2 without a usable source or for another game number.
AssetType SetupWizard::source_type() const {
  if (game == 1) return AssetType::CragmoorDrive;
  if (game != 2) return AssetType::None;
  // Only the current edition's inputs: a source left by a switched-away edition never counts.
  const AssetType drive = variant_asset_type(variant);
  // The delta is tried first, so it wins when both it and its drive have a recorded path.
  for (const AssetType type : {delta_asset_type(drive), drive}) {
    if (type == AssetType::None) continue;
    if (const auto source = extractor.find_source(type); source && !source->path.empty()) return type;
  }
  return AssetType::None;
}

// Measures free space and adds up what the extraction needs. The time is stamped first, so a check
// that fails also waits out the interval before the next one.
void SetupWizard::refresh_space() {
  last_space_check = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  const AssetType type = source_type();
  space_error.clear();
  try {
    // Thrown and caught in this same function so that a missing drive and a failing
    // set_output_folder both end as a code in space_error.
    if (type == AssetType::None)
      throw std::filesystem::filesystem_error("No verified drive",
                                              std::make_error_code(std::errc::no_such_file_or_directory));
    extractor.set_output_folder(type);
  } catch (const std::filesystem::filesystem_error& e) {
    space_error = e.code();
  }
  if (!space_error) {
    // This overload reports failure through space_error instead of throwing, which is why the
    // error is tested again below.
    const std::filesystem::space_info info =
        std::filesystem::space(extractor.get_output_folder(), space_error);
    space = {info.capacity, info.free, static_cast<std::int64_t>(info.available)};
  }
  // If the folder could not be set, space still holds the numbers of an earlier check. With -1 the
  // page finds too little space even when nothing is required: -1 - 0 is below zero.
  if (space_error) space.available = -1;
  required_bytes = 0;
  for (const SetupItem& row : setup_item_table(game, variant)) {
    // Only what the extraction will copy: rows with prerequisites (delta CHDs) add nothing, and
    // an optional row counts only once verified.
    if (row.prerequisites != 0 || item_status(row.asset_type) != SetupItemStatus::Verified) continue;
    if (const auto source = extractor.find_source(row.asset_type))
      required_bytes += static_cast<std::int64_t>(source->size);
  }
}

void SetupWizard::draw_storage_page() {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  // INT64_MIN means a check is due now. It has to be tested before the subtraction, because now -
  // INT64_MIN would overflow. Otherwise the check is repeated after 5 seconds, counted in
  // nanoseconds.
  if (last_space_check == INT64_MIN || now - last_space_check > 5'000'000'000) refresh_space();
  const std::locale locale = ui::user_locale();
  const ImGuiStyle& style = ImGui::GetStyle();

  ui::text("The necessary files will be extracted and copied to the following folder:");
  ImGui::Spacing();
  ImGui::Indent();
  if (ctx->fonts.mono != nullptr) ImGui::PushFont(ctx->fonts.mono);
  ImGui::PushTextWrapPos(0.0f);
  // The string needs a name of its own: the view passed to ui::text points into it.
  const std::u8string folder = extractor.asset_folder(source_type()).u8string();
  ui::text(std::string_view(reinterpret_cast<const char*>(folder.data()), folder.size()));
  ImGui::PopTextWrapPos();
  if (ctx->fonts.mono != nullptr) ImGui::PopFont();
  ImGui::Unindent();
  ImGui::Spacing();
  ImGui::Dummy(ImVec2(0.0f, 2.0f * style.ItemSpacing.y));
  ui::text("Storage space:");
  ImGui::Indent();
  ImGui::AlignTextToFramePadding();
  ui::text("Required: ");
  ImGui::SameLine();
  // Clamped before the cast, since a negative number would turn into a huge unsigned one.
  draw_byte_size(locale, static_cast<std::uint64_t>(std::max<std::int64_t>(required_bytes, 0)), 1);
  if (space_error) {
    ui::text_format("Error: {}", space_error.message());
  } else {
    ImGui::AlignTextToFramePadding();
    ui::text("Available: ");
    ImGui::SameLine();
    draw_byte_size(locale, static_cast<std::uint64_t>(std::max<std::int64_t>(space.available, 0)), 2);
  }
  ImGui::Unindent();
  ImGui::Dummy(ImVec2(0.0f, 2.0f * style.ItemSpacing.y));
  // With 3000 bytes available and 5000 required, d is -2000 and the page asks for 2000 more. An
  // exact fit gives 0 and may proceed.
  const std::int64_t d = space.available - required_bytes;
  if (d < 0) {
    ui::hint_text(false,
                  "Not enough storage space available to proceed.\nSpace must be freed in order extract all "
                  "files successfully.");
    ImGui::AlignTextToFramePadding();
    ui::text("Additional space required: ");
    ImGui::SameLine();
    draw_byte_size(locale, static_cast<std::uint64_t>(-d), 3);
  } else {
    ui::text("Click \"Next\" to proceed with extracting data.");
  }
}

// Sets up the run's members, then queues the task under the key of the drive or delta. A non-zero
// extraction_mask together with extraction_key is how poll_tasks tells this task from a
// verification of the same row.
void SetupWizard::start_extraction() {
  if (game != 1 && game != 2) return;
  AssetType key;
  std::uint32_t mask;
  if (game == 1) {
    key = AssetType::CragmoorDrive;
    // The masks differ only in bit 0x40, added when the optional HillrnDrive row is verified.
    mask = item_status(AssetType::HillrnDrive) == SetupItemStatus::Verified ? 0x5F : 0x1F;
  } else {
    const AssetType drive = variant_asset_type(variant);
    const AssetType delta = delta_asset_type(drive);
    // A verified delta is extracted under its own bit alone; the drive's bit is not added to the
    // mask.
    key = item_status(delta) == SetupItemStatus::Verified ? delta : drive;
    mask = asset_type_bit(key);
  }
  extraction_mask = mask;
  extraction_key = key;
  // Idle with a non-zero mask means started but not ended, so the page does not start a second run
  // on its next frame.
  extraction_state = TaskState::Idle;
  extraction_errors.clear();
  extraction_text.clear();
  // The output folder follows the key's data set, whatever the storage page last looked at.
  try {
    extractor.set_output_folder(key);
  } catch (const std::filesystem::filesystem_error& e) {
    // No task is posted here, so the state is set directly; the page picks it up as an ended run
    // because the mask is already set.
    extraction_state = TaskState::Failed;
    extraction_errors.assign({std::string(e.what())});
    return;
  }
  // post_task expects this lock to be held.
  std::lock_guard guard(lock);
  if (shutting_down) return;
  auto& slot = task_statuses[key];
  // The task keeps a reference to this heap object, so it must outlive the task: poll_tasks erases
  // it only once the task's future is ready.
  slot = std::make_unique<TaskStatus>();
  TaskStatus& status = *slot;
  status.set_state(TaskState::Queued);
  const auto total = static_cast<std::uint64_t>(std::max<std::int64_t>(required_bytes, 0));
  post_task(key, std::packaged_task<int()>(
                     [this, &status, mask, total] { return extraction_task(status, mask, total); }));
}

// Runs as a pool task. poll_tasks discards the returned number and judges the run by the state in
// status. Exceptions are caught here because the future would otherwise rethrow them in
// poll_tasks.
int SetupWizard::extraction_task(TaskStatus& status, std::uint32_t mask, std::uint64_t total) {
  try {
    if (status.cancel_requested()) return 0;
    status.set_state(TaskState::Running);
    const bool ok = extractor.extract(status, mask, total);
    // A cancel between steps returns false without a state of its own.
    if (!is_final(status.state.load()))
      status.set_state(status.cancel_requested() ? TaskState::Cancelled
                       : ok                      ? TaskState::Succeeded
                                                 : TaskState::Failed);
    return ok ? 1 : 0;
  } catch (...) {
    status.end_with_current_exception();
  }
  return 0;
}

// The status exists only until poll_tasks reaps the task. After that the final state stands in for
// it and gives 100, also for a failed run; before a start the answer is 0.
double SetupWizard::extraction_progress() {
  std::lock_guard guard(lock);
  const auto it = task_statuses.find(extraction_key);
  if (it == task_statuses.end()) return is_final(extraction_state) ? 100.0 : 0.0;
  return std::clamp(it->second->progress.load(), 0.0, 100.0);
}

// The save data is committed first, since a failure there returns before done or a setup flag is
// set. Game 1 has no such step.
void SetupWizard::complete_installation() {
  if (game == 2 && save_data != nullptr) {
    try {
      save_data->commit();
    } catch (const std::exception& e) {
      // The game data is in place and the save folder as it was; the user tries again or goes
      // on without the drive's save data.
      spdlog::error("Setup: The imported save data could not be written: {}", e.what());
      error_message = std::string("The imported save data could not be written:\n") + e.what();
      commit_failed = true;
      return;
    }
  }
  commit_failed = false;
  done = true;
  if (config != nullptr) {
    // The folder, the setup flag and the variant are all set before save(), so one write holds
    // them together.
    config->set_asset_folder(extractor.data_root());
    (game == 1 ? config->cgm_setup_complete : config->neov_setup_complete) = 1;
    if (game == 2 && config->neov_gameplay.variant != variant) {
      config->neov_gameplay.changed = 1;
      config->neov_gameplay.variant = variant;
    }
    // The game is installed for this run either way; the settings are saved again at exit.
    try {
      config->save();
    } catch (const config_error& e) {
      spdlog::error("Setup: {}", e.what());
      error_message = std::string("The game is installed, but the settings could not be saved:\n") + e.what();
    }
  }
  // Reached after a failed settings save too, so the store learns of the installed game in this
  // run.
  if (asset_store != nullptr) asset_store->set_installed_variant(game, variant);
}

// Drives the run frame by frame: the first draw starts it, poll_tasks later records its end in
// extraction_state, and the next draw completes the installation or returns to the storage step.
void SetupWizard::draw_extraction_page() {
  if (extraction_mask == 0 && extraction_state == TaskState::Idle) start_extraction();
  double p = extraction_progress();
  const bool ended = extraction_mask != 0 && is_final(extraction_state);
  if (ended && !done) {
    if (extraction_state == TaskState::Succeeded) {
      // Without this test a failed commit would be repeated on every frame; after a failure only
      // the buttons below call it again.
      if (!commit_failed) complete_installation();
    } else {
      // Nothing is marked installed and no save data is committed; the user goes back to the
      // storage step and may try again from there.
      std::string text = extraction_state == TaskState::Cancelled ? "The extraction was cancelled."
                                                                  : "The extraction failed.";
      for (const std::string& line : extraction_errors) text += "\n" + line;
      spdlog::error("Setup: {}", text);
      error_message = text;
      // Mask and state are reset together because the start condition above tests both; coming
      // back to this page then begins a new run.
      extraction_mask = 0;
      extraction_state = TaskState::Idle;
      extraction_key = AssetType::None;
      // Makes the storage page measure the space again at its next draw instead of showing the
      // numbers from before the run.
      last_space_check = INT64_MIN;
      step = storage_step();
      return;
    }
  }
  if (done) p = 100.0;
  if (commit_failed) {
    ui::text("The game data is in place, but the imported save data could not be written.");
    ui::text("The save folder was left as it was.");
    ImGui::Spacing();
    if (ImGui::Button("Try Again")) complete_installation();
    ImGui::SameLine();
    // save_data needs no null test here: commit_failed is set only after a commit was attempted on
    // it.
    if (ImGui::Button("Continue Without Imported Save Data")) {
      // A factory reset commits nothing, so the save folder stays as it is.
      save_data->factory_reset = 1;
      complete_installation();
    }
    return;
  }
  ui::text("Progress:");
  const std::string overlay = fmt::format("{:.1f}%", p);
  // The bar takes a fraction and the overlay a percentage: 42.5 fills 0.425 and reads "42.5%". A
  // width of -FLT_MIN stretches the bar to the right edge.
  ImGui::ProgressBar(static_cast<float>(p / 100.0), ImVec2(-FLT_MIN, 0.0f), overlay.c_str());
  if (p <= 0.0)
    ui::text("Starting...");
  else if (p >= 100.0)
    ui::text("Done!");
  else
    ui::text_format("Extracting: {}", extraction_text);
}

} // namespace tvl
