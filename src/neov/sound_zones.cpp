// The newer game's sound zones, zone ambience and the player's trigger box.
#include "neov/sound_zones.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/sound_calls.hpp"
#include "audio/neov/sound_emitter.hpp"
#include "audio/neov/sound_voice.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/pool_free_list.hpp"

#include <algorithm>
#include <array>

namespace tvl::neov {

// Holds the player car's box as of the last frame in which update_player_trigger_box ran.
BoxVolume player_trigger_box;

namespace {

constexpr SoundCall zone_ambience_call = 2127;
constexpr float zone_margin = 10.0f;

// Game threads only: zones are added during the race load and read by the sound
// updates.
std::array<SoundZone, sound_zone_capacity> zone_nodes;
SoundZone* free_zones = nullptr;
SoundZone* zones = nullptr;
// While false, the first take_sound_zone threads the pool before taking a node from it.
bool zones_built = false;
std::int32_t ambience_handle = 0;
// All ones matches no real frame count, so the first update is not skipped.
std::uint64_t trigger_box_frame = ~std::uint64_t{0};
const game::BootValues sound_zones_boot_values{
    boot_resets(), player_trigger_box, zone_nodes,      free_zones,
    zones,         zones_built,        ambience_handle, trigger_box_frame};

game::Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }

} // namespace

// Puts the whole pool back on the free list and drops the active list, so zones must be added
// again afterwards.
void reset_sound_zone_lists() {
  free_zones = thread_free_list(zone_nodes, &SoundZone::next);
  zones = nullptr;
  zones_built = true;
}

SoundZone* take_sound_zone() {
  if (!zones_built) reset_sound_zone_lists();
  return take_into(free_zones, zones, &SoundZone::next);
}

// Keeps the address of the box, not a copy, so the box must outlive the zone list. When no node
// can be had, the zone is silently dropped.
void add_sound_zone(const BoxVolume& box) {
  if (game::demo_race && !attract_sounds_enabled) return;
  if (SoundZone* zone = take_sound_zone()) zone->box = &box;
}

// The first zone in list order with a non-negative depth wins, even if a later one is deeper.
// Volume grows with depth: 4 gives 0.4, 10 or more gives 1. Without a zone it stays 1.
const SoundZone* find_sound_zone(const float position[3], float& volume) {
  volume = 1.0f;
  for (const SoundZone* z = zones; z; z = z->next) {
    float depth = 0.0f;
    game::Vec3 normal{};
    if (z->box && z->box->surface_at(zone_margin, vec(position), nullptr, &normal, &depth) && depth >= 0.0f) {
      volume = std::clamp(depth * 0.1f, 0.0f, 1.0f);
      return z;
    }
  }
  return nullptr;
}

const SoundZone* find_sound_zone(const float position[3]) {
  for (const SoundZone* z = zones; z; z = z->next)
    if (z->box && z->box->contains_point(vec(position))) return z;
  return nullptr;
}

// The emitter's zone is looked up once and kept until zone_looked_up is cleared, even if the
// emitter moves. An emitter outside all zones plays at full zone volume; one in another zone than
// the listener is muted. Nothing here sets audible back, so the caller must do that first.
void apply_zone_to_emitter(const SoundZone* listener_zone, float zone_volume, SoundEmitter& emitter) {
  if (!emitter.zone_looked_up) {
    emitter.zone = find_sound_zone(emitter.position);
    emitter.zone_looked_up = 1;
  }
  emitter.zone_volume = 1.0f;
  if (!emitter.zone) return;
  if (emitter.zone == listener_zone)
    emitter.zone_volume = zone_volume;
  else
    emitter.audible = 0;
}

void update_zone_ambience() {
  const float x = game::car_sim_records[0].speed / 190.0f;
  // Speed 95 gives 0.5 and level 63; below 47.5 the level holds at 31, and from 190 it stays at
  // 127.
  const int level = x >= 1.0f ? 127 : x < 0.25f ? 31 : int(x * 127.0f);
  if (SoundVoice* voice = find_voice_by_handle(ambience_handle)) {
    voice->set_level_and_pitch(level, level, 127, 255, 1.0f);
    return;
  }
  // Reached when the handle finds no voice, so an ended ambience restarts on the next update.
  ambience_handle = start_sound_ex(zone_ambience_call, level, level, 127, 255, 1.0f, 128);
}

void stop_zone_ambience() {
  stop_sound(ambience_handle);
  ambience_handle = 0;
}

void update_player_trigger_box() {
  const std::uint64_t frame = game::frame_counter.load();
  // Later calls in the same frame keep the first box, even if the car record has changed since.
  if (frame == trigger_box_frame) return;
  trigger_box_frame = frame;
  const game::CarRaceRecord& car = game::car_race_records[0];
  const game::Matrix3& m = car.orientation;
  BoxVolume& box = player_trigger_box;
  // Each axis gathers elements three apart, a column of the matrix if it is stored by rows.
  box.axes = {game::Vec3{m[0], m[3], m[6]}, game::Vec3{m[1], m[4], m[7]}, game::Vec3{m[2], m[5], m[8]}};
  box.centre = car.position;
  box.half_extents = {3.0f, 3.0f, 6.05f};
  box.offset = {0.0f, 1.0f, 0.14999961853027344f};
  box.flags = 0;
  box.tag = 0;
}

} // namespace tvl::neov
