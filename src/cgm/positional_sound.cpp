// The older game's positional sound: listener, opponent engines, fixed zones, proximity sources
// and the rate gates that pace them.
#include "cgm/positional_sound.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "cgm/car_sounds.hpp"
#include "cgm/race_state.hpp"
#include "cgm/sound_calls.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/fixed_point_math.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tvl::cgm {

// Turns car and listener positions into sound commands, paced so that each kind of sound is
// refreshed at its own rate. update_positional_sounds drives it: it advances the rate gates, runs
// the updates whose gates are raised, then lets the gates' rates climb. All of it shares
// positional_sound, which holds the gates, the engine states, the zones and sources and the count
// of proximity sounds playing. Before a race's first update, reset_positional_sounds and
// update_sound_rate_dividers(0) must both have run, because each sets up a different part of that
// state.
PositionalSoundState positional_sound;
const game::BootValues positional_sound_boot_values{boot_resets(), positional_sound};

namespace {

constexpr std::uint16_t listener_call = 0x8019;
constexpr std::uint16_t opponent_engine_call = 0x8031;
constexpr std::uint32_t update_interval_ms = 10;
// Opponents farther than this along either horizontal axis (sound units) are not heard.
constexpr std::int32_t opponent_range = 128000;
// Zones and sources are not looked at until the countdown has run for more than this time.
constexpr std::int32_t proximity_start_after_ms = 7000;
constexpr std::uint16_t ramp_limit = 2048;
// The first 15 mode 1 calls after a setup leave the ramp alone, so the steps below hold during
// them.
constexpr std::uint16_t warm_up_calls = 15;

// Phase distance between two firings of a gate, so a smaller step fires more often. The phase
// stays below 0x10000, so a gate with that step does not fire until the ramp gives it a new one.
constexpr std::array<std::uint32_t, sound_rate_gate_count> initial_steps{0x618, 0x1249, 0x618,
                                                                         0x750, 0x750,  0x10000};

// How many times in 256 updates a gate fires, from b = ramp counter + 1.
std::uint32_t ramp_divisor(std::size_t gate, std::uint32_t b) {
  // The low cut-offs keep each result at 2 or more, so the caller never divides by zero. The high
  // ones keep it at 256 or less, one firing per update. For b = 66 the engine gate gets 67 * 66 /
  // 100 = 44.
  const std::uint32_t c = std::min<std::uint32_t>(b, ramp_limit);
  switch (gate) {
    case engine_gate: return b < 3 ? 2 : b >= 384 ? 256 : 67 * c / 100;
    case surface_gate: return b < 9 ? 2 : b >= 1118 ? 256 : 23 * c / 100;
    case impact_gate: return b < 4 ? 2 : b >= 390 ? 256 : 66 * c / 100;
    // This gate climbs slowest and stops at 40, reached when the ramp counter is near its limit.
    case proximity_gate: return b < 100 ? 2 : c / 50;
    default: // listener and opponents
      return b < 4 ? 2 : b >= 468 ? 256 : 55 * c / 100;
  }
}

// Falls back to slot 0 when the viewed car's number is outside the slots, so the result can index
// the car records.
std::size_t viewed_slot() { return game::viewed_car < game::car_slot_count ? game::viewed_car : 0; }

// One world unit is 128 sound units, so a shift right by 7 gives whole world units again.
std::int32_t to_sound_units(float world) { return game::truncate_i32(world * 128.0f); }

// The low 16 bits of a truncated float, as the 16-bit arguments of the angle table take it.
std::int16_t low16(float value) { return static_cast<std::int16_t>(game::truncate_i32(value)); }

// Cuts a 16-bit angle to 9 bits: 0x4000 becomes 128, and the highest result is 511.
std::uint16_t direction_word(std::uint16_t angle) { return static_cast<std::uint16_t>(angle >> 7); }

std::uint16_t speed_word(std::uint32_t speed) { return static_cast<std::uint16_t>(speed * 447 / 120); }

// Coarse first, coarse second and the two 7-bit fine parts of a position in sound units, as the
// board's positional commands take it.
void put_position(std::uint16_t* out, std::int32_t first, std::int32_t second) {
  // The product is taken in 64 bits because three times a far position can pass 32 bits. A value
  // of 1000 becomes 300, sent as coarse 2 and fine 44 (2 * 128 + 44). Negative values round down
  // in the shift, so the fine part still adds upward.
  const auto a = static_cast<std::int32_t>(std::int64_t{first} * 3 / 10);
  const auto b = static_cast<std::int32_t>(std::int64_t{second} * 3 / 10);
  out[0] = static_cast<std::uint16_t>(a >> 7);
  out[1] = static_cast<std::uint16_t>(b >> 7);
  out[2] = static_cast<std::uint16_t>(((a & 0x7F) << 8) | (b & 0x7F));
}

// Whether a point dx, dy, dz away lies inside the squared radius. The distance is summed in
// 64 bits: a 32-bit sum wraps negative far from the zone and would put the listener inside.
bool within(std::int32_t squared_radius, std::int64_t dx, std::int64_t dy, std::int64_t dz) {
  // A point exactly on the radius counts as outside.
  const std::int64_t distance = dx * dx + dy * dy + dz * dz;
  return static_cast<float>(squared_radius) > static_cast<float>(distance);
}

bool gate_raised(std::size_t gate) { return positional_sound.rate_flags[gate].raised != 0; }

// Sends the two horizontal parts of the listener, its speed and two directions: where the car
// moves and where it points. The height in listener[1] is not sent.
void queue_listener_command(const ListenerVector& listener, const game::CarSimRecord& car) {
  const game::Matrix3& m = car.orientation.matrix;
  // Matrix entries are at most about 1 in size, so scaling by 16384 keeps them inside 16 bits.
  const std::uint16_t heading = game::fixed_atan2(low16(16384.0f * m[0]), low16(16384.0f * m[3]));
  const std::uint16_t travel =
      game::fixed_atan2(low16(2.56f * car.world_velocity.x), low16(2.56f * car.world_velocity.y));
  const auto speed = static_cast<std::uint16_t>(std::llabs(game::truncate_i32(car.speed)));
  std::array<std::uint16_t, 7> words{listener_call};
  put_position(&words[1], listener[0], listener[2]);
  words[4] = speed_word(speed);
  words[5] = direction_word(travel);
  words[6] = direction_word(heading);
  queue_sound_command(words);
}

// Sends one opponent's engine values, position, speed and direction of travel. The position goes
// out as y then x, the same order as the listener's.
void queue_opponent_engine(std::size_t slot, const game::CarSimRecord& car) {
  const game::Vec3& v = car.world_velocity;
  const std::int32_t a = low16(v.x * 0.64f);
  const std::int32_t b = low16(v.y * 0.64f);
  // Both parts fit 16 bits, so each square is at most 2^30 and their unsigned sum cannot overflow.
  const std::uint32_t speed =
      game::integer_sqrt(static_cast<std::uint32_t>(a * a) + static_cast<std::uint32_t>(b * b));
  const std::uint16_t direction = game::fixed_atan2(low16(2.56f * v.y), low16(2.56f * v.x));
  const auto rpm = static_cast<std::int16_t>(game::truncate_i32(car.engine_torque));
  std::array<std::uint16_t, 9> words{opponent_engine_call};
  words[1] = static_cast<std::uint16_t>(car.tachometer) & 0x7FFF;
  words[2] = rpm == -1 ? 0 : static_cast<std::uint16_t>(rpm & 0x7FFF);
  // A value of -1 is sent as 0, as the mask alone would turn it into 0x7FFF.
  words[3] = static_cast<std::uint16_t>(opponent_engine_channels[slot] * 128 + opponent_engine_priority);
  // The channel sits above the low 7 bits, which carry the priority.
  put_position(&words[4], to_sound_units(car.position.y), to_sound_units(car.position.x));
  words[7] = speed_word(speed);
  words[8] = direction_word(direction);
  queue_sound_command(words);
}

} // namespace

// Forgets the engines, the sources and the playing count without sending any stop command. Sources
// must therefore be added after this call. The voice limit comes out as 2, or 4 when demo_race is
// 1.
void reset_positional_sounds() {
  PositionalSoundState& s = positional_sound;
  s.last_update_ms = static_cast<std::uint32_t>(game::millisecond_clock.load());
  s.opponent_engine_states.fill(engine_idle);
  s.proximity_source_count = 0;
  s.opponent_voice_limit = static_cast<std::uint16_t>(2 * game::demo_race + 2);
  s.playing_count = 0;
}

// Coordinates are whole world units in the listener's axis order, which for a race car means its
// y, its -z and its x. The place in the list also picks the sound channel. A source that finds the
// list full is dropped.
void add_proximity_sound(std::uint16_t call, float x, float y, float z, std::int32_t radius) {
  PositionalSoundState& s = positional_sound;
  if (s.proximity_source_count < 0 ||
      static_cast<std::size_t>(s.proximity_source_count) >= max_proximity_sources)
    return;
  const std::int64_t squared = std::int64_t{radius} * radius;
  s.proximity_sources[static_cast<std::size_t>(s.proximity_source_count)] = {
      call,
      game::truncate_i32(x),
      game::truncate_i32(y),
      game::truncate_i32(z),
      static_cast<std::int32_t>(std::min<std::int64_t>(squared, std::numeric_limits<std::int32_t>::max())),
      0};
  ++s.proximity_source_count;
}

// Mode 0 sets the gates up and picks the current track's zones, so the track must be known by
// then. Mode 2 advances the phase and raises or lowers the gates, and mode 1 raises their rates
// for later updates. Other modes do nothing.
void update_sound_rate_dividers(int mode) {
  PositionalSoundState& s = positional_sound;
  if (mode == 0) {
    s.warm_up = 0;
    s.phase = 0;
    s.ramp = 64;
    for (std::size_t g = 0; g < sound_rate_gate_count; ++g)
      s.rate_flags[g] = {initial_steps[g], initial_steps[g], 0};
    s.fixed_zone_count = 0;
    for (std::size_t row = 0; row < fixed_sound_zones.size(); ++row) {
      // Keeps the table row rather than a copy of the zone, next to a playing mark that starts
      // cleared.
      if (fixed_sound_zones[row].track != game::current_track) continue;
      s.fixed_zones[static_cast<std::size_t>(s.fixed_zone_count++)] = {static_cast<std::uint8_t>(row), 0};
    }
  } else if (mode == 2) {
    // The 16-bit phase wraps to 0 after 256 updates.
    s.phase = static_cast<std::uint16_t>(s.phase + 256);
    for (SoundRateFlag& flag : s.rate_flags) {
      // The wrap puts each gate back to its first firing point; without it, next would stay above
      // the phase for good. With a step of 0x4000 a gate is raised at phases 0x4100, 0x8100 and
      // 0xC100.
      if (s.phase == 0) {
        flag.next = flag.step;
        flag.raised = 0;
      } else if (flag.next < s.phase) {
        flag.next += flag.step;
        flag.raised = 1;
      } else {
        flag.raised = 0;
      }
    }
  } else if (mode == 1) {
    if (s.warm_up < warm_up_calls) {
      ++s.warm_up;
      return;
    }
    s.warm_up = warm_up_calls + 1;
    if (s.ramp < ramp_limit) ++s.ramp;
    // The first ramped call has a counter of 65, so b = 66 and the engine gate's step is 65536 /
    // 44 = 1489. A firing point already stored in next is left as it is.
    for (std::size_t g = 0; g < sound_rate_gate_count; ++g)
      s.rate_flags[g].step = 0x10000 / ramp_divisor(g, s.ramp + 1u);
  }
}

// The flag holds until the next mode 2 call, so the answer is that of the latest update.
bool surface_sound_update_due() { return gate_raised(surface_gate); }

// A demo race has its own listener position, already in listener order. Otherwise the viewed car's
// axes are rearranged: a car at (10, 20, 3) gives (2560, -384, 1280).
ListenerVector sound_listener_vector() {
  if (game::demo_race) {
    const game::Vec3& p = sound_listener_position;
    return {to_sound_units(p.x), to_sound_units(p.y), to_sound_units(p.z)};
  }
  const game::Vec3& p = game::car_sim_records[viewed_slot()].position;
  return {to_sound_units(p.y), to_sound_units(-p.z), to_sound_units(p.x)};
}

void update_positional_sounds(bool full, bool quiet) {
  PositionalSoundState& s = positional_sound;
  const game::CarSimRecord& viewed = game::car_sim_records[viewed_slot()];
  // Runs on every call, ahead of the time test, so impacts in frames that are skipped below still
  // get captured.
  game::capture_player_impacts(viewed);
  const auto now = static_cast<std::uint32_t>(game::millisecond_clock.load());
  // Unsigned subtraction keeps the interval right when the 32-bit clock wraps.
  if (now - s.last_update_ms < update_interval_ms) return;
  s.last_update_ms = now;

  const ListenerVector listener = sound_listener_vector();
  // Must come before the gate tests, which read the flags it sets.
  update_sound_rate_dividers(2);
  if (!quiet && gate_raised(impact_gate)) update_impact_sounds(full);
  // The one update that also runs when quiet; it is handed the flag to act on itself.
  if (gate_raised(surface_gate)) update_player_surface_sounds(full, quiet);
  if (!quiet && gate_raised(engine_gate)) {
    update_player_engine_sound();
    // -1 means no reset is under way. During a reset the state sounds are cleared, and only if
    // some are active, so the clearing is not repeated.
    if (viewed.reset_countdown == -1)
      update_car_state_sounds();
    else if (car_state_sounds_active())
      clear_car_state_sounds();
  }
  if (!quiet && gate_raised(proximity_gate) && game::countdown_elapsed() > proximity_start_after_ms)
    update_proximity_sounds(listener);
  // Without full, the opponents' engines are stopped rather than left at their last command. In
  // game mode 14 neither branch runs.
  if (!quiet && gate_raised(opponents_gate) && game::game_mode != 14) {
    if (full)
      update_opponent_engine_sounds(listener);
    else
      stop_opponent_engine_sounds();
  }
  if (!quiet && gate_raised(listener_gate)) queue_listener_command(listener, viewed);
  update_sound_rate_dividers(1);
}

// Picks the nearest audible cars up to the voice limit, stops engines that fell out of the choice,
// then sends a command for each chosen one.
void update_opponent_engine_sounds(const ListenerVector& listener) {
  PositionalSoundState& s = positional_sound;
  const std::size_t limit = std::min<std::size_t>(s.opponent_voice_limit, opponent_engine_slots);
  std::array<std::size_t, opponent_engine_slots> nearest{};
  std::array<float, opponent_engine_slots> keys{};
  std::size_t listed = 0;
  for (const std::size_t slot : game::active_race_slots()) {
    const game::CarSimRecord& car = game::car_sim_records[slot];
    // The viewed car is left out in a race, but in a demo race it can be heard like the rest.
    if (slot == game::viewed_car && !game::demo_race) continue;
    if (game::car_race_records[slot].sound_excluded != 0 || car.sound_excluded != 0) continue;
    if (car.reset_countdown != -1) continue;
    // listener[2] holds the car's x and listener[0] its y, so the indices are crossed on purpose.
    const float along = car.position.x * 128.0f - static_cast<float>(listener[2]);
    const float across = car.position.y * 128.0f - static_cast<float>(listener[0]);
    if (std::llabs(game::truncate_i32(along)) >= opponent_range ||
        std::llabs(game::truncate_i32(across)) >= opponent_range)
      continue;
    // Squared horizontal distance is enough, as it is only compared with other keys.
    const float key = along * along + across * across;
    // Before the first strictly farther car, so cars at equal distance keep slot order.
    std::size_t at = 0;
    while (at < listed && !(keys[at] > key)) ++at;
    // Also covers a limit of 0, where limit - 1 below would wrap.
    if (at >= limit) continue;
    // Moves farther cars down one place, and a full list loses its last. With a limit of 2 and
    // keys 5 and 9, a new 7 leaves 5 and 7.
    for (std::size_t i = std::min(listed, limit - 1); i > at; --i) {
      nearest[i] = nearest[i - 1];
      keys[i] = keys[i - 1];
    }
    nearest[at] = slot;
    keys[at] = key;
    listed = std::min(listed + 1, limit);
  }

  // Marking the chosen cars first takes them out of the playing state, so the next loop stops just
  // those no longer chosen.
  for (std::size_t i = 0; i < listed; ++i) s.opponent_engine_states[nearest[i]] = engine_chosen;
  for (const std::size_t car : game::active_race_slots()) {
    const auto own = static_cast<std::size_t>(game::car_sim_records[car].car_index);
    if (own >= opponent_engine_slots || s.opponent_engine_states[own] != engine_playing) continue;
    stop_sound_channel(opponent_engine_channels[own]);
    s.opponent_engine_states[own] = engine_idle;
  }
  for (std::size_t i = 0; i < listed; ++i) {
    // Sent for engines already playing too, which keeps their position and speed current.
    queue_opponent_engine(nearest[i], game::car_sim_records[nearest[i]]);
    s.opponent_engine_states[nearest[i]] = engine_playing;
  }
}

void stop_opponent_engine_sounds() {
  PositionalSoundState& s = positional_sound;
  for (std::size_t slot = 0; slot < opponent_engine_slots; ++slot) {
    // Skipping the idle ones means repeated calls queue no further stop commands.
    if (s.opponent_engine_states[slot] != engine_playing) continue;
    stop_sound_channel(opponent_engine_channels[slot]);
    s.opponent_engine_states[slot] = engine_idle;
  }
}

// Starts a sound when the listener enters its radius and stops it on leaving. An entry that finds
// both places taken is tried again on later updates and starts once one is free. Zones are tested
// first, so they get a free place before sources.
void update_proximity_sounds(const ListenerVector& listener) {
  PositionalSoundState& s = positional_sound;
  const std::int32_t lx = listener[0] >> 7;
  const std::int32_t ly = listener[1] >> 7;
  const std::int32_t lz = listener[2] >> 7;
  // At most two proximity sounds, zones and sources together, play at a time.
  const auto may_start = [&s] { return s.playing_count <= 1; };

  const std::size_t zones = std::min<std::size_t>(
      static_cast<std::size_t>(std::max<std::int16_t>(s.fixed_zone_count, 0)), fixed_sound_zone_count);
  for (std::size_t i = 0; i < zones; ++i) {
    FixedZoneEntry& entry = s.fixed_zones[i];
    const FixedSoundZone& zone = fixed_sound_zones[entry.row];
    // On a mirrored track the zone lies at -x, and subtracting -x is adding x.
    const std::int64_t dx = (mirror_track & 1) ? std::int64_t{lx} + zone.x : std::int64_t{lx} - zone.x;
    // A nonzero last_lap makes all zones count as left, which stops those playing.
    const bool inside =
        within(zone.squared_radius, dx, std::int64_t{ly} - zone.y, std::int64_t{lz} - zone.z) &&
        last_lap == 0;
    if (inside && !entry.playing && may_start()) {
      entry.playing = 1;
      play_sound_call(zone.start_call);
      ++s.playing_count;
    } else if (!inside && entry.playing) {
      entry.playing = 0;
      play_sound_call(zone.stop_call);
      --s.playing_count;
    }
  }

  // Once the race is over for the player, all sources count as left and go silent.
  const bool race_running = !game::time_out_coasting && game::player_finished == 0 && last_lap == 0 &&
                            game::car_race_records[viewed_slot()].finished != 1;
  const std::size_t sources = std::min<std::size_t>(
      static_cast<std::size_t>(std::max<std::int16_t>(s.proximity_source_count, 0)), max_proximity_sources);
  for (std::size_t i = 0; i < sources; ++i) {
    ProximitySource& source = s.proximity_sources[i];
    const bool inside = race_running && within(source.squared_radius, std::int64_t{lx} - source.x,
                                               std::int64_t{ly} - source.y, std::int64_t{lz} - source.z);
    if (inside && !source.playing && may_start()) {
      source.playing = 1;
      // Only the two horizontal coordinates are sent, in whole world units times 3/10: an x of
      // 1000 goes out as 300.
      const std::array<std::uint16_t, 4> words{
          source.call, static_cast<std::uint16_t>(proximity_channels[i] * 128 + proximity_priority),
          static_cast<std::uint16_t>(static_cast<std::int16_t>(source.x) * 3 / 10),
          static_cast<std::uint16_t>(static_cast<std::int16_t>(source.z) * 3 / 10)};
      queue_sound_command(words);
      ++s.playing_count;
    } else if (!inside && source.playing) {
      source.playing = 0;
      stop_sound_channel(proximity_channels[i]);
      --s.playing_count;
    }
  }
}

} // namespace tvl::cgm
