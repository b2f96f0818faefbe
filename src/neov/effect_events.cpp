// Scene events over the link, the effect fade and the car shadows.
#include "neov/effect_events.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "assets/object_loader_registry.hpp"
#include "audio/neov/sound_sender.hpp"
#include "audio/neov/sound_voice.hpp"
#include "game/car_effect_slot.hpp"
#include "game/car_records.hpp"
#include "game/finish_lines.hpp"
#include "game/game_clock.hpp"
#include "game/link_bytes.hpp"
#include "game/race_state.hpp"
#include "neov/dob_triggers.hpp"
#include "neov/game_modes.hpp"
#include "neov/link_slots.hpp"
#include "neov/race_camera.hpp"

#include <algorithm>

namespace tvl::neov {

// Carries scene events between linked cabinets, fades a sound effect in and out with the viewed
// car's state, and keeps one shadow quad per car. Events are packed into bytes for sending, and
// received ones are checked and then scheduled as local scene timers. Shadows live in the cars'
// effect slots: adding one installs a callback, and the per-car slot update calls it to place or
// hide the quad. A quad index of -1 means the car holds none.
float effect_level = 0.0f;
std::array<std::int32_t, 8> car_shadow_quads{-1, -1, -1, -1, -1, -1, -1, -1};
const game::BootValues effect_events_boot_values{boot_resets(), effect_level, car_shadow_quads};

// Indexed by car model, which update_car_shadow clamps to 0..11, so the table must keep twelve
// entries.
const std::array<game::CarShadowShape, 12> car_shadow_shapes{{
    {0.17f, 0.34f, 0.35f},
    {0.19f, 0.34f, 0.40f},
    {0.19f, 0.34f, 0.40f},
    {0.18f, 0.41f, 0.35f},
    {0.19f, 0.34f, 0.40f},
    {0.19f, 0.33f, 0.32f},
    {0.18f, 0.32f, 0.33f},
    {0.19f, 0.34f, 0.40f},
    {0.15f, 0.35f, 0.34f},
    {0.17f, 0.40f, 0.43f},
    {0.16f, 0.35f, 0.60f},
    {0.19f, 0.34f, 0.40f},
}};

namespace {

constexpr std::uint32_t effect_state_bits = 0x30;

std::size_t car_slot(std::int32_t car) { return static_cast<std::size_t>(std::clamp(car, 0, 7)); }

// Falls back to no_asset when the lookup finds nothing, whatever the handle was set to.
AssetHandle shadow_texture() {
  AssetHandle h = no_asset;
  if (find_texture_handle("SHADBLUR", &h) == nullptr) return no_asset;
  return h;
}

} // namespace

// The receiver reads the same layout from behind the 4-byte header, so the offsets must change
// together: kind at 8 here is payload[4] there, and a and b at 10 and 12 are 6 and 8. Bytes not
// written stay zero.
std::vector<std::uint8_t> scene_event_bytes(const SceneEventFields& event, std::uint8_t link_number,
                                            std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> bytes(scene_event_header_size + scene_event_fixed_size + data.size(), 0);
  const std::span<std::uint8_t> m(bytes);
  game::put_le<std::uint16_t>(m, 0, scene_event_message);
  m[3] = link_number;
  game::put_le<std::int32_t>(m, 4, event.time);
  m[8] = event.kind;
  game::put_le<std::int16_t>(m, 10, event.a);
  game::put_le<std::int16_t>(m, 12, event.b);
  std::copy(data.begin(), data.end(), bytes.begin() + scene_event_header_size + scene_event_fixed_size);
  return bytes;
}

void send_scene_event(const SceneEventFields& event, std::span<const std::uint8_t> data) {
  if (game::solo_race != 0) return;
  link_cabinet.send_world_event(scene_event_bytes(event, link_cabinet.cabinet_id, data));
}

bool receive_scene_event(std::uint8_t sender, std::span<const std::uint8_t> message) {
  // A message shorter than its fixed fields, or whose data is not a whole parameter, is refused:
  // what a peer sends is never read past what arrived.
  if (message.size() < scene_event_header_size + scene_event_fixed_size ||
      game::le_or_zero<std::uint16_t>(message, 0) != scene_event_message)
    return false;
  const std::span<const std::uint8_t> payload = message.subspan(scene_event_header_size);
  const std::uint8_t kind = payload[4];
  // The kind becomes the timer's action code, so a value past the last known one is refused before
  // anything is scheduled.
  if (kind > last_scene_event_kind) return false;
  const std::span<const std::uint8_t> data = payload.subspan(scene_event_fixed_size);
  if (!data.empty() && data.size() != sizeof(std::int32_t)) return false;
  const std::int32_t parameter = data.empty() ? 0 : game::le_or_zero<std::int32_t>(data, 0);
  // The delay comes from the peer's clock: it is bounded so a wrong clock cannot hold an event
  // back for long, nor ask for one in the past.
  const std::int64_t age = game::clock_ticks() - game::le_or_zero<std::int32_t>(payload, 0);
  const auto delay = static_cast<std::int32_t>(std::clamp<std::int64_t>(age, 0, max_scene_event_delay));
  // The sender takes the place of the value, and an event without data passes null rather than a
  // pointer to 0, keeping the two cases apart.
  schedule_scene_event(delay, static_cast<std::int16_t>(sender), game::le_or_zero<std::uint16_t>(payload, 6),
                       kind, game::le_or_zero<std::uint16_t>(payload, 8),
                       data.empty() ? nullptr : &parameter);
  return true;
}

// Zeroes forces, torques, accelerations and the collision extremes, and leaves the rest of the
// record as it is.
void clear_car_motion(game::CarSimRecord& car) {
  car.force_sum = {};
  car.torque_sum = {};
  car.linear_accel = {};
  car.angular_accel = {};
  car.collision_force = {};
  car.collision_force_max = {};
  car.collision_force_min = {};
}

// Expects 0..1: 0.04 becomes 1310, but 1.04 would wrap through the mask to 1309, nearly silent, so
// callers must limit the level first.
void send_effect_level(float x) {
  if (sound_reset_active != 0) return;
  const auto v = static_cast<std::uint16_t>(static_cast<std::int32_t>(x * 32767.0f) & 0x7FFF);
  const std::uint16_t words[3] = {0x551F, v, v};
  send_sound_command(words, 3);
}

void send_effect_switch(bool on) {
  if (sound_reset_active != 0) return;
  const std::uint16_t words[2] = {0x551D, static_cast<std::uint16_t>(on ? 1 : 0)};
  send_sound_command(words, 2);
}

// Moves the level one step per call, up by 0.04 or down by 0.03. A change of state midway
// continues from the current level, so a fade-out caught at 0.5 goes on to 0.54.
void update_effect_fade() {
  // The remainder keeps the index within the race's cars; race_car_count must not be zero here.
  const game::CarRaceRecord& viewed = game::car_race_records[game::viewed_car % game::race_car_count];
  const std::uint16_t mode = game::game_mode;
  const bool racing =
      game::demo_race == 0 && (mode == mode_race || mode == mode_race_over || mode == mode_pre_race);
  const bool demo = game::demo_race != 0 && game::demo_race_sounds == 1;
  const bool wanted = (viewed.flags & effect_state_bits) != 0 && (racing || demo);
  if (wanted) {
    // The level goes out before the switch, so the effect starts at 0.04 and not at whatever level
    // was sent last.
    if (effect_level <= 0.0f) {
      effect_level = 0.04f;
      send_effect_level(0.04f);
      send_effect_switch(true);
    } else if (effect_level <= 1.0f) {
      // The stored level may pass 1, and that overshoot marks the fade-in as finished: further
      // calls send nothing. The sent value is capped at 1.
      effect_level += 0.04f;
      send_effect_level(std::min(effect_level, 1.0f));
    }
    return;
  }
  // Starts from 0.97 whatever the overshoot was, so the fade-out's first step is heard at once.
  if (effect_level > 1.0f) {
    effect_level = 0.97f;
    send_effect_level(0.97f);
  } else if (effect_level > 0.0f) {
    effect_level -= 0.03f;
    // The last step sends the switch instead of a level, and leaves a level at or below 0, from
    // which the next fade-in starts.
    if (effect_level <= 0.0f) {
      send_effect_switch(false);
    } else {
      send_effect_level(effect_level);
    }
  }
}

void add_car_shadow(std::int32_t car) {
  const std::size_t c = car_slot(car);
  game::CarEffectSlot& slot = game::car_race_records[c].effect_slot[car_shadow_slot];
  // A shadow still held from the last race goes first; a slot the car reset emptied holds none.
  if (slot.callback == update_car_shadow && car_shadow_quads[c] >= 0)
    game::free_surface_quad(car_shadow_quads[c]);
  // Reset before the new quad is requested, so the old index can't be freed twice.
  car_shadow_quads[c] = -1;
  slot.callback = update_car_shadow;
  slot.car_index = static_cast<std::int16_t>(c);
  slot.start_time = static_cast<std::int32_t>(game::millisecond_clock.load());
  car_shadow_quads[c] = game::add_surface_quad(shadow_texture(), 31.0f / 255.0f, 5);
}

// An active of 0 gives the quad back and empties the slot; other values refresh the shadow. Hiding
// keeps the quad, so it can be shown again on a later call.
void update_car_shadow(game::CarEffectSlot& slot, std::int32_t active) {
  const std::size_t c = car_slot(slot.car_index);
  std::int32_t& quad = car_shadow_quads[c];
  if (active == 0) {
    if (quad >= 0) game::free_surface_quad(quad);
    slot.callback = nullptr;
    slot.start_time = 0;
    quad = -1;
    return;
  }
  if (quad < 0) return;
  const game::CarSimRecord& sim = game::car_sim_records[c];
  const bool viewed = c == game::viewed_car;
  // The viewed car casts no shadow from the views close to it.
  const bool close_view = viewed && camera_view < 3;
  // A car being reset or released gets no shadow, nor does one that car_shadow_level rejects.
  if (!game::car_shadow_level(sim) || sim.reset_countdown != -1 || sim.released == 1 || close_view) {
    game::hide_surface_quad(quad);
    return;
  }
  const game::CarShadowShape& shape =
      car_shadow_shapes[static_cast<std::size_t>(std::clamp<int>(sim.car_model, 0, 11))];
  game::show_surface_quad(quad);
  game::set_surface_quad_corners(quad,
                                 game::car_shadow_corners(sim, game::car_race_records[c], viewed, shape),
                                 game::car_shadow_transparency(sim));
}

// Passes 1 to each callback, so this path only refreshes effects; releasing them takes a call with
// 0.
void update_car_effect_slots(std::size_t car) {
  if (car >= game::race_car_count) return;
  for (game::CarEffectSlot& slot : game::car_race_records[car].effect_slot)
    if (slot.callback != nullptr) slot.callback(slot, 1);
}

// Adapts the finish-line registration to the object handler signature; of the record only b is
// used, narrowed to 16 bits.
void register_finish_line(AssetHandle object, int node, const ObjectHandlerRecord& record) {
  game::register_finish_line(object, node, static_cast<std::int16_t>(record.b));
}

// Entries other than the finish line's stay null, so a caller must test an entry before calling
// it.
const std::array<ObjectHandlerFn, finish_line_handler + 1> track_object_handlers = [] {
  std::array<ObjectHandlerFn, finish_line_handler + 1> table{};
  table[finish_line_handler] = register_finish_line;
  return table;
}();

// The game:: qualifier is needed: without it the function would call itself.
void show_finish_texture() { game::show_finish_texture(); }

} // namespace tvl::neov
