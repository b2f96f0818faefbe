// The newer game's impact, scrape, landing and tyre sounds.
#include "neov/impact_sounds.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/sound_calls.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_voice.hpp"
#include "cgm/car_sounds.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/car_models.hpp"
#include "neov/car_sounds.hpp"
#include "neov/player_table.hpp"
#include "neov/record_globals.hpp"
#include "neov/sound_zones.hpp"
#include "neov/surface_voices.hpp"

#include <algorithm>
#include <cmath>

namespace tvl::neov {

// Decides when hits, scrapes, landings and tyre slides of the viewed car are heard, and with what
// pan, volume and pitch. update_impact_sounds consumes the hit peaks held in the shared impact
// slots, clearing each as it is used, and lets a scrape run only in steps without a hit.
// update_tyre_sounds works per car because it also writes light levels and flag bits, but the
// looped voices serve the viewed car alone. reset_race_state_for_track clears all of this state,
// so nothing carries over from an earlier race.
std::array<LoopedVoice, 8> looped_voices{};
std::array<TyreSoundState, 8> tyre_sound_states{};
ImpactSoundState impact_sound_state{};
const game::BootValues impact_sounds_boot_values{boot_resets(), looped_voices, tyre_sound_states,
                                                 impact_sound_state};

namespace {

// The scale must stay 1 / (ceiling - threshold), so that a slide between the two maps to 0 to 1;
// change the three together. The light fields are volumes above which the two light levels start
// to rise.
struct TyreKindRow {
  float threshold, ceiling, scale, pitch_low, pitch_high, volume_low, light_1, light_2;
};
// Row k serves both wheel k and looped voice k.
constexpr std::array<TyreKindRow, 4> tyre_rows{{{2000, 4000, 0.0005f, 0.85f, 1.1f, 64, 64, 190},
                                                {2000, 4000, 0.0005f, 0.85f, 1.1f, 64, 64, 190},
                                                {1500, 3500, 0.0005f, 1.0f, 1.25f, 100, 128, 250},
                                                {3000, 4000, 0.001f, 0.9f, 1.1f, 100, 100, 100}}};
// The looped voices' sounds; kind 4 has none.
constexpr std::array<SoundCall, 8> looped_voice_calls{0x805, 0x805, 0x804, 0x804, -20, 0x802, 0x801, 0x801};
// Indexed by the bit mask of impact slots 0 to 3, on a circle of 512 steps. Single slots sit at
// 64, 448, 192 and 320, and neighbours share the point between them: slots 0 and 2 together give
// 128.
constexpr std::array<std::uint16_t, 16> wheel_pans{0,   64, 448, 0,   192, 128, 0,   64,
                                                   320, 0,  384, 448, 256, 192, 320, 0};
// Indexed by the direction bits built in impact_step: 1 and 2 for x, 4 and 8 for z. Bits 1 and 4
// alone give 0 and 128, together 64.
constexpr std::array<std::uint16_t, 16> body_pans{0,   0,   256, 0,   128, 64, 192, 128,
                                                  384, 448, 320, 384, 0,   0,  256, 0};
// Skid-mark and smoke bits of wheels 0..3 (the kind's first and second light bits).
constexpr std::array<std::uint32_t, 4> skid_bits{1u << 2, 1u << 1, 1u << 10, 1u << 9};
constexpr std::array<std::uint32_t, 4> smoke_bits{1u << 18, 1u << 19, 1u << 16, 1u << 17};
constexpr std::uint32_t all_smoke_bits = 0xF0000u;
// The union of all skid and smoke bits above; a bit moved in those tables has to move here too.
constexpr std::uint32_t light_clear_bits = 0x000F0606u;

constexpr SoundCall scrape_loop_call = 2062;
constexpr SoundCall scrape_stop_call = 0x800E;
// Indexed by the side mask minus one: right, left, both.
constexpr std::array<std::uint16_t, 3> scrape_pans{128, 384, 0};

// Falls back to car 0 so that the result can index the eight-entry tables.
std::size_t viewed() { return game::viewed_car < 8 ? game::viewed_car : 0; }

cgm::ImpactSlot& slot(std::size_t i) { return cgm::car_sound_state.impacts[i]; }

void play_at(SoundCall call, std::uint16_t pan, float volume) {
  play_panned_sound(call, pan, static_cast<int>(volume));
}

// scrape_state is 0 when silent, 1 to 3 once the opening sounds have played, and 4 to 6 while the
// loop runs. A side counts only when both of its corners carry a force, and speed 20 or less ends
// the scrape.
void scrape_step(const game::CarSimRecord& car) {
  ImpactSoundState& s = impact_sound_state;
  if (car.speed <= 20.0f) return stop_scrape_sound();
  const bool right = car.corner_force[0].y != 0.0f && car.corner_force[2].y != 0.0f;
  const bool left = car.corner_force[1].y != 0.0f && car.corner_force[3].y != 0.0f;
  const std::uint16_t o = static_cast<std::uint16_t>((right ? 1 : 0) | (left ? 2 : 0));
  if (s.scrape_state == 0) {
    if (o == 0) return;
    s.scrape_time = game::now_ms<std::uint32_t>();
    s.scrape_state = o;
    play_at(7, scrape_pans[o - 1], 165);
    play_at(18, scrape_pans[o - 1], 165);
    return;
  }
  if (o == 0) return stop_scrape_sound();
  // The loop follows the opening sounds by more than 100 ms: a right-hand scrape begun at 5000
  // enters state 4 at the first step after 5100. Past state 3 nothing restarts, so the loop keeps
  // its first pan even if the side changes.
  if (s.scrape_state <= 3 && game::now_ms<std::uint32_t>() - s.scrape_time > 100) {
    s.scrape_state = static_cast<std::uint16_t>(o + 3);
    play_at(scrape_loop_call, scrape_pans[o - 1], 165);
  }
}

// Sounds only when the level rises above the one last seen. Storing the level every step keeps a
// steady one quiet and lets a fall followed by a new rise be heard.
void landing_step(game::CarSimRecord& car) {
  const std::int32_t level = car.bump_level;
  if (level > car.bump_level_heard) {
    const auto pan = static_cast<std::uint16_t>(car.bump_direction & 511);
    if (level >= 3) {
      play_at(10, pan, 140);
      play_at(18, pan, 140);
    } else if (level == 2) {
      play_sound_call(19);
      play_at(18, pan, 140);
    } else if (level == 1) {
      play_at(9, pan, 255);
    }
  }
  car.bump_level_heard = level;
}

// Corner hits come first, then a body hit, then scraping, at most one of them per step; the
// landing check runs every time.
void impact_step(game::CarSimRecord& car) {
  ImpactSoundState& s = impact_sound_state;
  const std::uint32_t now = game::now_ms<std::uint32_t>();
  // Zero means no recent hit. A second corner hit within a second of the first plays the other
  // sound and clears the time, so the one after that counts as a first again.
  if (s.hard_impact_time != 0 && now - s.hard_impact_time > 1000) s.hard_impact_time = 0;
  float c = 0.0f;
  for (std::size_t i = 0; i < 4; ++i)
    if (slot(i).fired != 0) c = std::max(c, slot(i).peak);
  unsigned mask = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (slot(i).fired == 0) continue;
    // Only slots above half the strongest peak steer the pan, but every fired one is cleared so
    // that it sounds once. Peaks of 20000, 12000 and 8000 keep the first two and give volume 200.
    if (slot(i).peak > c / 2.0f) mask |= 1u << i;
    cgm::clear_impact_slot(i);
  }
  if (mask != 0) {
    const float v = std::clamp(c * 0.01f, 150.0f, 235.0f);
    const std::uint16_t pan = wheel_pans[mask];
    if (s.hard_impact_time != 0) {
      play_at(8, pan, v);
      play_at(18, pan, v);
      s.hard_impact_time = 0;
    } else {
      play_at(6, pan, 0.8f * v);
      play_at(18, pan, v);
      // A clock reading of 0 is stored as 1, since 0 would read as no hit.
      s.hard_impact_time = now == 0 ? 1 : now;
    }
    stop_scrape_sound();
  } else if (slot(4).fired != 0) {
    // The force is taken before the slot is cleared.
    const game::Vec3 f = slot(4).direction * slot(4).peak;
    cgm::clear_impact_slot(4);
    const float u = std::max({std::fabs(f.x), std::fabs(f.y), std::fabs(f.z)}), half = u / 2.0f;
    // An axis counts when it exceeds half the largest one, so a diagonal hit sets two bits. A
    // vertical force shares the bit of negative x.
    unsigned body = 0;
    if (std::fabs(f.x) > half) body |= f.x < 0.0f ? 1u : 2u;
    if (std::fabs(f.z) > half) body |= f.z < 0.0f ? 4u : 8u;
    if (std::fabs(f.y) > half) body |= 1u;
    if (body != 0) {
      const float v = std::clamp(u * 0.001f, 190.0f, 255.0f);
      play_at(8, body_pans[body], v);
      play_at(18, body_pans[body], v);
      stop_scrape_sound();
    }
  } else {
    scrape_step(car);
  }
  landing_step(car);
}

} // namespace

void capture_impact_peaks() { game::capture_player_impacts(game::car_sim_records[viewed()]); }

void update_impact_sounds(bool sound_flag) {
  if (game::demo_race != 0) {
    if (game::demo_race_sounds == 0) return;
  } else {
    // Runs on every call outside a demo race, ahead of the step limit below.
    player_engine_tick();
  }
  game::CarSimRecord& car = game::car_sim_records[viewed()];
  // Resetting also drops waiting peaks, so hits gathered while sounds are off or the car is
  // crashed are not played later.
  if (!sound_flag || car.crashed != 0) return reset_impact_sounds();
  const std::uint32_t now = game::now_ms<std::uint32_t>();
  // Steps are at least 11 ms apart; peaks arriving in between wait in their slots. The unsigned
  // difference stays right when the clock wraps.
  if (now - impact_sound_state.last_step_time <= 10) return;
  impact_sound_state.last_step_time = now;
  impact_step(car);
}

// The stop call goes out only if a scrape had begun, so this may run on every silent step.
void stop_scrape_sound() {
  ImpactSoundState& s = impact_sound_state;
  if (s.scrape_state != 0) play_panned_sound(scrape_stop_call, 0, 0);
  s.scrape_state = 0;
  s.scrape_time = 0;
}

void reset_impact_sounds() {
  for (std::size_t i = 0; i < 5; ++i) cgm::clear_impact_slot(i);
  stop_scrape_sound();
  impact_sound_state.hard_impact_time = 0;
}

// Volume 0 stops the voice and forgets its state; any other volume starts or adjusts it. Kinds 4
// and 6 are ignored.
void set_tyre_voice(std::size_t kind, float pitch, std::uint16_t volume) {
  if (kind >= looped_voices.size() || kind == 4 || kind == 6) return;
  LoopedVoice& v = looped_voices[kind];
  if (volume == 0) {
    if (v.handle != 0) stop_sound(v.handle);
    v = LoopedVoice{};
    return;
  }
  volume = std::min<std::uint16_t>(volume, 255);
  pitch = std::clamp(pitch, 0.2f, 5.0f);
  // A handle whose voice can no longer be found leads to a fresh start. Kinds 0 to 3 play at pitch
  // 1 whatever is passed; higher kinds follow the pitch.
  if (SoundVoice* voice = v.handle != 0 ? find_voice_by_handle(v.handle) : nullptr) {
    if (volume != v.volume)
      voice->set_level_and_pitch(volume, volume, 127, 127, kind > 3 ? pitch : 1.0f);
    else if (kind > 3 && pitch != v.pitch)
      voice->set_pitch(pitch);
  } else {
    const std::uint8_t priority = kind == 0 ? 16 : kind == 1 ? 240 : 127;
    const int subwoofer = kind == 2 ? 0 : 96;
    v.handle = start_sound_ex(looped_voice_calls[kind], volume, std::min<int>(subwoofer, volume), 127, 127,
                              kind < 4 ? 1.0f : pitch, priority);
  }
  v.volume = volume;
  // The requested pitch is kept even for kinds that do not play it, and a fading tyre reads it
  // back.
  v.pitch = pitch;
}

void update_tyre_sounds(std::size_t car_index, bool heard) {
  if (car_index >= tyre_sound_states.size()) return;
  game::CarSimRecord& car = game::car_sim_records[car_index];
  TyreSoundState& t = tyre_sound_states[car_index];
  const auto& s = car.surface_code;
  const bool hard = std::any_of(s.begin(), s.end(), [](std::int16_t c) { return c == 1 || c == 2; });
  const bool special = std::all_of(s.begin(), s.end(), [](std::int16_t c) { return c == 6; });
  // Off the road the wheels throw dirt instead of squealing.
  if (hard && car.speed > 10.0f)
    car.flags |= all_smoke_bits;
  else
    car.flags &= ~light_clear_bits;
  // Gates the voices only; light levels and flags are worked out for cars that are not heard as
  // well.
  const bool sounds = heard && car_index == viewed() && game::game_sounds_enabled.load() != 0;
  if (hard || special || game::time_out_coasting) {
    // Every car's tyre records end their slide here; only the heard car has voices to stop.
    silence_tyre_voices(car_index);
    if (hard) t.light.fill(255);
    return;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const TyreKindRow& row = tyre_rows[k];
    const game::WheelState& w = car.wheel[k];
    const float slide = std::max(std::fabs(w.lateral_force), std::fabs(w.longitudinal_force));
    float pitch = 1.0f;
    if (slide < row.threshold) {
      if (t.active[k] == 0) continue;
      // Below the threshold the volume drops by 10 per call instead of cutting off: from 64 it
      // reaches 4 after six calls, and the seventh ends the slide.
      if (t.volume[k] <= 10) {
        t.volume[k] = 0;
        t.active[k] = 0;
        t.light[2 * k] = t.light[2 * k + 1] = 0;
        car.flags &= ~(skid_bits[k] | smoke_bits[k]);
        if (sounds) set_tyre_voice(k, 1.0f, 0);
        continue;
      }
      t.volume[k] = static_cast<std::uint16_t>(t.volume[k] - 10);
      pitch = looped_voices[k].pitch;
    } else {
      t.active[k] = 1;
      // On row 0 a slide of 3000 gives f 0.5, pitch 0.975 and volume 159.
      const float f = (std::min(slide, row.ceiling) - row.threshold) * row.scale;
      pitch = row.pitch_low + (row.pitch_high - row.pitch_low) * f;
      t.volume[k] = static_cast<std::uint16_t>(row.volume_low + (255.0f - row.volume_low) * f);
    }
    // Stretches the volume above the threshold over 0 to 255. Volume 159 gives 126 against
    // threshold 64 and 0 against 190, so that wheel leaves skid marks but no smoke.
    const auto level = [&t, k](float threshold) -> std::uint16_t {
      const float w = t.volume[k];
      return w > threshold ? static_cast<std::uint16_t>((w - threshold) * 256.0f / (256.0f - threshold)) : 0;
    };
    t.light[2 * k] = level(row.light_1);
    t.light[2 * k + 1] = level(row.light_2);
    if (t.light[2 * k] != 0) car.flags |= skid_bits[k];
    if (t.light[2 * k + 1] != 0) car.flags |= smoke_bits[k];
    if (sounds) set_tyre_voice(k, pitch, t.volume[k]);
  }
}

void reset_sound_zones() { reset_sound_zone_lists(); }

void reset_race_state_for_track(std::int32_t track) {
  music_state.music_cycle = 0;
  music_state.hold = 0;
  music_state.next_song = 0;
  // With its handle forgotten, a voice is started anew by the next set_tyre_voice call.
  for (LoopedVoice& v : looped_voices) v.handle = 0;
  reset_sound_zones();
  stop_zone_ambience();
  // Starts at 1, so slot 0 keeps its state.
  for (std::size_t c = 1; c < car_slot_count; ++c) {
    engine_voice_slots[c] = {};
    engine_voice_slots[c].kind =
        std::clamp(engine_sound_kind(c), 0, static_cast<std::int32_t>(engine_sound_kind_count) - 1);
  }
  tyre_sound_states = {};
  impact_sound_state = {};
  // The hit peaks are shared with the older game's sounds: one caught in the last race, of either
  // game, would sound at this race's first step.
  for (std::size_t i = 0; i < cgm::car_sound_state.impacts.size(); ++i) cgm::clear_impact_slot(i);
  // Without a valid track or a signed-in player the music stays at the start of its cycle.
  if (track < 0 || !is_player_signed_in()) return;
  // The second song of the music cycle when the player's last race here had it.
  const auto t = static_cast<std::size_t>(std::min(track, 7));
  if ((current_profile->last_race[t] & (1u << 29)) != 0) {
    music_state.music_cycle = 1;
    music_state.cycle_time = static_cast<std::int32_t>(game::millisecond_clock.load());
  }
}

// Follows the viewed car's position, and leaving every zone stops the ambience.
void update_zone_sounds() {
  // A demo race chosen without race sounds stays silent in its zones too.
  if (game::demo_race != 0 && !demo_race_sounding()) return stop_zone_ambience();
  const game::Vec3 p = game::car_race_records[viewed()].position;
  const float point[3] = {p.x, p.y, p.z};
  if (find_sound_zone(point) != nullptr)
    update_zone_ambience();
  else
    stop_zone_ambience();
}

} // namespace tvl::neov
