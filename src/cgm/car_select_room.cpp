// The older game's car-select room and selection panel.
#include "cgm/car_select_room.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "game/runtime.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/texture_descriptor.hpp"
#include "cgm/car_objects.hpp"
#include "cgm/car_select.hpp"
#include "cgm/best_times_behaviours.hpp"
#include "cgm/link_layer.hpp"
#include "cgm/link_wait_screen.hpp"
#include "cgm/race_setup.hpp"
#include "cgm/race_state.hpp"
#include "cgm/sound_calls.hpp"
#include "cgm/track_objects.hpp"
#include "core/game_action.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/car_model.hpp"
#include "game/digit_font.hpp"
#include "game/game_clock.hpp"
#include "game/hud_text.hpp"
#include "game/live_settings.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/render_state.hpp"
#include "game/screen_layout.hpp"
#include "game/shared_math.hpp"
#include "game/standing_screens.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"
#include "render/view_state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tvl::cgm {

// Builds a turning rotor with four pads, hangs twelve cars on it in pages of four, and puts a
// panel of sprites over it. Room creation comes first, because the pads are parented to the rotor
// it makes. From then on the panel's hidden first sprite drives the room: its update turns the
// rotor toward `car_slot` and, after confirmation, settles it, tilts the pad, opens the door and
// drives the car out. The other sprite behaviours read the same shared choice variables and draw
// themselves from them. `launch_state` and `spin_started_at` carry the exit sequence from one
// frame to the next.
SelectRoom select_room{};
// Tree nodes of the pads by slot; -1 until the pads are created, which the `valid` checks rely on.
std::array<std::int32_t, 4> select_pads{-1, -1, -1, -1};
std::int16_t rotor_choices = 0;
// Pad now wearing the selected model, -1 for none; comparing it with `car_slot` keeps the model
// swap and its sounds to one frame per change.
std::int16_t highlighted_pad = -1;
// Negative asks the next update to snap the rotor to the selected pad without a spin; afterwards
// it holds the pad the rotor last came within 0.05 of.
std::int16_t rotor_target_pad = -1;
// Latch that pairs the rotor's start sound with one stop sound.
std::uint8_t rotor_moving = 0;
// Clock value at which the exit sequence began; 0 means it has not, so the tilt, door and launch
// steps are skipped.
std::uint32_t spin_started_at = 0;
float pad_tilt = 0.0f;
// 0 is idle, 1 prepares the drive, 2 to 5 are its four legs, and 6 is left behind when the last
// leg ends.
std::int32_t launch_state = 0;
std::shared_ptr<game::HudSprite> select_panel;

// Every variable defined above is listed here; a new one that is left out would not be covered by
// these boot values.
const game::BootValues car_select_room_boot_values{
    boot_resets(), select_room,     select_pads, rotor_choices, highlighted_pad, rotor_target_pad,
    rotor_moving,  spin_started_at, pad_tilt,    launch_state,  select_panel};

namespace {

constexpr std::uint8_t japanese = 4;
constexpr float pi = std::numbers::pi_v<float>;

// Rejects both the -1 of an absent node and an index beyond the present tree, so the helpers below
// can be called on parts that were not created.
bool valid(std::int32_t node) { return node >= 0 && node < game::object_tree.node_count(); }

std::int32_t create_named(std::string_view name, std::int32_t parent) {
  AssetHandle model = no_asset;
  find_object_handle(model, name);
  return game::create_object_at(model, {0.0f, 0.0f, 0.0f}, game::identity_matrix3, parent, 0, 0);
}

void set_model(std::int32_t node, std::string_view name) {
  if (!valid(node)) return;
  AssetHandle model = no_asset;
  find_object_handle(model, name);
  game::object_tree.node(node).model = model;
}

// A texture that yields no valid handle leaves the node's present texture alone. Bank and index
// come from the same handle and must be set together, as the index has meaning only within its
// bank.
void set_texture_override(std::int32_t node, std::string_view texture) {
  if (!valid(node)) return;
  AssetHandle handle = no_asset;
  get_texture_handle(handle, texture);
  if (!asset_handle_valid(handle)) return;
  game::object_tree.set_texture_bank(node, asset_handle_loader(handle));
  game::object_tree.set_texture_override(node, asset_handle_index(handle));
}

// Reads the translation from elements 12 to 14 without checking the node, so callers test it with
// `valid` first.
game::Vec3 node_position(std::int32_t node) {
  const Matrix4& m = game::object_tree.node(node).matrix;
  return {m[12], m[13], m[14]};
}

void set_position(std::int32_t node, game::Vec3 p) {
  if (valid(node)) game::object_tree.set_transform(node, &p, nullptr);
}

// Starts from the identity, so the angle is absolute and replaces the earlier rotation; the launch
// and tilt steps instead turn the stored matrix further.
void set_rotation_y(std::int32_t node, float angle) {
  if (!valid(node)) return;
  game::Matrix3 m = game::identity_matrix3;
  game::rotate_matrix3_y(m, angle);
  game::object_tree.set_transform(node, nullptr, &m);
}

// A writable view of the node's own matrix, not a copy. It stops before the translation at element
// 12, so a rotation through it turns the node on the spot. The node must be valid.
std::span<float, 12> basis_rows(std::int32_t node) {
  return std::span<float, 12>(game::object_tree.node(node).matrix.data(), 12);
}

float frames(float per_arcade_frame) { return game::scale_by_frame_time(per_arcade_frame); }

// No range check here: the car must be 0 to 11.
std::int32_t body_of(std::int32_t car) { return car_objects[static_cast<std::size_t>(car)].body; }

constexpr std::array<std::uint16_t, 4> pad_select_calls = {0x80B6, 0x80B8, 0x80BA, 0x8098};
constexpr std::array<std::uint16_t, 4> pad_deselect_calls = {0x80B7, 0x80B9, 0x80BB, 0x8099};

// Swaps the pad models when the selection moves. After room creation no pad is highlighted, so the
// first call has no pad to restore and plays no deselect sound.
void highlight_slot(bool with_sounds) {
  if (car_slot == highlighted_pad || car_slot < 0 || car_slot > 3) return;
  set_model(select_pads[static_cast<std::size_t>(car_slot)], "CSELPAD1");
  if (highlighted_pad >= 0) {
    set_model(select_pads[static_cast<std::size_t>(highlighted_pad)], "CSELPAD");
    if (with_sounds) play_sound_call(pad_deselect_calls[static_cast<std::size_t>(highlighted_pad)]);
  }
  if (with_sounds) {
    play_sound_call(pad_select_calls[static_cast<std::size_t>(car_slot)]);
    play_sound_call(0x808C);
  }
  highlighted_pad = car_slot;
}

// The chosen car drives out of the room after the confirmation.
void step_launch(CarSelectScreenBehaviour& b) {
  const std::int32_t body = body_of(std::clamp<std::int32_t>(game::chosen_car, 0, 11));
  if (launch_state < 1 || launch_state > 5 || !valid(body)) return;
  // `distance` is the step taken by this call and `speed` is what the step grows by, so `speed`
  // acts as an acceleration. The step carries over between legs: 27 arcade frames at 0.03 bring it
  // to 0.81, then 20 at -0.02 slow it to 0.41.
  const auto move = [&](int axis) {
    game::Vec3 p = node_position(body);
    (axis == 2 ? p.z : p.x) += b.distance;
    set_position(body, p);
    b.distance += frames(b.speed);
  };
  switch (launch_state) {
    case 1:
      b.steps = game::arcade_frames_to_display_frames(27);
      b.speed = 0.03f;
      b.distance = 0.0f;
      launch_state = 2;
      return;
    case 2: move(2); break;
    case 3:
      game::rotate_matrix4_y(basis_rows(body), frames(0.0959931f));
      move(2);
      break;
    case 4:
      game::rotate_matrix4_y(basis_rows(body), frames(-0.0349066f));
      move(0);
      break;
    default: move(0); break;
  }
  // The leg's last frame has already moved the car; the switch below then loads duration and
  // acceleration for the next leg, so each case sets up the state after its own.
  if (--b.steps > 0) return;
  switch (launch_state) {
    case 2: {
      game::Vec3 p = node_position(body);
      p.y += 0.5f;
      set_position(body, p);
      b.steps = game::arcade_frames_to_display_frames(20);
      b.speed = -0.02f;
      break;
    }
    case 3:
      b.steps = game::arcade_frames_to_display_frames(10);
      b.speed = 0.1f;
      break;
    case 4:
      b.steps = game::arcade_frames_to_display_frames(40);
      b.speed = 0.32f;
      break;
    default: break;
  }
  ++launch_state;
}

// Where the two colour bars end for pads 0 to 3, in layout units from the left edge. The rows
// mirror each other, so one grows as the other shrinks.
const std::array<float, 4> first_row_ends = {100.0f, 200.0f, 350.0f, 500.0f};
const std::array<float, 4> second_row_ends = {500.0f, 350.0f, 200.0f, 100.0f};

} // namespace

// Takes the shorter way round a circle of 2n positions. With n = 4 a distance of -7 becomes 1. It
// folds once, so the input must lie within three times n of zero.
float fold_rotor_distance(float d, std::int32_t n) {
  const auto span = static_cast<float>(2 * n);
  if (d > static_cast<float>(n)) d -= span;
  if (d < -static_cast<float>(n)) d += span;
  return d;
}

float rotor_acceleration(float d, float v) {
  constexpr float a = 0.0025f, b = 0.5f, k = 0.25f;
  if (d >= b) return a;
  if (d <= -b) return -a;
  if (d > 0.0f) {
    if (v > a) return -a;
    if (v > d) return -d * k;
    if (v < 0.0f) return d * k;
    return 0.0f;
  }
  if (v < -a) return a;
  if (v < d) return -d * k;
  if (v > 0.0f) return d * k;
  return 0.0f;
}

// Returns the shared selection state to its start and creates the fixed parts. Posts and level
// sign become children of the rotor, so the rotor must exist before them.
void create_car_select_room() {
  rotor_choices = 0;
  track_chosen = 0;
  game::set_countdown(16000);
  init_race(false);
  spin_started_at = 0;
  pad_tilt = 0.0f;
  launch_state = 0;
  highlighted_pad = -1;
  rotor_moving = 0;
  last_sent_track = -1;
  reset_link_start();
  mirror_track = 0;
  explorer_race = 0;
  select_room.screen = create_named("CSELSCREEN", -1);
  select_room.rotor = create_named("CSELROTOR", -1);
  select_room.door = create_named("CSELDOOR", -1);
  select_room.posts = create_named("CSELPOSTS", select_room.rotor);
  select_room.car_level = create_named("CSELCARLEVE", select_room.rotor);
  create_named("CSELROOM", -1);
  select_room.screen_back = create_named("CSELSCR_BAK", -1);
  select_room.cage = -1;
  // The pads and cage are made later by `create_car_select_pads`; until then -1 keeps the update
  // from touching nodes of an earlier room.
  select_pads.fill(-1);
  game::camera_mode = 3;
  // The camera sits on the first key (the track's screen) until the car choice moves it on.
  game::camera_path = {};
  game::step_camera_path();
  play_sound_call(0x8046);
  std::int32_t previous = 0;
  game::change_lamps(previous, 0x7FFFFD1F);
  game::demo_race = 0;
  game::viewed_car = 0;
}

// Needs the rotor from `create_car_select_room`. Cars p, p + 4 and p + 8 share pad p, so pad 1
// carries cars 1, 5 and 9, and the first page alone starts visible.
void create_car_select_pads() {
  select_colour = car_colour;
  rotor_target_pad = -1;
  game::Matrix3 basis = game::identity_matrix3;
  for (std::int32_t p = 0; p < 4; ++p) {
    std::array<std::int32_t, 3> cars{p, p + 4, p + 8};
    for (const std::int32_t car : cars) {
      create_car_objects(car, false);
      apply_car_model(car, car, false);
      reset_car_part_objects(car);
      if (car != p && valid(body_of(car))) game::object_tree.hide_branch(body_of(car), 2);
      const CarObjects& o = car_objects[static_cast<std::size_t>(car)];
      // The wheel offsets repeat with the pad: car 9 uses model entry 1.
      const game::CarModel& model = car_models[static_cast<std::size_t>(car & 3)];
      for (std::size_t w = 0; w < 4; ++w) set_position(o.wheels[w], model.wheel_offset[w]);
    }
    // The third basis row is the pad's own z axis, so the pad stands 15 units out from the rotor's
    // centre and faces outward. Pad 0 is at (0, 0, 15).
    const game::Vec3 at{15.0f * basis[6], 15.0f * basis[7], 15.0f * basis[8]};
    AssetHandle pad_model = no_asset;
    find_object_handle(pad_model, "CSELPAD");
    const std::int32_t pad = game::create_object_at(pad_model, at, basis, select_room.rotor, 0, 0);
    select_pads[static_cast<std::size_t>(p)] = pad;
    for (const std::int32_t car : cars)
      if (valid(body_of(car)) && valid(pad)) game::object_tree.reparent(body_of(car), pad);
    // Not turned after the last pad, so `basis` still belongs to pad 3 when the cage is derived
    // from it.
    if (p != 3) game::rotate_matrix3_y(basis, -pi / 4.0f);
  }
  game::Matrix3 cage_basis = basis;
  game::rotate_matrix3_y(cage_basis, -pi / 4.0f);
  game::Vec3 cage_at = valid(select_pads[3]) ? node_position(select_pads[3]) : game::Vec3{};
  cage_at.y += 3.0f;
  AssetHandle cage_model = no_asset;
  find_object_handle(cage_model, "CSELCAGE");
  select_room.cage = game::create_object_at(cage_model, cage_at, cage_basis, select_room.rotor, 0, 0);
  apply_select_colour();
  // Has to follow the reparenting, since the position it sets is relative to the pad.
  place_select_cars();
}

// Gives one bank to each part of the car, so body, wheels and panels change colour together;
// absent parts are skipped.
void apply_car_colour_bank(std::int32_t car, std::int32_t bank) {
  const CarObjects& o = car_objects[static_cast<std::size_t>(std::clamp(car, 0, 11))];
  const auto apply = [bank](std::int32_t node) {
    if (valid(node)) game::object_tree.set_texture_bank(node, bank);
  };
  apply(o.body);
  apply(o.hood);
  apply(o.brakes);
  for (const std::int32_t n : o.windows) apply(n);
  for (const std::int32_t n : o.wheels) apply(n);
  for (const std::int32_t n : o.side_panels) apply(n);
  apply(o.top_panel);
}

// A car without an entry for this colour keeps its present bank: with six sets, colours 6 to 8
// change nothing on it.
void apply_select_colour() {
  for (std::int32_t car = 0; car < 12; ++car) {
    const auto it = car_colour_banks.find(car);
    if (it == car_colour_banks.end() || select_colour >= it->second.size()) continue;
    apply_car_colour_bank(car, it->second[select_colour]);
  }
}

// Puts each body back at the centre of its pad, 0.125 above it and unturned, which undoes any
// earlier movement.
void place_select_cars() {
  const game::Vec3 at{0.0f, 0.125f, 0.0f};
  for (std::int32_t car = 0; car < 12; ++car) {
    if (!valid(body_of(car))) continue;
    // The chosen car drives out on its own once confirmed.
    if (launch_state != 0 && car == game::chosen_car) continue;
    game::object_tree.set_transform(body_of(car), &at, &game::identity_matrix3);
  }
}

// Both arguments are first cars of a page (0, 4 or 8). Within each slot the old car is hidden
// before the new one is shown, so passing the same page twice still leaves it visible.
void show_select_page(std::int16_t old_page, std::int16_t new_page) {
  for (std::int32_t k = 0; k < 4; ++k) {
    const std::int32_t old_body = body_of(old_page + k);
    if (valid(old_body)) game::object_tree.hide_branch(old_body, 2);
    const std::int32_t car = new_page + k;
    if (!valid(body_of(car))) continue;
    game::object_tree.show_branch(body_of(car), 1);
    apply_car_model(car, car, false);
  }
}

namespace {

// The panel over the car room, placed at the present layout.
std::vector<game::HudSpriteDesc> build_select_panel_sprites() {
  const game::ScreenLayout& l = game::screen_layout;
  const auto x = [&l](float base, float units) {
    return static_cast<std::int32_t>(base + units * l.scale_x);
  };
  const auto y = [&l](float base, float units) {
    return static_cast<std::int32_t>(base + units * l.scale_y);
  };
  std::vector<game::HudSpriteDesc> d;
  d.push_back({"BLACK2", x(l.left, 0), y(l.top, 0), 0, 0, game::make_behaviour<CarSelectScreenBehaviour>});
  d.push_back({"PANEL02", x(l.left, 0), y(l.top, 256), 0, -1, nullptr});
  d.push_back({"PANEL03", x(l.left, 256), y(l.top, 256), 0, -1, nullptr});
  d.push_back({"SPEEDCON00", x(l.left, 0), y(l.top, 228), 0, -1, nullptr});
  d.push_back({"SPEEDCON01", x(l.left, 256), y(l.top, 228), 0, -1, nullptr});
  // Built once and kept for the life of the program, so the names remain in place after this
  // function returns. The upper row takes 01 to 08, the lower 09 to 16.
  static const std::array<std::string, 16> bars = [] {
    std::array<std::string, 16> out;
    for (int k = 0; k < 16; ++k) out[static_cast<std::size_t>(k)] = fmt::format("COLORBAR{:02d}", k + 1);
    return out;
  }();
  // The parameter tells the behaviour which row a segment is in: 0 to 7 above, 16 to 23 below.
  for (int k = 0; k < 8; ++k)
    d.push_back({bars[static_cast<std::size_t>(k)], x(l.left, 64.0f * k), y(l.top, 250), 0, k,
                 game::make_behaviour<CarSelectItemBehaviour>});
  for (int k = 0; k < 8; ++k)
    d.push_back({bars[static_cast<std::size_t>(8 + k)], x(l.left, 64.0f * k), y(l.top, 261), 0, 16 + k,
                 game::make_behaviour<CarSelectItemBehaviour>});
  // Starts fully transparent with parameter 2, the value that makes this behaviour a full-window
  // shade and not a transmission sign.
  d.push_back(
      {"BLACK2", x(l.left, 0), y(l.top, 0), 255, 2, game::make_behaviour<TransmissionChoiceBehaviour>});
  d.push_back(
      {"DRONES", x(l.inset_left, 0), y(l.inset_top, 0), 0, -1, game::make_behaviour<DronesOptionBehaviour>});
  d.push_back({"FEEDREG", x(l.inset_left, 70), y(l.inset_top, 0), 0, -1,
               game::make_behaviour<FeedbackOptionBehaviour>});
  d.push_back({"AUTOTRANS", x(l.centre_x, -142), y(l.top, 0), 0, 0,
               game::make_behaviour<TransmissionChoiceBehaviour>});
  d.push_back(
      {"DANGER", x(l.inset_left, 255), y(l.centre_y, -86), 0, 0, game::make_behaviour<DangerBlinkBehaviour>});
  d.push_back(
      {"MANUAL", x(l.centre_x, 14), y(l.top, 0), 0, 1, game::make_behaviour<TransmissionChoiceBehaviour>});
  append_select_hints(d);
  return d;
}

void print_select_panel_prompts() {
  const game::ScreenLayout& l = game::screen_layout;
  game::select_text_font(3, false);
  game::current_text_cursor->scale_x = game::current_text_cursor->scale_y = 0.75f;
  const auto prompt_y = [&l](float units) {
    return static_cast<std::int32_t>(l.inset_bottom - units * l.scale_y);
  };
  if (game::solo_race != 0) {
    game::print_hud_text(game::text_centred, prompt_y(120), "PREPARING CAR", 1,
                         game::make_behaviour<PromptBlinkBehaviour>, 0);
  } else {
    game::print_hud_text(game::text_centred, prompt_y(120), "WAITING FOR OTHERS", 1,
                         game::make_behaviour<PromptBlinkBehaviour>, 0);
    game::print_hud_text(game::text_centred, prompt_y(87), "TO CHOOSE", 1,
                         game::make_behaviour<PromptBlinkBehaviour>, 0);
  }
  // The cursor is shared, so the scale goes back to 1 or later text would also be printed at three
  // quarters size.
  game::current_text_cursor->scale_x = game::current_text_cursor->scale_y = 1.0f;
}

} // namespace

// `select_panel` doubles as the record of whether the panel is up, so repeated calls with the same
// value do nothing: no second sound, and no restart of the countdown.
void show_select_panel(game::Runtime&, bool show) {
  if (show && !select_panel) {
    game::set_camera_fov_degrees(60.0f);
    game::DigitFont::resolve_textures();
    select_panel = game::build_standing_screen(build_select_panel_sprites, print_select_panel_prompts);
    game::set_countdown(16000);
    select_entered_at = static_cast<std::uint32_t>(game::millisecond_clock.load());
    play_sound_call(0x804F);
    play_sound_call(0x8049);
  } else if (!show && select_panel) {
    game::clear_hud_text();
    game::remove_overlay_image(select_panel);
    select_panel.reset();
    game::set_camera_fov_degrees(90.0f);
  }
}

// Steps the whole room once per frame. It works out `angle` in full turns, by simulated motion
// while the choice is open and by a fading blend once confirmed, then applies it to the rotor and
// runs the exit sequence.
bool CarSelectScreenBehaviour::update(game::HudSprite& sprite) {
  game::ObjectTree& tree = game::object_tree;
  if (valid(select_room.rotor)) tree.show_branch(select_room.rotor, 1);
  // The cars hang below the rotor through their pads, so the other pages are hidden after the
  // rotor's branch is shown; the reverse order could bring them back into view.
  for (std::int32_t car = 0; car < 12; ++car) {
    if (!valid(body_of(car))) continue;
    const bool on_page = car >= car_page && car < car_page + 4;
    if (on_page) {
      apply_car_model(car, car, false);
    } else {
      tree.hide_branch(body_of(car), 2);
    }
  }
  // At least 1, because the angle is divided by 2n.
  const std::int32_t n = std::max<std::int32_t>(rotor_choices, 1);
  const float slot = static_cast<float>(std::clamp<std::int32_t>(car_slot, 0, 3));
  if (car_chosen == 0) {
    // Rearmed on each undecided frame, so the blend below starts from 0.95 on the first frame
    // after confirmation.
    first_frame = true;
    highlight_slot(true);
    // The pads stand at -45 degrees from each other about the rotor (as the tree turns a node), so
    // the rotor turns the other way to bring the chosen one to the front, and the posts and the
    // level sign turn against the rotor to stay there.
    set_rotation_y(select_room.posts, -slot * pi / 4.0f);
    set_rotation_y(select_room.car_level, -slot * pi / 4.0f);
    // The sine minus 1 keeps the posts between -2 and 0; the level sign moves with them at a tenth
    // of that, between -7.7 and -7.5.
    bob_phase += frames(0.6f);
    set_position(select_room.posts, {0.0f, std::sin(bob_phase) - 1.0f, 0.0f});
    set_position(select_room.car_level, {0.0f, (std::sin(bob_phase) - 1.0f) / 10.0f - 7.5f, 0.0f});
    set_texture_override(select_room.posts, fmt::format("GRAD{:02d}", car_slot));
    const bool jp = game::text_language.load() == japanese;
    set_texture_override(select_room.car_level, fmt::format("{}CARLEVEL{:02d}", jp ? "J" : "", car_slot));
    // The first frame with new pads places the rotor directly on the selected slot, at rest and
    // without sounds.
    if (rotor_target_pad < 0) {
      position = slot;
      velocity = 0.0f;
      rotor_target_pad = static_cast<std::int16_t>(car_slot);
    } else {
      const float d = fold_rotor_distance(slot - position, n);
      // Sounds are considered only below top speed. Being slow and off target starts the motion
      // sound, slow and within 0.05 ends it, and `rotor_moving` keeps either from repeating each
      // frame.
      if (std::abs(velocity) < 0.05f) {
        if (std::abs(d) < 0.05f) {
          if (rotor_moving != 0) play_sound_call(0x808F);
          rotor_moving = 0;
        } else if (rotor_moving == 0) {
          play_sound_call(0x808E);
          rotor_moving = 1;
        }
      }
      velocity = std::clamp(velocity + frames(rotor_acceleration(d, velocity)), -0.05f, 0.05f);
      position += velocity;
      // Keeps the position on the circle of 2n steps, so the shorter-way folding above stays
      // within its range.
      const auto span = static_cast<float>(2 * n);
      if (position > span) position -= span;
      if (position < 0.0f) position += span;
      for (std::int32_t i = 0; i < n; ++i)
        if (std::abs(position - static_cast<float>(i)) <= 0.05f)
          rotor_target_pad = static_cast<std::int16_t>(i);
    }
    // In full turns: with n = 4, position 2 is 0.25, the 90 degrees between pad 0 and pad 2.
    angle = position / static_cast<float>(2 * n);
  } else {
    // The weight falls by 0.05 a frame, from 0.95 to 0, and multiplies what is left of the angle.
    // A gap of 0.1 turn becomes 0.095, then 0.0855, and at weight 0 the rotor stands exactly on
    // the target.
    const float weight = first_frame ? 0.95f : blend;
    first_frame = false;
    float target = slot / static_cast<float>(2 * n);
    // Goes on past the full turn when that is nearer: from 0.9 to target 0 it heads for 1.0 and
    // not back through 0.5.
    if (std::abs(target + 1.0f - angle) < std::abs(target - angle)) target += 1.0f;
    angle = target + (angle - target) * weight;
    blend = std::max(0.0f, weight - 0.05f);
    if (blend <= 0.0f && rotor_moving != 0) {
      play_sound_call(0x808F);
      rotor_moving = 0;
    }
    highlight_slot(false);
  }
  // The front is 100 degrees from the room's +z axis, toward -x: before the camera's second key and
  // on the line the chosen car drives out along to the door.
  set_rotation_y(select_room.rotor, angle * (2.0f * pi) - 1.7453293f);
  if (valid(select_room.screen_back)) tree.hide_branch(select_room.screen_back, 1);
  if (spin_started_at != 0) {
    const float before = pad_tilt;
    pad_tilt = std::max(-0.12f, pad_tilt - frames(0.005f));
    // Comparing the tilt before and after the step makes this true on one frame only, about 24
    // arcade frames after the start, so the launch and the camera restart happen once.
    if (before > -0.12f && pad_tilt <= -0.12f) {
      launch_state = 1;
      game::camera_path.restart = true;
    }
    // The pad stops turning at about 0.1 radian while the counter runs on to 0.12, which leaves a
    // short pause before the car moves. Only this frame's difference is applied, as the rotation
    // adds to the stored matrix.
    if (pad_tilt > -0.1f && car_slot >= 0 && car_slot < 4) {
      const std::int32_t pad = select_pads[static_cast<std::size_t>(car_slot)];
      if (valid(pad)) game::rotate_matrix4_x(basis_rows(pad), pad_tilt - before);
      // The cage stands over pad 3, so it is lowered only when that pad was chosen, during the
      // same frames as the tilt.
      if (car_slot == 3 && valid(select_room.cage)) {
        game::Vec3 p = node_position(select_room.cage);
        p.y -= frames(0.2f);
        set_position(select_room.cage, p);
      }
    }
    // Unsigned subtraction gives the right elapsed time even if the 32-bit clock wraps. The door
    // rises one unit per 500 ms and stops at 10 after five seconds.
    const auto since =
        static_cast<float>(static_cast<std::uint32_t>(game::millisecond_clock.load()) - spin_started_at);
    set_position(select_room.door, {0.0f, std::min(10.0f, since / 500.0f), 0.0f});
    step_launch(*this);
  }
  // This sprite exists to be updated each frame; it is never drawn itself.
  sprite.set_hidden(1);
  return true;
}

// The targets must be filled before the first update reads them. In Japanese, the first two
// segments of the lower row switch to their J textures.
void CarSelectItemBehaviour::attach(game::HudSprite& sprite) {
  relayout(sprite);
  if (game::text_language.load() == japanese && (sprite.param == 16 || sprite.param == 17))
    sprite.set_texture("J" + sprite.texture_name, false);
}

// Stores the bar ends in screen pixels, upper row in entries 0 to 3 and lower row in 4 to 7, so a
// change of layout needs them computed again.
void CarSelectItemBehaviour::relayout(game::HudSprite&) {
  const game::ScreenLayout& l = game::screen_layout;
  for (std::size_t s = 0; s < 4; ++s) {
    targets[s] = l.left + first_row_ends[s] * l.scale_x;
    targets[4 + s] = l.left + second_row_ends[s] * l.scale_x;
  }
}

// Each segment follows the end of its whole row and shows the part of itself that lies before it.
// With scale 1 and left edge 0, an end at 225 leaves three segments full, 33 units of the one at
// 192, and hides the one at 256.
bool CarSelectItemBehaviour::update(game::HudSprite& sprite) {
  if (sprite.set_hidden(car_chosen != 0 ? 1 : 0)) return true;
  const std::size_t slot = car_slot > 3 || car_slot < 0 ? 0 : static_cast<std::size_t>(car_slot);
  const float target = targets[(sprite.param >= 16 ? 4 : 0) + slot];
  float e = sprite.state < 0 ? 0.0f : static_cast<float>(sprite.state);
  // Covers half the remaining way per arcade frame, cut to whole pixels: from 100 toward 350 it
  // goes to 225, then 287. `state` carries the end between frames.
  e = std::trunc(e + game::scale_by_frame_time(0.5f) * (target - e));
  sprite.state = static_cast<std::int64_t>(e);
  const game::ScreenLayout& l = game::screen_layout;
  if (sprite.set_hidden(e <= sprite.x ? 1 : 0)) return true;
  const float units = std::min((e - sprite.x) / l.scale_x, 64.0f);
  sprite.width = units * l.scale_x;
  sprite.height = 8.0f * l.scale_y;
  sprite.tex_left = 0.0f;
  // The texture is cut at the same unit as the width, so a partial segment is cropped and not
  // squeezed.
  sprite.tex_right = units;
  sprite.update_draw_state();
  return true;
}

// Serves two kinds of sprite: parameters 0 and 1 are the automatic and manual signs, 2 and above a
// shade over the window.
bool TransmissionChoiceBehaviour::update(game::HudSprite& sprite) {
  const game::ScreenLayout& l = game::screen_layout;
  if (sprite.param >= 2) {
    const bool shown = sprite.param == 2 ? car_chosen != 0 : track_chosen != 0;
    if (!shown) {
      sprite.set_hidden(1);
      return true;
    }
    sprite.set_hidden(0);
    if (!placed) {
      placed = true;
      const game::ScreenLayout& w = game::window_layout;
      sprite.x = w.left;
      sprite.y = w.top;
      sprite.width = w.width;
      sprite.height = w.height;
    }
    // Falls by 8 per update from 255 and is held at 64, reached after 24 updates, so the room
    // stays visible behind the shade.
    if (sprite.transparency > 64)
      sprite.transparency = static_cast<std::uint8_t>(std::max(64, sprite.transparency - 8));
    sprite.update_draw_state();
    return true;
  }
  if (car_chosen == 0) {
    sprite.set_hidden(1);
    return true;
  }
  // True for the automatic sign with automatic on and for the manual sign with it off. Once the
  // transmission is confirmed the other sign disappears.
  const bool highlighted = (sprite.param == 0) == (automatic_transmission != 0);
  if (!highlighted && transmission_chosen != 0) {
    sprite.set_hidden(1);
    return true;
  }
  sprite.set_hidden(0);
  if (!placed) {
    placed = true;
    // Begins far enough up that the sign starts above the screen's top, then `speed` grows each
    // update so it drops in ever faster.
    sprite.state = static_cast<std::int64_t>(60.0f * l.scale_y + l.centre_y);
    speed = l.scale_y;
    if (game::text_language.load() == japanese) sprite.set_texture("J" + sprite.texture_name, false);
  }
  auto offset = static_cast<float>(sprite.state);
  // Stops as soon as the next step would pass zero, so the sign cannot overshoot its resting
  // place.
  if (speed <= offset) {
    offset -= speed;
    speed += 0.25f * l.scale_y;
  }
  sprite.state = static_cast<std::int64_t>(offset);
  sprite.transparency = highlighted ? 0 : 144;
  sprite.y = l.centre_y - (highlighted ? 105.0f : 80.0f) * l.scale_y - offset;
  sprite.update_draw_state();
  return true;
}

bool DronesOptionBehaviour::update(game::HudSprite& sprite) {
  const bool radio = (game::held_actions() & input_bit(static_cast<std::int32_t>(GameAction::radio))) != 0;
  // Before the car is chosen the sign shows while radio is held or drones are off. Afterwards it
  // follows the cabinet flags and is hidden only when, of the two drone bits, just
  // `cabinet_drones_on` is set.
  const bool shown =
      car_chosen != 0 ? (own_cabinet_flags() & 0x06) != cabinet_drones_on : radio || drones_enabled == 0;
  if (sprite.set_hidden(shown ? 0 : 1)) return true;
  static constexpr std::string_view names[] = {"NODRONES", "DRONES"};
  sprite.select_texture_from_list(drones_enabled != 0 ? 1 : 0, names,
                                  static_cast<std::int32_t>(std::size(names)));
  return true;
}

bool FeedbackOptionBehaviour::update(game::HudSprite& sprite) {
  const bool radio = (game::held_actions() & input_bit(static_cast<std::int32_t>(GameAction::radio))) != 0;
  // Level 1 is the quiet case, shown only while radio is held before the car is chosen; another
  // level stays on display even after the choice.
  const bool shown = game::force_level_option != 1 || (car_chosen == 0 && radio);
  if (sprite.set_hidden(shown ? 0 : 1)) return true;
  static constexpr std::string_view names[] = {"FEEDREG", "FEEDMORE", "FEEDFULL"};
  sprite.select_texture_from_list(std::min<std::int32_t>(game::force_level_option, 2), names,
                                  static_cast<std::int32_t>(std::size(names)));
  return true;
}

// Warns about pad 3 while the choice is open. Transparency follows the countdown: 16000 gives 4000
// % 256 = 160, it sinks to 0 at 15360, then jumps to 255 and repeats every 1024 counts.
bool DangerBlinkBehaviour::update(game::HudSprite& sprite) {
  if (sprite.set_hidden(car_slot == 3 && car_chosen == 0 ? 0 : 1)) return true;
  sprite.transparency = static_cast<std::uint8_t>((game::countdown_remaining() / 4) % 256);
  sprite.update_draw_state();
  return true;
}

} // namespace tvl::cgm
