// The "Input" page: the gamepads and joysticks the program has met, connected or only saved,
// and their bindings edited in four sub-page tabs over working copies of the mapping maps.
#include "settings/input_settings_page.hpp"

#include "core/config.hpp"
#include "input/input_device.hpp"
#include "core/input_device_type.hpp"
#include "input/input_manager.hpp"
#include "settings/force_feedback_page.hpp"
#include "settings/game_axes_page.hpp"
#include "settings/game_buttons_page.hpp"
#include "settings/input_element_names.hpp"
#include "ui/ui_widgets.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <set>
#include <unordered_set>

namespace tvl {

namespace {

// Compares floats exactly, so the smallest slider movement counts as a change. A field added to
// AxisMapping must be added here too, or editing it would not mark the page as changed.
bool axes_equal(const AxisMapping& a, const AxisMapping& b) {
  return a.input == b.input && a.range_type == b.range_type && a.is_pedal == b.is_pedal &&
         a.start == b.start && a.end == b.end && a.rest_deadzone == b.rest_deadzone &&
         a.end_deadzone == b.end_deadzone && a.linearity == b.linearity;
}

template <class List>
bool axis_lists_equal(const List& a, const List& b) {
  // Passing both end iterators makes lists of different lengths compare unequal instead of reading
  // past the shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), axes_equal);
}

bool force_feedback_equal(const ForceFeedbackSettings& a, const ForceFeedbackSettings& b) {
  return a.enabled == b.enabled && a.global_gain == b.global_gain && a.gain_levels == b.gain_levels &&
         a.wheel_range == b.wheel_range;
}

// The name and device type are left out, so a mapping that differs only in those does not count as
// edited.
bool mappings_equal(const GamepadMapping& a, const GamepadMapping& b) {
  return a.guid == b.guid && a.hold_gear_after_press == b.hold_gear_after_press && a.buttons == b.buttons &&
         axis_lists_equal(a.axes, b.axes) && a.nav_buttons == b.nav_buttons;
}

bool mappings_equal(const JoystickMapping& a, const JoystickMapping& b) {
  return a.guid == b.guid && a.hold_gear_after_press == b.hold_gear_after_press && a.buttons == b.buttons &&
         axis_lists_equal(a.axes, b.axes) && a.hats == b.hats && a.nav_buttons == b.nav_buttons &&
         a.nav_hats == b.nav_hats && force_feedback_equal(a.force_feedback, b.force_feedback);
}

// With equal sizes, finding each key of a in b is enough, and b need not be walked as well. {A, B}
// against {A, C} passes the size test and fails when B is looked up.
template <class Map>
bool maps_equal(const Map& a, const Map& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, mapping] : a) {
    auto it = b.find(key);
    if (it == b.end() || !mappings_equal(mapping, it->second)) return false;
  }
  return true;
}

// Reduces a device type to the category that decides which mapping map holds its bindings: 3 for
// gamepads, 2 for joysticks.
std::uint8_t category_of(std::uint8_t type) {
  return static_cast<std::uint8_t>(input_device_category(static_cast<InputDeviceType>(type)));
}

} // namespace

bool gamepad_mapping_maps_equal(const GamepadMappingMap& a, const GamepadMappingMap& b) {
  return maps_equal(a, b);
}
bool joystick_mapping_maps_equal(const JoystickMappingMap& a, const JoystickMappingMap& b) {
  return maps_equal(a, b);
}

void InputPageContext::select_entry(const InputDeviceEntry& entry) {
  selected_id = entry.id;
  selected_instance = entry.instance;
  selected_type = entry.type;
  selected_category = entry.category;
}

void InputPageContext::select_device(const InputDevice& device) {
  selected_id = device.id;
  selected_instance = device.instance_id;
  selected_type = static_cast<std::uint8_t>(device.type);
  selected_category = category_of(selected_type);
}

// Compares the saved maps with the whole working maps, not just the selected device, so an edit
// still counts after another device is selected. Undoing an edit by hand clears the flag again.
void InputPageContext::update_differs() {
  differs = !(gamepad_mapping_maps_equal(config->gamepad_mappings, *gamepads) &&
              joystick_mapping_maps_equal(config->joystick_mappings, *joysticks));
}

// The context points at this page's own maps and the sub-pages keep a pointer to the context, so
// the page must stay at one address for its whole life. The order of the push_back calls is the
// order of the tabs.
InputSettingsPage::InputSettingsPage(UiContext* ctx, Config* config, InputManager* input)
    : SettingsPage(ctx, config, "Input", -1), input(input) {
  context.input = input;
  context.config = config;
  context.gamepads = &gamepads;
  context.joysticks = &joysticks;
  sub_pages.push_back(std::make_unique<GameAxesPage>(ctx, &context));
  sub_pages.push_back(std::make_unique<GameButtonsPage>(ctx, &context));
  sub_pages.push_back(std::make_unique<NavigationButtonsPage>(ctx, &context));
  sub_pages.push_back(std::make_unique<ForceFeedbackPage>(ctx, &context));
}

InputSettingsPage::~InputSettingsPage() {
  // SDL finds a watch by its callback and user data together, so both must match the pair given in
  // load(). Left registered, the watch would call into a destroyed page.
  if (watching) SDL_DelEventWatch(&InputSettingsPage::on_sdl_event, this);
}

// The working maps and device rows are filled before the sub-pages load and before SDL can report
// a removal through the watch.
void InputSettingsPage::load() {
  rebuild();
  for (auto& page : sub_pages) page->load();
  SDL_AddEventWatch(&InputSettingsPage::on_sdl_event, this);
  watching = true;
}

void InputSettingsPage::update_dirty() {
  context.update_differs();
  dirty = context.differs;
}

// Throws away unsaved edits by copying the saved maps again, then lists the connected devices
// followed by the mappings that are only saved. Both load() and revert() come through here. It
// takes the mutex itself, and std::mutex is not recursive, so it must not be called from draw(),
// which already holds it.
void InputSettingsPage::rebuild() {
  std::lock_guard lock(mutex);
  gamepads = config->gamepad_mappings;
  joysticks = config->joystick_mappings;
  const auto empty = std::vector<std::shared_ptr<InputDevice>>{};
  const auto& devices = input != nullptr ? input->device_list() : empty;
  known_device_count = devices.size();
  entries.clear();
  entries.reserve(gamepads.size() + joysticks.size() + devices.size());
  std::unordered_set<std::string> seen;
  for (const auto& d : devices) {
    if (!d) continue;
    const auto type = static_cast<std::uint8_t>(d->type);
    entries.push_back(InputDeviceEntry{d->name, d->id, type, category_of(type), d->instance_id});
    // An id seen here gets no second row from its saved mapping. Two connected devices with the
    // same id still get a row each, told apart by their instance.
    seen.insert(d->id);
  }
  for (const auto& [id, m] : gamepads)
    if (seen.count(id) == 0) entries.push_back({m.name, id, static_cast<std::uint8_t>(m.device_type), 3, -1});
  for (const auto& [id, m] : joysticks)
    if (seen.count(id) == 0) entries.push_back({m.name, id, static_cast<std::uint8_t>(m.device_type), 2, -1});
  // Rows with the same name are ordered by instance, which puts a disconnected one, with -1,
  // first.
  std::sort(entries.begin(), entries.end(), [](const InputDeviceEntry& a, const InputDeviceEntry& b) {
    return a.name != b.name ? a.name < b.name : a.instance < b.instance;
  });
  // An existing selection is kept, so reverting does not jump to another device.
  if (!devices.empty() && context.selected_id.empty()) {
    // The device that drives steering, else the first one.
    const std::size_t steering = input->steering_device.load();
    // The stored index may lie outside the list. With two devices, an index of 1 is used as it is
    // and an index of 5 falls back to 0.
    const std::size_t index = steering < devices.size() ? steering : 0;
    if (devices[index]) {
      context.select_device(*devices[index]);
      notify_device_selected();
    }
  }
  update_dirty();
}

void InputSettingsPage::notify_device_selected() {
  for (auto& page : sub_pages) page->on_device_selected();
}

void InputSettingsPage::select_entry(const InputDeviceEntry& entry) {
  context.select_entry(entry);
  notify_device_selected();
}

// Brings the rows up to date after the device count has grown, without touching edits in progress
// as rebuild() would. Rows with a known id take over the live instance, type and name, which
// revives a row that was marked disconnected. Ids without a row are collected first and appended
// afterwards. The caller must hold the mutex.
void InputSettingsPage::merge_new_devices() {
  // A set, so two new devices with the same id add one row.
  std::set<std::string> added;
  for (const auto& d : input->device_list()) {
    if (!d) continue;
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const InputDeviceEntry& e) { return e.id == d->id; });
    if (it == entries.end()) {
      added.insert(d->id);
      continue;
    }
    it->instance = d->instance_id;
    it->type = static_cast<std::uint8_t>(d->type);
    it->category = category_of(it->type);
    it->name = d->name;
  }
  for (const std::string& id : added) {
    const auto& list = input->device_list();
    auto d = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p && p->id == id; });
    // The lookup cannot fail, because each id in the set was taken from this same list a moment
    // ago.
    const auto type = static_cast<std::uint8_t>((*d)->type);
    entries.push_back({(*d)->name, id, type, category_of(type), (*d)->instance_id});
    // The default mapping the device stored when it connected joins the working copy unchanged.
    if (category_of(type) == 2 && config->joystick_mappings.count(id) != 0 && joysticks.count(id) == 0)
      joysticks.emplace(id, config->joystick_mappings.at(id));
    // Without this copy the working map would lack the id: the page would count as changed, draw()
    // would find no mapping to show, and commit() would erase the stored default. A mapping
    // already in the working copy is kept, with its edits.
    if (category_of(type) == 3 && config->gamepad_mappings.count(id) != 0 && gamepads.count(id) == 0)
      gamepads.emplace(id, config->gamepad_mappings.at(id));
  }
}

// Keeps the row and its mapping and only clears the instance, so the device is shown as
// disconnected and its configuration can be removed. Runs from SDL's event watch, hence the lock
// of its own.
void InputSettingsPage::mark_disconnected(std::int32_t instance) {
  std::lock_guard lock(mutex);
  for (InputDeviceEntry& e : entries) {
    if (e.instance == instance) {
      e.instance = -1;
      break;
    }
  }
}

// For removal events SDL puts the instance id in which, and the joystick and controller events
// hold that field at the same place, so jdevice serves both. SDL ignores the return value of a
// watch.
int InputSettingsPage::on_sdl_event(void* user_data, SDL_Event* event) {
  if (event->type == SDL_JOYDEVICEREMOVED || event->type == SDL_CONTROLLERDEVICEREMOVED)
    static_cast<InputSettingsPage*>(user_data)->mark_disconnected(event->jdevice.which);
  return 0;
}

// Drops the selected id from the rows and the working map only. The saved configuration keeps it
// until commit(), and a revert brings it back. The selection still names the removed id
// afterwards, and the next draw() moves it to the first row.
void InputSettingsPage::remove_configuration() {
  const std::string id = context.selected_id;
  const std::uint8_t category = context.selected_category;
  std::erase_if(entries, [&](const InputDeviceEntry& e) { return e.id == id; });
  if (category == 2) joysticks.erase(id);
  if (category == 3) gamepads.erase(id);
  update_dirty();
}

// Ids absent from the working maps are erased first, as setting the remaining ones would leave
// removed configurations behind. The devices are refreshed last, once the configuration holds the
// new mappings.
void InputSettingsPage::commit() {
  std::erase_if(config->gamepad_mappings, [&](const auto& kv) { return gamepads.count(kv.first) == 0; });
  std::erase_if(config->joystick_mappings, [&](const auto& kv) { return joysticks.count(kv.first) == 0; });
  for (const auto& [id, m] : gamepads) config->set_gamepad_mapping(id, m);
  for (const auto& [id, m] : joysticks) config->set_joystick_mapping(id, m);
  if (input != nullptr) refresh_input_device_mappings(*input);
}

// Each frame works out the shared sizes, merges new devices, settles the selection, finds its
// mapping and live device, and hands these to the open sub-page.
void InputSettingsPage::draw() {
  const float s = ctx->interface_scale;
  const ImGuiStyle& style = ImGui::GetStyle();
  context.item_spacing = style.ItemSpacing;
  {
    // The glyph has to be measured in the prompt font, as the regular font would give another
    // size.
    ImGui::PushFont(ctx->fonts.prompts);
    ImVec2 glyph = ImGui::CalcTextSize(prompt_glyph(0xEB55).data());
    ImGui::PopFont();
    // Room for "Unset" and "Clear" as well, whatever the prompt font holds.
    glyph.x = std::max(glyph.x, ImGui::CalcTextSize("Unset").x);
    context.prompt_button_size =
        ImVec2(glyph.x + 2.0f * style.FramePadding.x, glyph.y + 2.0f * style.FramePadding.y);
  }
  const ImVec2 w = context.prompt_button_size;
  // A height of 0 lets ImGui choose its normal frame height. For a prompt button of 40 by 30, the
  // graph becomes 290 by 52.5, and at scale 1 the binding column is 46 wide.
  context.clear_button_size = ImVec2(w.x, 0.0f);
  context.graph_size = ImVec2(7.25f * w.x, 1.75f * w.y);
  context.binding_column_width = 6.0f * s + w.x;

  // Held until the end of the frame, sub-page drawing included, so the rows stay put while they
  // are used. Nothing called below may pump SDL events: a removal reported on this thread would
  // lock the mutex a second time.
  std::lock_guard lock(mutex);
  ui::section_header(ctx->fonts.regular, "Input Devices");
  const std::size_t n = input != nullptr ? input->device_list().size() : 0;
  // Only growth calls for a merge, because the event watch handles removals. The count is stored
  // every frame, so a device that leaves and returns is seen as growth if a frame was drawn in
  // between.
  if (n > known_device_count) {
    merge_new_devices();
    context.update_differs();
  }
  known_device_count = n;

  // Both id and instance must match, so a row whose instance has changed no longer counts as
  // selected and the first row takes its place.
  auto selected = std::find_if(entries.begin(), entries.end(), [&](const InputDeviceEntry& e) {
    return e.id == context.selected_id && e.instance == context.selected_instance;
  });
  if (selected == entries.end() && !entries.empty()) {
    select_entry(entries.front());
    selected = entries.begin();
  }

  ImGui::Dummy(ImVec2(1.25f * context.item_spacing.x, 0.0f));
  ImGui::SameLine();
  ui::push_item_width(s, 3.0f);
  const bool none = entries.empty();
  if (none) ImGui::BeginDisabled();
  if (ImGui::BeginCombo("##Inputs", none ? "None" : selected->name.c_str())) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The instance and the index together keep the ids apart for devices that share a name.
      ImGui::PushID(entries[i].instance);
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(entries[i].name.c_str(),
                            entries.begin() + static_cast<std::ptrdiff_t>(i) == selected))
        select_entry(entries[i]);
      ImGui::PopID();
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (none) ImGui::EndDisabled();
  ImGui::PopItemWidth();
  if (none) {
    ui::hint_text(true,
                  "No gamepad or joystick-style inputs detected or previously mapped. Please connect an "
                  "appropriate device.");
    return;
  }
  // The selection may have changed in the combo.
  selected = std::find_if(entries.begin(), entries.end(), [&](const InputDeviceEntry& e) {
    return e.id == context.selected_id && e.instance == context.selected_instance;
  });
  if (selected == entries.end()) return;

  ImGui::SameLine();
  // Only a disconnected row can be removed, and one of type 1 cannot be removed at all.
  ImGui::BeginDisabled(selected->instance >= 0 || selected->type == 1);
  const bool remove = ui::font_button("Remove Configuration", ctx->fonts.regular, ImVec2(0.0f, 0.0f));
  ImGui::EndDisabled();
  if (remove) {
    remove_configuration();
    // Erasing rows has invalidated the iterator in selected, so nothing more is drawn this frame.
    return;
  }
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(fmt::format("Input Type: {}", input_device_type_display_name(
                                                           static_cast<InputDeviceType>(selected->type)))
                             .c_str());
  ImGui::Dummy(ImVec2(0.0f, 0.25f * context.item_spacing.y));

  GamepadMapping* gamepad = nullptr;
  JoystickMapping* joystick = nullptr;
  std::uint8_t type = 0;
  if (selected->category == 3) {
    auto it = gamepads.find(selected->id);
    if (it == gamepads.end()) return;
    gamepad = &it->second;
    // The saved type stands in while the device is away. A connected device replaces it below with
    // the type it reports.
    type = static_cast<std::uint8_t>(gamepad->device_type);
  } else if (selected->category == 2) {
    auto it = joysticks.find(selected->id);
    if (it == joysticks.end()) return;
    joystick = &it->second;
    type = static_cast<std::uint8_t>(joystick->device_type);
  } else {
    return;
  }
  InputDevice* device = nullptr;
  if (input != nullptr) {
    for (const auto& d : input->device_list()) {
      // A disconnected row holds -1, which matches no live device, so device stays null and the
      // page shows the hint.
      if (d && d->id == selected->id && d->instance_id == selected->instance) {
        device = d.get();
        type = static_cast<std::uint8_t>(d->type);
        break;
      }
    }
  }
  const bool connected = device != nullptr;
  const std::int32_t instance = connected ? device->instance_id : -1;
  if (!connected)
    ui::hint_text(true,
                  "Input settings cannot be changed when disconnected. To change settings for this input, "
                  "please reconnect the device.");
  ImGui::Dummy(ImVec2(0.0f, 0.25f * context.item_spacing.y));

  if (!ui::begin_tab_bar()) return;
  for (auto& page : sub_pages) {
    if (!page->visible) continue;
    // NoPushId stops the tab item from adding an id scope, so this one, built from the page's
    // name, keeps the widgets of the sub-pages apart.
    ImGui::PushID(page->name);
    ImGui::BeginDisabled(page->disabled);
    const bool open = ui::tab_item(ctx->fonts.regular, page->label, ImGuiTabItemFlags_NoPushId);
    ImGui::EndDisabled();
    if (open) {
      ImGui::Dummy(ImVec2(0.0f, context.item_spacing.y));
      // Exactly one of the two mapping pointers is set here, because the category branches above
      // return in the other cases.
      if (gamepad != nullptr)
        page->draw_gamepad(*selected, *gamepad, type, connected, instance, device);
      else
        page->draw_joystick(*selected, *joystick, type, connected, instance, device);
      ImGui::Dummy(ImVec2(0.0f, context.item_spacing.y));
      ImGui::EndTabItem();
    }
    ImGui::PopID();
  }
  ImGui::EndTabBar();
}

} // namespace tvl
