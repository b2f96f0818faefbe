// The newer game's sound emitters: distance, zone, pan, Doppler and the nearest eight.
#include "audio/neov/sound_emitter.hpp"

#include "audio/neov/index_pool.hpp"
#include "audio/neov/sound_calls.hpp"
#include "audio/neov/sound_game_hooks.hpp"
#include "audio/neov/sound_voice.hpp"
#include "game/camera_base.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace tvl::neov {

namespace {

// Game-thread state, under the simulation mutex. Indices of the emitters in use, in list order, and of the
// free ones.
std::array<SoundEmitter, sound_emitter_count> emitters;
// Hands out indexes into emitters. Taking or freeing one changes the used list, so code that frees
// while it walks must walk something else.
IndexPool<sound_emitter_count> emitter_pool;
const std::vector<std::uint8_t>& used_emitters = emitter_pool.used();

// Left squared, to be compared with near_squared and far_squared without a square root.
float listener_distance_squared(const float* p) {
  const game::Vec3 d{p[0] - game::camera_base_position.x, p[1] - game::camera_base_position.y,
                     p[2] - game::camera_base_position.z};
  return game::dot(d, d);
}

// The emitter's position and audible flag from its owner.
std::uint8_t read_position(SoundEmitter& e) {
  if (e.callback) return std::uint8_t(e.callback(e.owner, e.position) & 0xFF);
  if (e.owner) std::copy_n(static_cast<const float*>(e.owner), 3, e.position);
  return 1;
}

// Modes 2 to 4. These are freed once they can no longer be heard, while engine and continuous
// emitters stay in the pool and can sound again.
bool one_shot(std::uint32_t mode) { return mode >= emitter_following && mode <= emitter_immediate; }

// Keeps the low eight bits and does not clamp: 256 becomes 0.
std::uint8_t to_byte(int v) { return std::uint8_t(v & 0xFF); }

} // namespace

// Resets the slot, so nothing of its last use remains. Returns null when all 64 are taken.
SoundEmitter* take_sound_emitter() {
  const auto index = emitter_pool.take();
  if (!index) return nullptr;
  emitters[*index] = SoundEmitter{};
  emitters[*index].in_use = true;
  return &emitters[*index];
}

// The pointer must point into emitters, since the index is its offset there. in_use changes only
// if the pool accepts the release.
void free_sound_emitter(SoundEmitter* emitter) {
  if (emitter_pool.release(std::uint8_t(emitter - emitters.data()))) emitter->in_use = false;
}

void free_engine_emitters() {
  // Walks the whole array, not the used list, which each free changes.
  for (SoundEmitter& e : emitters)
    if (e.in_use && e.mode == emitter_engine) free_sound_emitter(&e);
}

void reset_sound_emitter_pool() {
  emitter_pool.reset();
  emitters.fill(SoundEmitter{});
}

// Returns the voice handle only for a sound started at once. A result of 0 can mean that nothing
// was added, or that the emitter waits for update_sound_emitters to start it.
std::int32_t add_sound_emitter(std::uint32_t mode, float doppler_scale, float volume_factor,
                               std::uint32_t call, std::uint8_t priority, float near_distance,
                               float far_distance, const void* owner, SoundPositionCallback callback) {
  if (game::demo_race && !demo_race_sounding()) return 0;
  SoundEmitter* e = take_sound_emitter();
  if (!e) return 0;
  e->mode = mode;
  e->doppler_scale = doppler_scale;
  e->volume_factor = volume_factor;
  e->call = call;
  e->priority = priority;
  e->near_squared = near_distance * near_distance;
  e->far_squared = far_distance * far_distance;
  e->owner = owner;
  e->callback = callback;
  e->handle = 0;
  e->zone_looked_up = mode == emitter_engine ? 1 : 0;
  e->audible = read_position(*e);
  // Equal distances give a speed of 0, so the first Doppler factor is 1. The elapsed time of 1 set
  // below keeps doppler_factor out of its zero-time case.
  e->distance_squared = e->previous_distance_squared = listener_distance_squared(e->position);
  e->stamp = game::now_ms<std::uint32_t>();
  e->elapsed = 1;
  if (e->audible && e->distance_squared > e->far_squared) e->audible = 0;
  // A one-shot that starts out of earshot is dropped for good; the other modes wait until the
  // listener comes near.
  if (!e->audible && one_shot(mode)) {
    free_sound_emitter(e);
    return 0;
  }
  const bool at_once = ((mode == emitter_following || mode == emitter_fixed) && (call & persistent_call)) ||
                       mode == emitter_immediate;
  if (at_once) {
    // Rank 15 in the low four bits, above the 7 that update_sound_emitters gives at most; the high
    // four bits are kept, so 0x23 becomes 0x2F.
    e->priority = std::uint8_t((e->priority & 0xF0) | 15);
    e->update();
    return e->handle;
  }
  // Must be cleared: the next pass would otherwise count the emitter as already sounding, find no
  // voice for it and free a one-shot before it had started.
  e->audible = 0;
  return e->handle;
}

// Positive speed means moving away and lowers the pitch. Closing by 10 units in 0.1 s at scale 1
// gives a speed of -100 and a factor of about 1.088; the clamp keeps the factor between about
// 0.823 and 1.177.
double doppler_factor(double distance, double previous, double elapsed_s, double scale) {
  if (scale == 0.0) return 1.0;
  double speed = 0.0;
  // No speed can be divided out of zero time, so the direction alone picks one of the two limits.
  if (elapsed_s == 0.0)
    speed = distance < previous ? -200.0 : 200.0;
  else
    speed = (distance - previous) / elapsed_s;
  speed = std::clamp(speed, -200.0, 200.0);
  return 1.0 + speed * (-1.0 / 1130.0) * scale;
}

// Straight ahead at full spread gives high 127 and low 0. A spread of 0 gives 127 and 128 whatever
// the angle.
void emitter_pan(float angle, float spread, std::uint8_t& high, std::uint8_t& low) {
  float s = std::sin(angle), c = std::cos(angle);
  if (spread < 1.0f) {
    s *= spread;
    c *= spread;
  }
  high = std::uint8_t(std::clamp(int((double(s) * 0.5 + 0.5) * 255.0), 0, 255));
  low = std::uint8_t(255 - std::clamp(int((double(c) * 0.5 + 0.5) * 255.0), 0, 255));
}

// A smaller weight wins one of the eight places. An engine at squared distance 100 weighs 300 and
// loses to a one-shot at 250.
float emitter_weight(const SoundEmitter& e) {
  if (e.mode == emitter_engine) return 3.0f * e.distance_squared;
  if (e.mode == emitter_continuous) return 2.0f * e.distance_squared;
  return e.distance_squared;
}

bool emitter_closer(const SoundEmitter* a, const SoundEmitter* b) {
  return emitter_weight(*a) < emitter_weight(*b);
}

void SoundEmitter::update() {
  SoundVoice* voice = nullptr;
  const bool engine_running = mode == emitter_engine && sound_game_hooks.is_engine_voice_running(call);
  if (!engine_running) voice = find_voice_by_handle(handle);

  float doppler = 1.0f;
  if (doppler_scale != 0.0f) {
    // previous_distance is carried on only while a voice plays; without one it is rebuilt from the
    // last pass's squared distance.
    if (!voice) previous_distance = std::sqrt(previous_distance_squared);
    const float distance = std::sqrt(distance_squared);
    doppler = float(doppler_factor(distance, previous_distance, elapsed * 0.001, doppler_scale));
    previous_distance = distance;
  }

  int volume = 0;
  if (distance_squared <= near_squared)
    volume = 255;
  else if (distance_squared <= far_squared)
    volume = int((1.0f - (distance_squared - near_squared) / (far_squared - near_squared)) * 255.0f);
  if (volume_factor != 1.0f) volume = to_byte(int(float(volume) * volume_factor));
  if (zone_volume != 1.0f) volume = to_byte(int(float(volume) * zone_volume));

  const game::Matrix3& m = game::camera_base_orientation;
  float angle = std::atan2(m[8], m[6]) - std::atan2(position[2] - game::camera_base_position.z,
                                                    position[0] - game::camera_base_position.x);
  constexpr float pi = std::numbers::pi_v<float>;
  // Each atan2 lies within half a turn, so their difference needs at most one full turn of
  // correction.
  if (angle > pi)
    angle -= 2.0f * pi;
  else if (angle < -pi)
    angle += 2.0f * pi;
  // Centred within 15 units, then widening with squared distance: 2225 gives 0.5.
  const float spread = distance_squared < 225.0f    ? 0.0f
                       : distance_squared < 4000.0f ? (distance_squared - 225.0f) / 4000.0f
                                                    : 1.0f;
  std::uint8_t high = 127, low = 127;
  emitter_pan(angle, spread, high, low);

  if (mode == emitter_engine) {
    sound_game_hooks.update_engine_emitter(call, volume, high, low, doppler);
  } else if (voice) {
    voice->set_level_and_pitch(volume, volume, high, low, doppler);
    voice->priority = priority;
  } else if (handle == 0) {
    handle = start_sound_ex(std::int32_t(call), volume, volume, high, low, doppler, priority);
  }
}

// Measures every emitter in use, picks the nearest eight, silences those that dropped out and only
// then updates the chosen ones, so voices are released before new ones are started.
void update_sound_emitters() {
  const std::uint32_t now = game::now_ms<std::uint32_t>();
  const float listener[3] = {game::camera_base_position.x, game::camera_base_position.y,
                             game::camera_base_position.z};
  float zone_volume = 1.0f;
  const SoundZone* zone = sound_game_hooks.find_listener_zone(listener, zone_volume);

  std::vector<std::uint8_t> was_audible;
  std::vector<SoundEmitter*> candidates;
  for (std::uint8_t index : used_emitters) {
    SoundEmitter& e = emitters[index];
    // Noted before the flag is overwritten, so that the later loop can tell which emitters have
    // just fallen silent.
    if (e.audible) was_audible.push_back(index);
    if (e.mode != emitter_fixed)
      e.audible = read_position(e);
    else
      e.audible = 1;
    e.previous_distance_squared = e.distance_squared;
    e.distance_squared = listener_distance_squared(e.position);
    // Unsigned subtraction stays right when the millisecond clock wraps.
    e.elapsed = now - e.stamp;
    e.stamp = now;
    if (!e.audible) continue;
    if (e.distance_squared > e.far_squared) {
      e.audible = 0;
      continue;
    }
    sound_game_hooks.apply_zone_to_emitter(zone, zone_volume, e);
    if (e.audible) candidates.push_back(&e);
  }
  std::stable_sort(candidates.begin(), candidates.end(), emitter_closer);
  // Marks the surplus inaudible before the list is cut, so that the loop below releases their
  // voices.
  for (std::size_t k = audible_emitter_limit; k < candidates.size(); ++k) candidates[k]->audible = 0;
  if (candidates.size() > audible_emitter_limit) candidates.resize(audible_emitter_limit);

  for (std::uint8_t index : was_audible) {
    SoundEmitter& e = emitters[index];
    if (e.mode == emitter_engine) {
      if (!e.audible) sound_game_hooks.stop_engine_emitter(e.call);
      continue;
    }
    SoundVoice* voice = find_voice_by_handle(e.handle);
    if (voice && e.audible) continue;
    if (voice) voice->release(true);
    e.handle = 0;
    // A voice that ended by itself is not restarted in this pass. The pointer must leave the list
    // before the emitter is freed, or the final loop would update a free slot.
    if (e.audible) std::erase(candidates, &e);
    e.audible = 0;
    if (one_shot(e.mode)) free_sound_emitter(&e);
  }

  const std::size_t n = candidates.size();
  for (std::size_t k = 0; k < n; ++k) {
    SoundEmitter& e = *candidates[k];
    // Ranks by nearness in the low four bits: of three candidates the nearest gets 2 and the
    // farthest 0.
    e.priority = std::uint8_t((e.priority & 0xF0) | ((n - 1 - k) & 0x0F));
    e.update();
  }
}

unsigned sound_emitters_in_use() { return unsigned(used_emitters.size()); }
// n counts along the used list and must be below sound_emitters_in_use().
SoundEmitter& sound_emitter(unsigned n) { return emitters[used_emitters[n]]; }

} // namespace tvl::neov
