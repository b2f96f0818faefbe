// The input settings: element names and glyphs, the binding rules of the sub-pages, and the
// page over real SDL virtual devices: listed, bound, applied to tarnvale.toml and used by the
// device in the next frame; pictures of the tabs kept for a person to look at.
#include "core/config.hpp"
#include "app/system_settings_window.hpp"
#include "app/ui_layer.hpp"
#include "input/input_manager.hpp"
#include "input/joystick_device.hpp"
#include "settings/force_feedback_page.hpp"
#include "settings/game_axes_page.hpp"
#include "settings/game_buttons_page.hpp"
#include "settings/input_element_names.hpp"
#include "support/bare_imgui_context.hpp"
#include "support/temp_dir.hpp"
#include "support/ui_items.hpp"
#include "support/ui_snapshot.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace tvl {
namespace {

// The first argument is the device type and the second the element number, and both matter: button
// 4 is "Back" for type 15 but "Select" for type 14. Numbers outside a table give "Unknown" instead
// of failing.
TEST(InputElementNames, FamiliesNamesAndGlyphs) {
  EXPECT_EQ(gamepad_button_name(13, 0), "A Button");
  EXPECT_EQ(gamepad_button_name(15, 4), "Back");
  EXPECT_EQ(gamepad_button_name(14, 4), "Select");
  // Type 17 names button 0 but has nothing for button 5. The name then falls back to "Unknown" and
  // the glyph to a null pointer, so callers must test the glyph before drawing it.
  EXPECT_EQ(gamepad_button_name(17, 5), "Unknown");
  EXPECT_EQ(gamepad_button_glyph(17, 5), nullptr);
  EXPECT_EQ(gamepad_button_name(17, 0), "Cross");
  EXPECT_EQ(gamepad_button_name(20, 4), "+ Button");
  EXPECT_EQ(gamepad_button_name(13, 22), "Unknown");
  EXPECT_EQ(gamepad_axis_name(16, 4), "L2 (Left Trigger)");
  EXPECT_EQ(gamepad_axis_name(18, 5), "ZR Button");
  EXPECT_EQ(gamepad_axis_name(13, 9), "Unknown");
  EXPECT_EQ(gamepad_axis_glyph(13, 0), "\xee\xad\xa2");      // U+EB62
  EXPECT_STREQ(gamepad_button_glyph(14, 4), "\xee\xac\x95"); // U+EB15, the Xbox 360 table
  EXPECT_STREQ(gamepad_button_glyph(13, 4), "\xee\xac\xa9"); // U+EB29, generic
  EXPECT_EQ(std::string(joystick_axis_label(7)), "Axis 7");
  EXPECT_EQ(std::string(joystick_axis_label(123)), "Axis 123");
  EXPECT_EQ(std::string(joystick_hat_label(0, 1)), "Hat 0 - Up");
  // Hat values are SDL's direction bits: 1 up, 2 right, 4 down, 8 left. 3 is up and right
  // together, and a diagonal has no label of its own.
  EXPECT_EQ(std::string(joystick_hat_label(1, 3)), "Hat 1 - Unknown");
  // Only the single digits 0 to 9 have a glyph. Larger numbers give an empty string, not a null
  // pointer.
  EXPECT_EQ(joystick_number_glyph(10), "");
  EXPECT_EQ(joystick_number_glyph(1), "\xee\xaf\x8d"); // U+EBCD
  EXPECT_EQ(hat_direction_glyph(8), "\xee\xac\xb6");   // U+EB36
}

class InputPageRules : public ::testing::Test {
protected:
  // The context keeps raw pointers to the fixture's own members, so pages built on it inside a
  // test body are gone before what they point to.
  InputPageRules() : config(dir / "tarnvale.toml", true) {
    context.config = &config;
    context.gamepads = &gamepads;
    context.joysticks = &joysticks;
  }
  // Must stay the first member: the path of config is built from it, and reverse destruction keeps
  // the directory in place until config is gone.
  test::TempDir dir;
  Config config;
  GamepadMappingMap gamepads;
  JoystickMappingMap joysticks;
  InputPageContext context;
  UiContext ui;
};

TEST_F(InputPageRules, AxisCapturesSetTheRangeFromTheDirection) {
  GameAxesPage page(&ui, &context);
  JoystickMapping js("Wheel", "1-2", InputDeviceType::wheel_and_pedals);
  js.axes.resize(4);
  // The sign of the captured value picks the direction. Turning to +12000 gives the full range
  // from -32768 to 32767; the same turn read as -12000 on the next axis gives the mirrored range.
  page.bind_joystick_axis(js, AxisInput::steering, 0, 12000);
  EXPECT_EQ(js.axes[0].start, -32768);
  EXPECT_EQ(js.axes[0].end, 32767);
  EXPECT_EQ(js.axes[0].range_type, AxisRangeType::negative_to_positive);
  page.bind_joystick_axis(js, AxisInput::steering, 1, -12000);
  EXPECT_EQ(js.axes[1].start, 32767);
  EXPECT_EQ(js.axes[1].range_type, AxisRangeType::positive_to_negative);
  // A joystick pedal takes the sign the other way round from steering: +20000 gives a range that
  // starts at 32767 and ends at -32768. Binding axis 7 in a list of four also grows the list to
  // eight, and the entries skipped over, such as 5, stay unset.
  page.bind_joystick_axis(js, AxisInput::accelerator, 7, 20000);
  ASSERT_EQ(js.axes.size(), 8u);
  EXPECT_EQ(js.axes[7].start, 32767);
  EXPECT_EQ(js.axes[7].end, -32768);
  EXPECT_FALSE(js.axes[5].is_set());
  EXPECT_EQ(js.axes[0].input, AxisInput::steering); // joysticks keep both axes on one input

  GamepadMapping pad("Pad", "3-4", InputDeviceType::xbox_one);
  // A gamepad trigger rests at 0, so its range starts there and ends at the extreme on the
  // captured side: 32767 for +20000, -32768 for -20000.
  page.bind_gamepad_axis(pad, AxisInput::accelerator, 5, 20000);
  EXPECT_EQ(pad.axes[5].start, 0);
  EXPECT_EQ(pad.axes[5].end, 32767);
  EXPECT_EQ(pad.axes[5].range_type, AxisRangeType::zero_to_positive);
  page.bind_gamepad_axis(pad, AxisInput::accelerator, 1, -20000);
  EXPECT_EQ(pad.axes[1].end, -32768);
  EXPECT_FALSE(pad.axes[5].is_set()); // a gamepad input has one axis
}

TEST_F(InputPageRules, ButtonBindingsFollowTheSlotRules) {
  GameButtonsPage buttons(&ui, &context);
  NavigationButtonsPage nav(&ui, &context);
  GamepadMapping pad("Pad", "3-4", InputDeviceType::xbox_one);
  // One action may sit on more buttons than the page can show. The three slots take the lowest
  // numbers, so button 3 keeps its binding but appears in none of them.
  for (int b : {0, 1, 2, 3}) buttons.bind_gamepad_button(pad, GameAction::gear_up, b);
  const GamepadActionSlots slots = gamepad_action_slots(pad);
  EXPECT_EQ(slots[static_cast<std::size_t>(GameAction::gear_up)], (std::array<std::int32_t, 3>{0, 1, 2}));
  EXPECT_EQ(pad.buttons[3], GameAction::gear_up); // bound, just not shown
  buttons.bind_gamepad_button(pad, GameAction::view2, 0);
  EXPECT_EQ(pad.buttons[0], GameAction::view2); // one action per button

  // Navigation keys are stricter than game actions: a key has one button, so binding Back to 5
  // clears it from 4.
  nav.bind_gamepad_button(pad, MenuNavKey::back, 4);
  nav.bind_gamepad_button(pad, MenuNavKey::back, 5);
  EXPECT_EQ(pad.nav_buttons[4], MenuNavKey::none);
  EXPECT_EQ(gamepad_navigation_buttons(pad)[static_cast<std::size_t>(MenuNavKey::back)], 5);

  JoystickMapping js("Stick", "5-6", InputDeviceType::flight_stick);
  js.buttons.assign(12, GameAction::none);
  // A JoystickBinding is kind, number and hat value, with kind 0 for a button and 1 for a hat.
  // Button 20 lies past the 12 entries, so the list grows to 21 and the gap is filled with
  // GameAction::none.
  buttons.bind_joystick_element(js, GameAction::abort, JoystickBinding{0, 20, 0});
  ASSERT_EQ(js.buttons.size(), 21u);
  EXPECT_EQ(js.buttons[15], GameAction::none);
  EXPECT_EQ(js.buttons[20], GameAction::abort);
  // Hat 0 pushed up. Hat bindings share the three slots with buttons and are told apart by their
  // kind.
  buttons.bind_joystick_element(js, GameAction::gear_up, JoystickBinding{1, 0, 1});
  const JoystickActionSlots jslots = joystick_action_slots(js);
  EXPECT_EQ(jslots[static_cast<std::size_t>(GameAction::gear_up)][0].kind, 1);
  EXPECT_EQ(jslots[static_cast<std::size_t>(GameAction::gear_up)][0].hat_value, 1);
  // Lists of 256 or more buttons are walked only as far as a slot's byte reaches.
  js.buttons.assign(300, GameAction::view1);
  // All 300 buttons hold the action, so the slots take 0, 1 and 2 and the last slot shows button
  // 2.
  EXPECT_EQ(joystick_action_slots(js)[static_cast<std::size_t>(GameAction::view1)][2].number, 2);
}

// The navigation page drawn as a row a key: a bound key's Clear button unbinds it, a gamepad's
// button as a joystick's hat, and leaves the other keys bound.
TEST_F(InputPageRules, ANavigationKeysClearButtonUnbindsIt) {
  const test::BareImGuiContext imgui(ImVec2(1280, 720));
  NavigationButtonsPage nav(&ui, &context);
  InputDeviceEntry entry;
  // The window name is part of every item's ID, so it has to match the one used in clear_of.
  const auto frame = [](const std::function<void()>& draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 720));
    ImGui::Begin("##Navigation", nullptr, ImGuiWindowFlags_NoDecoration);
    draw();
    ImGui::End();
    ImGui::EndFrame();
  };
  // Rebuilds the ID that ImGui gives the button by hashing the same chain the page pushes: window,
  // "ButtonMappings", the key as an integer, "Clear". A change to any link in the page must be
  // repeated here, or the press reaches no button.
  const auto clear_of = [](MenuNavKey key) {
    const ImGuiID table = test::item_id(test::window_id("##Navigation"), "ButtonMappings");
    return test::item_id(test::item_id(table, static_cast<int>(key)), "Clear");
  };
  // The first frame lays the button out so that there is something to press; the two after it let
  // the press run through the page's code.
  const auto press_clear = [&](MenuNavKey key, const std::function<void()>& draw) {
    frame(draw);
    test::press_item(clear_of(key));
    frame(draw);
    frame(draw);
  };

  GamepadMapping pad("Pad", "3-4", InputDeviceType::xbox_one);
  nav.bind_gamepad_button(pad, MenuNavKey::back, 5);
  nav.bind_gamepad_button(pad, MenuNavKey::up, 11);
  press_clear(MenuNavKey::back, [&] { nav.draw_gamepad(entry, pad, 0, true, 0, nullptr); });
  EXPECT_EQ(pad.nav_buttons[5], MenuNavKey::none);
  EXPECT_EQ(pad.nav_buttons[11], MenuNavKey::up);

  JoystickMapping js("Stick", "5-6", InputDeviceType::flight_stick);
  // Hat 0 pushed down (4), which is stored in nav_hats under make_hat_key(0, 4). Clearing it
  // removes the key from the map, while a cleared button keeps its place in the list and becomes
  // MenuNavKey::none.
  nav.bind_joystick_element(js, MenuNavKey::escape, JoystickBinding{1, 0, 4});
  nav.bind_joystick_element(js, MenuNavKey::action, JoystickBinding{0, 2, 0});
  press_clear(MenuNavKey::escape, [&] { nav.draw_joystick(entry, js, 0, true, 0, nullptr); });
  EXPECT_FALSE(js.nav_hats.contains(make_hat_key(0, 4)));
  // Fatal, because the next line would otherwise read past the end of the list.
  ASSERT_GT(js.nav_buttons.size(), 2u);
  EXPECT_EQ(js.nav_buttons[2], MenuNavKey::action);
  press_clear(MenuNavKey::action, [&] { nav.draw_joystick(entry, js, 0, true, 0, nullptr); });
  EXPECT_EQ(js.nav_buttons[2], MenuNavKey::none);
}

// The arguments are the wanted range, the lowest and the highest: 1080 is cut to 900, and 10 is
// raised to 40.
TEST(ForceFeedbackPage, WheelRangeIsLimitedToTheModel) {
  EXPECT_EQ(ForceFeedbackPage::limited_range(270, 40, 900), 270);
  EXPECT_EQ(ForceFeedbackPage::limited_range(1080, 40, 900), 900);
  EXPECT_EQ(ForceFeedbackPage::limited_range(10, 40, 900), 40);
}

TEST(ResponseGraph, SamplesFollowTheMapping) {
  AxisResponseGraph graph;
  // The range is start, end and the distance between them: 32767 here, and 65535 for the steering
  // axis that runs from -32768 to 32767.
  const AxisMapping pedal(AxisInput::accelerator, AxisRange{0, 32767, 32767}, 1.0f, 0.0f, 0.0f);
  update_response_graph(graph, pedal, false);
  EXPECT_FLOAT_EQ(graph.xs[0], 0.0f);
  EXPECT_NEAR(graph.ys[1023], 1.0f, 1e-4f);
  EXPECT_NEAR(graph.ys[512], graph.xs[512], 1e-3f); // linear
  const AxisMapping steer(AxisInput::steering, AxisRange{-32768, 32767, 65535}, 2.0f, 0.1f, 0.0f);
  // The last argument makes the graph two-sided: x starts at -1 for steering, where the pedal's
  // starts at 0.
  update_response_graph(graph, steer, true);
  EXPECT_NEAR(graph.xs[0], -1.0f, 1e-6f);
  // With 1024 evenly spaced samples from -1 to 1, sample 511 lies at about -0.001, far inside the
  // dead zone of 0.1, so the output is exactly 0.
  EXPECT_FLOAT_EQ(graph.ys[511], 0.0f); // inside the rest dead zone
  EXPECT_NEAR(graph.ys[1023], 1.0f, 1e-4f);
}

// The page over real SDL devices.
class InputPageDevices : public ::testing::Test {
protected:
  void SetUp() override {
    ::setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
    // SDL reads the variable above as a hint; without it, joystick events are dropped while no
    // window has the focus. If this check fails, the test body is skipped but TearDown still runs,
    // where resetting the empty pointers does nothing.
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
    config = std::make_unique<Config>(dir / "tarnvale.toml", true);
    input = std::make_unique<InputManager>(*config);
    layer = std::make_unique<UiLayer>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      config.get(), nullptr, nullptr, input.get(), nullptr);
    frame();
  }
  // Runs in reverse order of SetUp: the layer points to the input manager and the configuration,
  // and the input manager was built on the configuration. SDL_Quit comes last so that the devices
  // are let go while SDL is still running.
  void TearDown() override {
    layer.reset();
    input.reset();
    config.reset();
    SDL_Quit();
  }
  void frame() {
    input->begin_frame();
    SDL_Event event;
    // Values set on a virtual joystick take effect only when SDL next updates its joysticks, which
    // happens here. Tests therefore set a button first and then call frame().
    SDL_PumpEvents();
    while (SDL_PollEvent(&event)) {
      layer->handle_event(event);
      input->handle_event(event);
    }
    // Merged only after the queue is empty, so that the layer drawn next sees this frame's input.
    input->merge_device_states();
    layer->begin_frame();
    layer->process_actions(running, requested);
    layer->render(nullptr);
    layer->end_frame();
  }
  // A frame of a running game: input only, no interface.
  void input_frame() {
    input->begin_frame();
    SDL_Event event;
    SDL_PumpEvents();
    while (SDL_PollEvent(&event)) input->handle_event(event);
    input->merge_device_states();
  }
  // Returns the SDL device index, or a negative number on failure. The index is what detaching
  // needs; it is not the instance id that the page entries and captures use.
  int attach_joystick() {
    SDL_VirtualJoystickDesc desc{};
    // SDL refuses a description whose version does not match, so zeroing the struct is not enough.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_WHEEL;
    desc.naxes = 3;
    desc.nbuttons = 12;
    desc.nhats = 1;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x5678;
    desc.name = "Virtual Wheel";
    return SDL_JoystickAttachVirtualEx(&desc);
  }
  void select_tab(const char* label) {
    // A fatal check leaves only this helper, not the test that called it: the failure is recorded
    // and the test goes on with the old tab.
    ASSERT_TRUE(test::select_tab(label)) << "no tab " << label;
    frame();
    frame();
  }
  // Draws nothing itself: it saves the draw data of the last finished frame, so call frame()
  // first.
  void snapshot(const char* name) {
    test::write_snapshot_png(test::snapshot_draw_data(ImGui::GetDrawData()),
                             test::ui_artifact_path("settings", name));
  }

  test::TempDir dir;
  // Held by pointer because they can be built only after SDL_Init has run in SetUp.
  std::unique_ptr<Config> config;
  std::unique_ptr<InputManager> input;
  std::unique_ptr<UiLayer> layer;
  bool running = true;
  std::uint8_t requested = 0;
};

TEST_F(InputPageDevices, AttachedDevicesAreListedBoundAppliedAndUsed) {
  const int index = attach_joystick();
  ASSERT_GE(index, 0) << SDL_GetError();
  frame();
  ASSERT_EQ(input->device_list().size(), 1u);
  layer->open_window(SystemSettings);
  frame();
  frame();
  // The slot owns the window and drops it on closing, so this reference and those taken from it
  // are valid only until close_window below.
  auto& window = static_cast<SystemSettingsWindow&>(*layer->slot(SystemSettings).window);
  InputSettingsPage& page = window.input_page;
  ASSERT_EQ(page.entries.size(), 1u);
  EXPECT_EQ(page.entries[0].name, "Virtual Wheel");
  EXPECT_GE(page.entries[0].instance, 0);
  select_tab("Input");
  snapshot("input_game_axes.png");
  // This tab lies inside the Input page, so "Input" has to be selected first.
  select_tab("Game Buttons");
  snapshot("input_game_buttons.png");
  select_tab("Force Feedback");
  snapshot("input_force_feedback.png");

  // Capture a button as the popup would, bind it to View 2, apply.
  const std::string id = page.entries[0].id;
  // The page's working copy. Edits here reach neither the configuration nor the device until
  // apply().
  JoystickMapping& working = page.joysticks.at(id);
  input->begin_binding_capture(page.entries[0].instance, 2, capture_kind_button);
  SDL_Joystick* js = SDL_JoystickFromInstanceID(page.entries[0].instance);
  ASSERT_NE(js, nullptr);
  SDL_JoystickSetVirtualButton(js, 7, SDL_PRESSED);
  frame();
  const std::int32_t captured = input->captured_input.load();
  // The low byte of a captured value is its kind, and 0 means a button; from_captured unpacks the
  // rest.
  ASSERT_EQ(captured & 0xff, 0);
  // The cast relies on the Game Buttons page being second in sub_pages. If the order changes, this
  // index must follow.
  static_cast<GameButtonsPage&>(*page.sub_pages[1])
      .bind_joystick_element(working, GameAction::view2, JoystickBinding::from_captured(captured));
  EXPECT_TRUE(page.is_dirty());
  window.apply();
  EXPECT_FALSE(page.is_dirty());
  std::stringstream text;
  text << std::ifstream(dir / "tarnvale.toml").rdbuf();
  EXPECT_NE(text.str().find("view2"), std::string::npos) << text.str();

  // A capture whose popup is gone (the window closed under it, another prompt took its place)
  // ends with it: the next press is not swallowed.
  SDL_JoystickSetVirtualButton(js, 7, SDL_RELEASED);
  // Button 7 is still down from the first capture; it is let go so that a later press counts as a
  // new one.
  frame();
  input->begin_binding_capture(page.entries[0].instance, 2, capture_kind_button);
  frame(); // no popup shows it
  frame();
  EXPECT_EQ(input->capture_kind, capture_kind_idle);
  SDL_JoystickSetVirtualButton(js, 5, SDL_PRESSED);
  frame();
  EXPECT_EQ(input->captured_input.load(), no_captured_input);
  SDL_JoystickSetVirtualButton(js, 5, SDL_RELEASED);
  SDL_JoystickSetVirtualButton(js, 7, SDL_PRESSED);
  frame();

  // Once the settings are closed (menus take the device while open), the device uses the new
  // binding.
  auto* device = dynamic_cast<JoystickDevice*>(input->device_list()[0].get());
  ASSERT_NE(device, nullptr);
  ASSERT_GT(device->bindings.buttons.size(), 7u);
  EXPECT_EQ(device->bindings.buttons[7], GameAction::view2);
  layer->close_window(SystemSettings);
  frame();
  EXPECT_EQ(input->ui_focus.load(), 0) << "a game has the controls again";
  // The button has been down since before the window closed. It is released for one frame so that
  // the game sees a fresh press.
  SDL_JoystickSetVirtualButton(js, 7, SDL_RELEASED);
  input_frame();
  SDL_JoystickSetVirtualButton(js, 7, SDL_PRESSED);
  input_frame();
  // actions_held is a bit mask with one bit for each action, so the action is tested by its bit
  // and others may be set too.
  EXPECT_NE(input->actions_held.load() & input_bit(static_cast<std::int32_t>(GameAction::view2)), 0u);

  // Clearing the binding removes it from the file.
  layer->open_window(SystemSettings);
  frame();
  frame();
  // Looked up again because closing destroyed the first window; the earlier references must not be
  // used from here on.
  auto& reopened = static_cast<SystemSettingsWindow&>(*layer->slot(SystemSettings).window);
  InputSettingsPage& page2 = reopened.input_page;
  page2.joysticks.at(id).buttons[7] = GameAction::none;
  // Writing to the mapping directly bypasses the bind functions, so the page has to be told to
  // compare again before apply() commits it.
  page2.update_dirty();
  reopened.apply();
  std::stringstream after;
  after << std::ifstream(dir / "tarnvale.toml").rdbuf();
  EXPECT_EQ(after.str().find("view2"), std::string::npos);
  SDL_JoystickDetachVirtual(index);
  frame();
  // A negative instance marks an entry without a connected device. The entry stays so that its
  // saved bindings can still be shown.
  EXPECT_LT(page2.entries[0].instance, 0); // still listed, now not connected
}

} // namespace
} // namespace tvl

namespace tvl {
namespace {

// Every glyph the input pages can ask for is in the prompt font, for every gamepad family.
TEST(PromptFont, HoldsEveryElementGlyph) {
  test::TempDir dir;
  Config config(dir / "tarnvale.toml", true);
  UiLayer layer(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &config, nullptr, nullptr,
                nullptr, nullptr);
  ImFont* prompts = layer.ui_context().fonts.prompts;
  ImFont* icons = layer.ui_context().fonts.icons;
  // Decodes the first character and looks it up without the fallback glyph; an ordinary lookup
  // would return the fallback for a missing character and the test could not fail.
  auto has = [](ImFont* font, std::string_view utf8) {
    unsigned int c = 0;
    ImTextCharFromUtf8(&c, utf8.data(), utf8.data() + utf8.size());
    return font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
  };
  // Axis glyphs must exist for all six axes of each type, while a null button glyph means that the
  // family lacks the button and is skipped. The unary plus prints the type as a number instead of
  // a character.
  for (std::uint8_t type = 12; type <= 22; ++type) {
    for (int axis = 0; axis < 6; ++axis) EXPECT_TRUE(has(prompts, gamepad_axis_glyph(type, axis))) << +type;
    for (int button = 0; button < 26; ++button)
      if (const char* glyph = gamepad_button_glyph(type, button))
        EXPECT_TRUE(has(prompts, glyph)) << +type << " " << button;
  }
  for (unsigned n = 0; n <= 9; ++n) EXPECT_TRUE(has(prompts, joystick_number_glyph(n)));
  for (std::uint8_t v : {1, 2, 4, 8}) EXPECT_TRUE(has(prompts, hat_direction_glyph(v)));
  EXPECT_TRUE(has(prompts, prompt_glyph(0xE98C)));
  EXPECT_TRUE(has(prompts, prompt_glyph(0xEB55)));
  // These come from the separate icon font; 0xE915 is the "?" of the help markers.
  for (char32_t icon : {0xE90D, 0xE90E, 0xE915, 0xE918, 0xE91A}) EXPECT_TRUE(has(icons, prompt_glyph(icon)));
}

} // namespace
} // namespace tvl
