// Skid marks and the crash flash of the older game's cars.
#include "cgm/car_effects.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "cgm/car_sounds.hpp"
#include "cgm/object_callbacks.hpp"
#include "cgm/race_models.hpp"
#include "cgm/race_state.hpp"
#include "cgm/track_objects.hpp"
#include "assets/object_loader_registry.hpp"
#include "game/camera_control.hpp"
#include "game/car_records.hpp"
#include "game/crash_flash.hpp"
#include "game/game_clock.hpp"
#include "game/object_tree.hpp"
#include "game/random_numbers.hpp"
#include "game/skid_marks.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::cgm {

// Runs the skid marks, smoke puffs and crash flash of eight cars. Each car owns a ring of smoke
// objects that are made hidden and then reused in turn. start_tyre_smoke takes the next one, packs
// the puff's settings into an effect node's single parameter and activates the node;
// update_smoke_puff then unpacks them on each step, until the puff's step limit releases the node.
// The crash flash works the same way through the first effect slot of a car's race record, with
// step_crash_flash as its callback.
std::array<SmokeRing, 8> smoke_rings{};
// May be null; step_crash_flash checks it before each call.
void (*apply_wrecked_model)(std::int32_t car) = nullptr;
// Filled with -1 for "no object", because a zeroed array would name node 0, which passes the range
// checks here.
std::array<std::int32_t, 8> crash_flash_objects = [] {
  std::array<std::int32_t, 8> objects{};
  objects.fill(-1);
  return objects;
}();
const game::BootValues car_effects_boot_values{boot_resets(), smoke_rings, crash_flash_objects};

namespace {} // namespace

void update_skid_mark(std::int32_t car, std::int32_t wheel, bool skidding) {
  // Two skid levels are read for the wheel and the stronger one sets the mark.
  game::update_skid_mark(car, wheel, skidding,
                         std::max(skid_level(car, 0, wheel), skid_level(car, 1, wheel)));
}

namespace {

// One past the wheel numbers 0 to 3, so the same wheel argument can also ask for smoke from the
// body.
constexpr std::int32_t body_smoke = 4;
constexpr std::uint32_t smoke_object_flags = 0x108800;
constexpr std::uint32_t puff_flags = 0x108000;

// A puff's settings squeezed into the one 32-bit parameter of its node: asset in bits 0 to 15,
// flag in 16, wheel in 17 to 19, growth in 20 to 23 and intensity in 24 to 31. Wheel 4 with growth
// 3 adds 0x380000 to the asset.
struct PuffParameter {
  std::uint32_t asset = 0;
  bool flag = false;
  std::int32_t wheel = 0;
  std::int32_t growth = 0;
  std::int32_t intensity = 0;

  static PuffParameter of(std::int32_t word) {
    // Shifting the unsigned copy keeps an intensity of 128 or more from dragging the sign bit
    // along.
    const auto w = static_cast<std::uint32_t>(word);
    return {w & 0xFFFF, (w >> 16 & 1) != 0, static_cast<std::int32_t>(w >> 17 & 7),
            static_cast<std::int32_t>(w >> 20 & 15), static_cast<std::int32_t>(w >> 24 & 255)};
  }
  std::int32_t word() const {
    // Each field is masked so that a value too large cannot spill into its neighbour; it wraps
    // instead, an intensity of 256 becoming 0.
    return static_cast<std::int32_t>((asset & 0xFFFF) | (flag ? 1u << 16 : 0u) |
                                     (static_cast<std::uint32_t>(wheel) & 7) << 17 |
                                     (static_cast<std::uint32_t>(growth) & 15) << 20 |
                                     (static_cast<std::uint32_t>(intensity) & 255) << 24);
  }
};

void set_puff_model(std::int32_t object, std::uint32_t asset) {
  if (object < 0 || object >= game::object_tree.node_count()) return;
  const AssetHandle handle = asset < car_model_handle_count ? car_model_handles[asset] : no_asset;
  game::ObjectNode& n = game::object_tree.node(object);
  // Leaves change_count alone when the model stays the same, so the count rises only on a real
  // change.
  if (n.model == handle) return;
  n.model = handle;
  ++n.change_count;
}

float frame_scale() { return static_cast<float>(game::arcade_frames_per_display_frame.load()); }

// Body smoke darkens and thins as it grows: step k of a puff shows this entry of the smoke
// texture list, 23 being the list's faintest, used as a gap between the darker frames.
constexpr std::array<std::uint8_t, 32> body_smoke_textures{0,  1,  2,  3,  4,  5,  6,  23, 7,  8,  9,
                                                           23, 10, 23, 11, 12, 13, 23, 14, 23, 15, 16,
                                                           17, 23, 18, 19, 20, 21, 22, 23, 23, 23};

} // namespace

void set_node_race_texture(std::int32_t object, std::size_t texture) {
  if (object < 0 || object >= game::object_tree.node_count() || texture >= race_texture_count) return;
  const AssetHandle handle = race_textures[texture];
  if (!asset_handle_valid(handle)) return;
  // The bank and the index come from the same handle and only make sense as a pair, so both are
  // set here, after all the checks.
  game::object_tree.set_texture_bank(object, asset_handle_loader(handle));
  game::object_tree.set_texture_override(object, asset_handle_index(handle));
}

void create_smoke_objects(std::int32_t car) {
  if (car < 0 || car >= 8) return;
  SmokeRing& ring = smoke_rings[static_cast<std::size_t>(car)];
  for (std::int32_t& object : ring.objects) {
    object = game::create_object(car_model_handles[shared_object_base + 24], -1, smoke_object_flags);
    // Hidden until start_tyre_smoke gives the object to a puff.
    game::object_tree.hide_branch(object, 1);
  }
  ring.position = 0;
}

void start_tyre_smoke(std::int32_t car, std::int32_t wheel, bool flag) {
  if (car < 0 || car >= 8 || wheel < 0 || wheel > body_smoke) return;
  const auto c = static_cast<std::size_t>(car);
  const game::CarSimRecord& sim = game::car_sim_records[c];
  const game::CarRaceRecord& race = game::car_race_records[c];
  if (wheel < body_smoke) {
    // Wheels make no smoke on surface code 6 or below 10 on the speedometer; the cast truncates,
    // so 9.9 is still too slow. Body smoke skips this test and can rise from a standing car.
    if (sim.surface_code[static_cast<std::size_t>(wheel)] == 6 ||
        static_cast<std::int32_t>(race.speedometer) < 10)
      return;
  }
  if (car == game::viewed_car && game::camera_mode < 3) return;
  game::EffectNode* node = game::acquire_effect_node();
  // With no free node the puff is dropped before the ring moves on, so no object is used up.
  if (node == nullptr) return;
  SmokeRing& ring = smoke_rings[c];
  node->callback = update_smoke_puff;
  node->car_index = static_cast<std::int16_t>(car);
  node->start_time = game::now_ms();
  node->step_count = 0;
  node->render_object = ring.objects[ring.position];
  // Wraps to 0 after the last entry, so the next puff takes over the object that was handed out
  // longest ago.
  ring.position = static_cast<std::uint8_t>(ring.position + 1 >= smoke_ring_size ? 0 : ring.position + 1);

  PuffParameter p;
  p.flag = flag;
  p.wheel = wheel;
  game::Vec3 at = race.position;
  if (wheel == body_smoke) {
    p.asset = static_cast<std::uint32_t>(shared_object_base + 56);
    // Grows by one for each 1024 ms since the crash, up to 5: after 2500 ms it is 3.
    // update_smoke_puff uses it as the stride through the texture list, so later puffs fade
    // sooner.
    p.growth = std::min(5, (game::now_ms() - race.crash_time) / 1024 + 1);
  } else {
    const auto w = static_cast<std::size_t>(wheel);
    const std::int16_t surface = sim.surface_code[w];
    // Each base is followed by its puff's growth models, and the bases lie 16 apart.
    // update_smoke_puff adds at most 15, which keeps a puff within its own run. Off surfaces 1 and
    // 2, speed picks between two bases.
    p.asset = static_cast<std::uint32_t>(shared_object_base + (surface == 1               ? 72
                                                               : surface == 2             ? 88
                                                               : race.speedometer < 60.0f ? 24
                                                                                          : 40));
    p.intensity = std::max(skid_level(car, 0, wheel), skid_level(car, 1, wheel));
    at = race.wheel_position[w];
    at.y += sim.render_suspension[w];
  }
  node->parameter = p.word();
  const std::int32_t object = node->render_object;
  if (object >= 0 && object < game::object_tree.node_count()) {
    // The model first: showing a node without one leaves it hidden, and the ring's objects are
    // made before the race's puff models are found.
    set_puff_model(object, p.asset);
    game::object_tree.show_branch(object, 0);
    game::object_tree.set_transform(object, &at, &game::identity_matrix3);
    // A ring object last used by body smoke still carries that puff's texture.
    game::object_tree.set_texture_override(object, -1);
    game::object_tree.set_texture_bank(object, -1);
  }
  // Comes last, once the node's fields and its object are ready for the callback.
  game::activate_effect_node(*node);
}

// A puff's start time holds the time of its last step.
void update_smoke_puff(game::EffectNode& node, std::int32_t run) {
  if (run == 0) return release_effect_node(node);
  const PuffParameter p = PuffParameter::of(node.parameter);
  const std::int32_t steps = ++node.step_count;
  const std::int32_t now = game::now_ms();
  // Measures only the gap since the last step, because the start time is rewritten just below: a
  // 16 ms step gives 0.002.
  const float t = static_cast<float>(now - node.start_time) / 8000.0f;
  node.start_time = now;
  const std::int32_t object = node.render_object;
  const bool valid = object >= 0 && object < game::object_tree.node_count();
  const bool body = p.wheel == body_smoke && !p.flag;
  // Body smoke lasts 22 steps, a flagged puff 4 and other puffs 14. The count was raised just
  // above, so step 15 of a plain wheel puff releases it.
  if (steps > (body ? 22 : p.flag ? 4 : 14)) return release_effect_node(node);
  // A puff without a usable object still counts its steps, so its node is released at the limit
  // like the others.
  if (!valid) return;
  game::ObjectNode& n = game::object_tree.node(object);
  game::Vec3 at{n.matrix[12], n.matrix[13], n.matrix[14]};
  std::int32_t frame = 0;
  if (body) {
    const float s = frame_scale();
    // Drifts the smoke along one camera axis, scaled by the arcade frames each display frame
    // covers, with random jitter in x and y only.
    at.x += 0.5f * s * game::camera_orientation[0] + game::random_float(s);
    at.y += 0.5f * s * game::camera_orientation[3] + game::random_float(s);
    at.z += 0.5f * s * game::camera_orientation[6];
    frame = std::min(steps, 15);
    // Growth is the stride through the list: growth 3 at step 4 reads entry 12, which is texture
    // 10. Growth 5 hits the cap of 31 at step 7 and stays on the faintest texture.
    const auto k = static_cast<std::size_t>(std::min(31, p.growth * steps));
    set_node_race_texture(object, first_smoke_texture + body_smoke_textures[k]);
    game::object_tree.set_translucency(object, 255);
    n.flags |= puff_flags;
  } else {
    // A longer gap between steps gives a fainter puff: intensity 200 at t = 0.5 yields 66. From t
    // = 1 on the result is held at 0, as it would otherwise go negative.
    const float alpha = t >= 1.0f ? 0.0f : (1.0f - t) * static_cast<float>(p.intensity) * 0.66f;
    game::object_tree.set_translucency(object, static_cast<std::int32_t>(alpha));
    frame = steps + 1;
  }
  const game::Vec3 v = game::car_race_records[static_cast<std::size_t>(node.car_index) % 8].velocity;
  // Carries the puff along with its car's current velocity, in proportion to the time since the
  // last step.
  at = at + v * (frame_scale() * 4.0f * t);
  game::object_tree.set_transform(object, &at, nullptr);
  set_puff_model(object, p.asset + static_cast<std::uint32_t>(frame));
}

void start_crash_flash(std::int32_t car) {
  if (car < 0 || car >= 8) return;
  game::CarEffectSlot& slot = game::car_race_records[static_cast<std::size_t>(car)].effect_slot[0];
  const std::int32_t object = crash_flash_objects[static_cast<std::size_t>(car)];
  // The slot is armed even when the car has no flash object; only showing the branch depends on a
  // valid one.
  game::arm_crash_flash(slot, static_cast<std::int16_t>(car), object, game::now_ms(), step_crash_flash);
  if (object >= 0 && object < game::object_tree.node_count()) game::object_tree.show_branch(object, 0);
}

void step_crash_flash(game::CarEffectSlot& slot, std::int32_t run) {
  game::step_crash_flash(
      slot, run, game::now_ms(),
      [](std::int16_t car) {
        if (apply_wrecked_model != nullptr) apply_wrecked_model(car);
      },
      // Frames 1 to 15 are the shared list's crash-flash models.
      [](std::int32_t object, std::int32_t frame) {
        // Frames count from 1, so frame 1 must land on the first flash model itself, hence the
        // minus 1.
        set_node_shared_model(object, static_cast<std::int16_t>(frame + crash_flash_first_model - 1));
      });
}

} // namespace tvl::cgm
