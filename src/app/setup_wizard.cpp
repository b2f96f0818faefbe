// The setup wizard's window: frame, steps and navigation, prompts, introductions, edition and
// save-data choices, and the shutdown of its tasks.
#include "app/setup_wizard.hpp"

#include "app/application.hpp"
#include "core/task_pool.hpp"
#include "core/user_folders.hpp"
#include "neov/save_data_store.hpp"
#include "ui/ui_text_format.hpp"
#include "ui/ui_widgets.hpp"

#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

namespace tvl {

SetupWizard::SetupWizard(UiContext* ctx, Application* app, Window* window, Config* config,
                         AssetStore* asset_store, neov::SaveDataStore* save_data, std::uint8_t game)
    : SetupWizard(ctx, app != nullptr ? &app->task_pool : nullptr, window, config, asset_store, save_data,
                  game, user_data_folder()) {
  this->app = app;
}

SetupWizard::SetupWizard(UiContext* ctx, TaskPool* pool, Window* window, Config* config,
                         AssetStore* asset_store, neov::SaveDataStore* save_data, std::uint8_t game,
                         std::filesystem::path data_root)
    : UiWindow(ctx, game == 1   ? CgmSetupWizard
                    : game == 2 ? NeovSetupWizard
                                : TopWindow),
      app(nullptr),
      pool(pool),
      window(window),
      config(config),
      asset_store(asset_store),
      save_data(save_data),
      game(game),
      extractor(std::move(data_root)) {
  reset_items();
  if (save_data != nullptr) save_data->clear();
}

SetupWizard::~SetupWizard() {
  // The dialog first: its thread must not be left waiting on a chooser nobody will read.
  dialog.reset();
  stop_tasks();
}

void SetupWizard::stop_tasks() {
  std::lock_guard guard(lock);
  shutting_down.exchange(true);
  for (auto& [key, status] : task_statuses) status->request_cancel();
  while (!task_futures.empty()) {
    for (auto it = task_futures.begin(); it != task_futures.end();) {
      if (it->second.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) {
        task_statuses.erase(it->first);
        it = task_futures.erase(it);
      } else {
        ++it;
      }
    }
  }
  task_statuses.clear();
}

bool SetupWizard::can_close() {
  if (!done) close_prompt_requested = true;
  return done;
}

bool SetupWizard::can_go_back(std::uint8_t game, int step) {
  return step >= 2 && !(game == 1 && step == 4) && !(game == 2 && step == 5);
}

void SetupWizard::go_back() { step = std::max(step, 2) - 1; }

void SetupWizard::go_next() { step = std::min(step + 1, last_step()); }

bool SetupWizard::can_go_next() const {
  const bool enough_space = space.available >= required_bytes;
  if (game == 1) {
    switch (step) {
      case 1: return true;
      case 2: return all_required_items_verified(items, nullptr) && verifying_row() == nullptr;
      case 3: return enough_space;
      case 4: return done;
      default: return false;
    }
  }
  if (game == 2) {
    switch (step) {
      case 1: return true;
      case 2: return all_required_items_verified(items, nullptr) && verifying_row() == nullptr;
      case 3: return true;
      case 4: return enough_space;
      case 5: return done;
      default: return false;
    }
  }
  return false;
}

void SetupWizard::set_variant(GameVariant v) {
  variant = v;
  reset_items();
}

void SetupWizard::draw(bool* open) {
  if (!*open) return;
  poll_tasks();
  const ImVec2 viewport = ImGui::GetMainViewport()->Size;
  const ImVec2 centre(viewport.x * 0.5f, viewport.y * 0.5f);
  if (!draw_backdrop(viewport, centre)) return;
  const float scale = ctx->interface_scale;
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(std::min(800.0f * scale, viewport.x), std::min(600.0f * scale, viewport.y)),
                           ImGuiCond_Always);
  if (!ui::begin_window("Tarnvale Setup", ctx->fonts.semibold, nullptr,
                        ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                            ImGuiWindowFlags_NoSavedSettings))
    return;
  draw_content();
  draw_action_row(centre);
  draw_error_prompt(centre);
  draw_path_prompt(centre);
  ImGui::End();
}

void SetupWizard::draw_content() {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float scale = ctx->interface_scale;
  const ImVec2 size(0.0f, -ui::action_bar_reserve(scale));
  if (ImGui::BeginChild("SetupContent", size, false,
                        ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NavFlattened |
                            ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::PushTextWrapPos(800.0f * scale - 2.0f * style.ScrollbarSize - 2.0f * style.ItemSpacing.x);
    if (game == 1) {
      switch (step) {
        case 1: draw_cgm_intro(); break;
        case 2:
          if (variant != GameVariant::cragmoor) set_variant(GameVariant::cragmoor);
          draw_asset_table();
          break;
        case 3: draw_storage_page(); break;
        case 4: draw_extraction_page(); break;
        default: break;
      }
    } else if (game == 2) {
      switch (step) {
        case 1: draw_neov_intro(); break;
        case 2: draw_variant_page(); break;
        case 3: draw_save_import_page(); break;
        case 4: draw_storage_page(); break;
        case 5: draw_extraction_page(); break;
        default: break;
      }
    }
    ImGui::PopTextWrapPos();
  }
  ImGui::EndChild();
}

void SetupWizard::draw_action_row(ImVec2 centre) {
  ImGui::Separator();
  if (!ui::begin_action_bar(done ? 1 : 3)) return;
  if (ctx->fonts.regular != nullptr) ImGui::PushFont(ctx->fonts.regular);
  if (done) {
    if (ImGui::Button("Done", UiMetrics::action_button_size))
      ctx->actions->push(UiAction::close_window(kind));
  } else {
    if (ImGui::Button("Close", UiMetrics::action_button_size)) ImGui::OpenPopup("Setup Incomplete");
    if (close_prompt_requested) {
      if (!ImGui::IsPopupOpen("Setup Incomplete")) ImGui::OpenPopup("Setup Incomplete");
      close_prompt_requested = false;
    }
    draw_close_prompt(centre);
    ImGui::TableSetColumnIndex(2);
    const bool back = can_go_back(game, step);
    if (!back) ImGui::BeginDisabled();
    if (ImGui::Button("Back", UiMetrics::action_button_size)) go_back();
    if (!back) ImGui::EndDisabled();
    ImGui::TableSetColumnIndex(3);
    const bool next = can_go_next();
    if (!next) ImGui::BeginDisabled();
    if (ImGui::Button("Next", UiMetrics::action_button_size)) go_next();
    if (!next) ImGui::EndDisabled();
  }
  if (ctx->fonts.regular != nullptr) ImGui::PopFont();
  ui::end_action_bar();
}

void SetupWizard::draw_close_prompt(ImVec2 centre) {
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (!ui::begin_modal("Setup Incomplete", *ctx)) return;
  ui::text_centered("Setup is incomplete.");
  ImGui::Spacing();
  ui::text_centered("Are you sure you would like to close the");
  ui::move_cursor_up(ImGui::GetStyle());
  ui::text_centered("setup wizard?");
  ImGui::Separator();
  if (ImGui::Button("Cancel", UiMetrics::dialog_button_size)) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  if (ImGui::Button("Close", UiMetrics::dialog_button_size)) {
    ImGui::CloseCurrentPopup();
    ctx->actions->push(UiAction::close_window(kind));
  }
  ImGui::SetItemDefaultFocus();
  ui::end_modal();
}

void SetupWizard::draw_error_prompt(ImVec2 centre) {
  if (error_message.empty()) return;
  // Opened again only when it is not open: reopening every frame restarts its appearance.
  if (!ImGui::IsPopupOpen("Setup Error")) ImGui::OpenPopup("Setup Error");
  ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (!ui::begin_modal("Setup Error", *ctx)) return;
  ImGui::Dummy(ImVec2(300.0f * ctx->interface_scale, 0.0f));
  ui::text("An error occurred:");
  ImGui::Spacing();
  ImGui::PushTextWrapPos(0.0f);
  ui::text(error_message);
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  ImGui::Separator();
  ImVec2 saved;
  ui::begin_measure(saved);
  ImGui::Button("Close", UiMetrics::dialog_button_size);
  const ImVec2 size = ui::end_measure();
  ImGui::SetCursorPos(saved);
  ImGui::SetCursorPosX(saved.x + std::max(0.0f, 0.5f * (ImGui::GetContentRegionAvail().x - size.x)));
  if (ImGui::Button("Close", UiMetrics::dialog_button_size)) {
    error_message.clear();
    ImGui::CloseCurrentPopup();
  }
  ImGui::SetItemDefaultFocus();
  ui::end_modal();
}

void SetupWizard::draw_cgm_intro() {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImFont* mono = ctx->fonts.mono;
  const auto mono_text = [mono](auto draw) {
    if (mono != nullptr) ImGui::PushFont(mono);
    draw();
    if (mono != nullptr) ImGui::PopFont();
  };
  ui::text("For this game, \"Cragmoor\" assets are required. This includes the following files:");
  ImGui::Spacing();
  ui::bullet_text("A copy of a \"Cragmoor\" arcade hard drive:");
  ImGui::Indent();
  mono_text([] { ui::bullet_text("cragmoor"); });
  ImGui::SameLine(0.0f, 0.0f);
  ui::text(" CHD or raw hard drive dump");
  ImGui::Unindent();
  ImGui::Spacing();
  ui::bullet_text("All four Audio ROMs:");
  ImGui::Indent();
  mono_text([] {
    for (const char* rom : {"audio.u62", "audio.u61", "audio.u53", "audio.u49"}) ui::bullet_text(rom);
  });
  ImGui::Unindent();
  ImGui::Spacing();
  ImGui::PushTextWrapPos(0.0f);
  ui::text("Optionally, a copy of the original \"Hillrun\" hard drive (");
  ImGui::SameLine(0.0f, 0.0f);
  mono_text([] { ui::text("\"hillrn\""); });
  ImGui::SameLine(0.0f, 0.0f);
  ui::text(" CHD or raw hard drive dump)");
  ui::pull_cursor_up(style);
  ui::text("adds the white color option to the original 8 cars.");
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  ui::text(
      "If these are all available, click \"Next\" to begin specifying their locations or \"Close\" to quit "
      "the setup process.");
}

void SetupWizard::draw_neov_intro() {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImFont* mono = ctx->fonts.mono;
  const float w = 2.0f * style.FramePadding.x + (mono != nullptr ? mono->FontSize : ImGui::GetFontSize());
  const auto mono_text = [mono](const char* s) {
    if (mono != nullptr) ImGui::PushFont(mono);
    ui::text(s);
    if (mono != nullptr) ImGui::PopFont();
  };
  ui::text_format("For this game, \"{}\" assets are required. The following are supported:", "Neovista");
  ImGui::Spacing();
  for (const auto& [title, set] :
       {std::pair{"Neovista: Brightline", "neovisse"}, std::pair{"Neovista: Arenaline", "neoviste"}}) {
    ui::bullet_text_format("\"{}\" arcade hard drive", title);
    ImGui::Indent(w);
    ui::text("(");
    ImGui::SameLine(0.0f, 0.0f);
    mono_text(set);
    ImGui::SameLine(0.0f, 0.0f);
    ui::text(" CHD or raw hard drive dump)");
    ImGui::Unindent(w);
    ImGui::Spacing();
  }
  ui::text_format("Note: The original \"{}\" is not currently supported.", "Neovista");
  ImGui::Spacing();
  ImGui::PushTextWrapPos(0.0f);
  ui::text("Optionally, if a CHD is provided, a delta CHD (");
  ImGui::SameLine(0.0f, 0.0f);
  mono_text(".dif");
  ImGui::SameLine(0.0f, 0.0f);
  ui::text(" file) allows player profiles, phantom");
  ui::pull_cursor_up(style);
  ui::text("photons, and fast times to be imported.");
  ImGui::PopTextWrapPos();
  ImGui::Spacing();
  ui::text(
      "Player profiles, phantom photons, and fast times may still be imported through the base CHD or the "
      "raw hard drive dump of the game.");
  ImGui::Spacing();
  ui::text(
      "If these are all available, click \"Next\" to begin specifying their locations or \"Close\" to quit "
      "the setup process.");
}

void SetupWizard::draw_variant_page() {
  ui::text_format("Select the version of \"{}\" that will be provided:", "Neovista");
  ImGui::Spacing();
  if (variant == GameVariant::none) set_variant(GameVariant::neovisse);
  const std::uint8_t v = static_cast<std::uint8_t>(variant);
  const char* preview = v == 5 ? "Neovista: Brightline" : v == 4 ? "Neovista: Arenaline" : "Unknown";
  if (ImGui::BeginCombo("##Variant", preview, 0)) {
    if (ImGui::Selectable("Neovista: Brightline", v == 5)) set_variant(GameVariant::neovisse);
    if (ImGui::Selectable("Neovista: Arenaline", v == 4)) set_variant(GameVariant::neoviste);
    ImGui::EndCombo();
  }
  draw_asset_table();
}

void SetupWizard::draw_save_import_page() {
  ui::text(
      "Player profiles, Phantom Photons, and Fast Times may be imported. Please select the option you would "
      "like to proceed with.");
  ImGui::Spacing();
  ui::text(
      "Note that save data can be imported again or reset later from this game's \"Game Settings\" menu.");
  ImGui::Spacing();
  if (save_data == nullptr) return;
  neov::SaveDataStore& store = *save_data;
  if (ImGui::RadioButton("Import data", store.factory_reset == 0)) store.factory_reset = 0;
  if (ImGui::RadioButton("Start from scratch (\"Factory Reset\")", store.factory_reset != 0))
    store.factory_reset = 1;
  ImGui::Spacing();
  const bool reset = store.factory_reset != 0;
  if (reset) ImGui::BeginDisabled();
  if (ImGui::Button("Select Profiles", ImVec2(0.0f, 0.0f)))
    ctx->actions->push(UiAction::open_window(SaveData));
  ImGui::SameLine();
  ui::text_format("Profiles: {:d}/{:d}", reset ? 0 : store.players.kept_count,
                  reset ? std::size_t{0} : store.players.records.size());
  bool keep_times = !reset && store.scores.retain != 0;
  if (ImGui::Checkbox("Retain Fast Times", &keep_times)) store.scores.retain = keep_times ? 1 : 0;
  bool keep_ghosts = !reset && store.phantoms.retain != 0;
  if (ImGui::Checkbox("Retain Phantom Photons (Ghosts)", &keep_ghosts))
    store.phantoms.retain = keep_ghosts ? 1 : 0;
  if (reset) ImGui::EndDisabled();
  ImGui::Dummy(ImVec2(0.0f, 2.0f * ImGui::GetStyle().ItemSpacing.y));
  ui::text("When finished, click \"Next\" to proceed.");
}

} // namespace tvl
