// The older game's car sounds: what the engine, surface, squeal, impact and tunnel commands carry
// and when they are sent; the sound board decides how they sound.
#include "cgm/car_sounds.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "cgm/sound_calls.hpp"
#include "cgm/track_fog.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/fixed_point_math.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tvl::cgm {

// Turns the simulated state of the viewed car into sound-board calls, and wheel slide into squeal,
// skid and smoke values. What is remembered between calls lives in car_sound_state. The hum and
// surface loops are sent again when their pitch or level changes. Impacts pass through slots:
// capture_impact opens and fires them, and update_impact_sounds later plays and clears them.
// update_player_surface_sounds chooses the surface loop, then runs update_drone_surface_sounds for
// the squeal; that step also accepts other cars, but sends loops for the viewed car alone.
CarSoundState car_sound_state;
const game::BootValues car_sound_state_boot_values{boot_resets(), car_sound_state};

namespace {

struct SquealRow {
  // Slide limits of the four squeal bands: t[0] starts the squeal and t[4] caps the slide.
  std::array<std::int32_t, 5> t;
  std::int32_t top_pitch;
  // Squeal volumes above which skid layers 0 and 1 begin; they must stay below 256, because
  // set_skid_layers divides by 256 minus the threshold.
  std::array<std::int32_t, 2> skid;
};
constexpr std::array<SquealRow, 4> squeal_rows{{{{1500, 1700, 1900, 2200, 2600}, 1240, {160, 250}},
                                                {{1500, 1700, 1900, 2200, 2600}, 1240, {160, 250}},
                                                {{800, 975, 1250, 1325, 1500}, 1340, {128, 250}},
                                                {{2400, 2225, 2050, 1875, 1700}, 1140, {120, 190}}}};
// Indexed by wheel, as is smoke_bits; the bits do not run in wheel order, so a wheel's flag has to
// come from these tables.
constexpr std::array<std::uint32_t, 4> skid_bits{1u << 2, 1u << 1, 1u << 10, 1u << 9};
constexpr std::array<std::uint32_t, 4> smoke_bits{1u << 18, 1u << 19, 1u << 16, 1u << 17};
// The two combined masks must cover exactly the bits of the per-wheel tables, or clearing a car's
// flags would leave some behind.
constexpr std::uint32_t all_smoke_bits = 0xF0000u;
constexpr std::uint32_t all_skid_bits = (1u << 1) | (1u << 2) | (1u << 9) | (1u << 10);
// Indexed by side bits, 512 to a turn: 1 gives 0, 4 gives 128, 2 gives 256 and 8 gives 384.
// Neighbouring sides give the angle between them, so 1 and 4 (index 5) give 64. Opposite sides
// cancel, so index 7 (1, 2 and 4) gives 128, the same as 4 alone.
constexpr std::array<std::uint16_t, 16> direction_words{0,   0,   256, 0,   128, 64, 192, 128,
                                                        384, 448, 320, 384, 0,   0,  256, 0};
constexpr float impact_threshold = 5000.0f;

// Falls back to car 0 when the viewed index is outside the eight records, so the result can index
// the arrays directly.
std::size_t viewed_sound_car() { return game::viewed_car < 8 ? game::viewed_car : 0; }
bool valid_car(std::int32_t car) { return car >= 0 && car < 8; }
const game::CarSimRecord& sim(std::size_t car) { return game::car_sim_records[car]; }

std::int32_t squared_speed() {
  const float s = sim(viewed_sound_car()).speed;
  // The cap keeps the square within a signed 32-bit integer, since converting a larger float is
  // undefined.
  return static_cast<std::int32_t>(std::min(s * s, 2.0e9f));
}

bool surface_is(const game::CarSimRecord& car, std::int16_t code) {
  return car.surface_code[0] == code || car.surface_code[2] == code;
}

// The car's damage and option word, whose bits tell the car's objects which wheels smoke and
// leave skid marks.
std::uint32_t& option_word(std::size_t car) { return game::car_sim_records[car].flags; }

// How hard the wheel slides: its tyre's sideways and lengthwise forces, whose range the squeal
// thresholds are made for (the contact patch's slip velocity is a few tens at most).
std::int32_t wheel_slide(const game::CarSimRecord& car, std::size_t wheel) {
  const game::WheelState& s = car.wheel[wheel];
  const float a = std::fabs(s.lateral_force), b = std::fabs(s.longitudinal_force);
  // Wheel 3 adds its two forces while the others take the larger one: 1000 and 1500 give 2500 on
  // wheel 3 and 1500 elsewhere. Its squeal row is scaled separately and starts at 2400.
  return game::truncate_i32(wheel == 3 ? a + b : std::max(a, b));
}

// The car body's sideways slide that the surface loops follow.
std::int32_t surface_slide(const game::CarSimRecord& car) {
  return game::truncate_i32((car.tyre_slip[0].y + car.tyre_slip[2].y) * 0.5f);
}

using LoopSender = void (*)(std::int16_t, std::int16_t);

void send_if_changed(LoopSender send, std::int16_t pitch, std::int16_t level, std::int16_t& last_pitch,
                     std::int16_t& last_level) {
  // A silent loop stays silent whatever its pitch.
  if ((pitch == last_pitch || level == 0) && level == last_level) return;
  // Stored before sending, as these are the values the next call compares against.
  last_pitch = pitch;
  last_level = level;
  send(pitch, level);
}

void send_hum(std::int16_t level) {
  CarSoundState& s = car_sound_state;
  send_if_changed(set_surface_loop_806e, 1024, level, s.hum_pitch, s.hum_level);
}

void send_surface(LoopSender send, std::int16_t pitch, std::int16_t level) {
  CarSoundState& s = car_sound_state;
  send_if_changed(send, pitch, level, s.surface_pitch, s.surface_level);
}

void stop_surface_loop(std::uint16_t state) {
  // States 0, 1 and 2 own a loop; state 6, with wheels 0 and 2 off the surface loops, has none to
  // stop.
  if (state == 0) set_surface_loop_806f(0, 0);
  if (state == 1) set_surface_loop_8070(0, 0);
  if (state == 2) set_surface_loop_8071(0, 0);
}

// Leaving a surface state silences its loop; the new state's loop is then sent afresh.
void enter_surface_state(std::uint16_t state) {
  CarSoundState& s = car_sound_state;
  if (s.surface_loop_state == state) return;
  if (s.surface_level != 0) stop_surface_loop(s.surface_loop_state);
  // The new state is not stored here: the caller does that after sending. Zeroing the last level
  // makes the first non-zero level of the new loop count as a change, even if it equals the old
  // loop's level.
  s.surface_pitch = s.surface_level = 0;
}

void set_skid_layers(std::size_t car, std::size_t wheel, std::int32_t volume) {
  CarSoundState& s = car_sound_state;
  for (std::size_t k = 0; k < 2; ++k) {
    const std::int32_t threshold = squeal_rows[wheel].skid[k];
    if (volume > threshold) {
      // Rescales the part above the threshold to 0..255. With threshold 160, volume 200 gives (40
      // * 256) / 96 = 106. The flags are set here but not cleared; update_drone_surface_sounds
      // clears them.
      s.skid[car][k][wheel] = static_cast<std::uint16_t>(((volume - threshold) << 8) / (256 - threshold));
      option_word(car) |= skid_bits[wheel] | smoke_bits[wheel];
    } else {
      s.skid[car][k][wheel] = 0;
    }
  }
}

void reset_bump() {
  CarSoundState& s = car_sound_state;
  // The stop call is sent just when a bump was sounding, so repeated resets stay quiet.
  if (s.bump_state != 0) stop_impact_sound();
  s.bump_state = 0;
  s.bump_time = 0;
}

void play_bump(std::uint16_t call, std::uint16_t state) {
  // State 3 means both wheel pairs, and so sends the call twice, once for each direction.
  if (state == 1 || state == 3) queue_sound_call_with_args(call, 128, 165);
  if (state == 2 || state == 3) queue_sound_call_with_args(call, 384, 165);
}

void update_bump() {
  CarSoundState& s = car_sound_state;
  const game::CarSimRecord& car = sim(viewed_sound_car());
  if (car.speed <= 20.0f) return reset_bump();
  // A wheel reports a bump while its suspension moves fast.
  const auto bumped = [&car](std::size_t w) { return std::fabs(car.suspension_rate[w]) > 10.0f; };
  // A pair counts when both of its wheels move fast: wheels 0 and 2 give 1, wheels 1 and 3 give 2,
  // all four give 3.
  const std::uint16_t o =
      static_cast<std::uint16_t>(((bumped(0) && bumped(2)) ? 1 : 0) | ((bumped(1) && bumped(3)) ? 2 : 0));
  if (o == 0) {
    if (s.bump_state != 0) reset_bump();
    return;
  }
  if (s.bump_state == 0) {
    s.bump_state = o;
    s.bump_time = game::now_ms<std::uint32_t>();
    // A bump has two stages. States 1..3 play 0x8076; if a pair still moves after more than 100
    // ms, the state becomes 4..6 and 0x807D plays once. From then on nothing more is sent until
    // the bump ends and the state returns to 0.
    play_bump(0x8076, o);
  } else if (s.bump_state <= 3 && game::now_ms<std::uint32_t>() - s.bump_time > 100) {
    s.bump_state = static_cast<std::uint16_t>(o + 3);
    play_bump(0x807D, o);
  }
}

void play_crash_level(std::uint16_t direction) {
  CarSoundState& s = car_sound_state;
  const std::uint8_t level = sim(viewed_sound_car()).crashed;
  // Sounds play on a rise alone, and a jump from 0 to 3 plays just the level 3 calls. The level is
  // stored on every call, so a drop arms the sound again.
  if (level > s.last_crash_level) {
    if (level >= 3) {
      queue_sound_call_with_args(0x8079, direction, 140);
      queue_sound_call_with_args(0x8082, direction, 140);
    } else if (level == 2) {
      play_sound_call(0x8083);
      queue_sound_call_with_args(0x8082, direction, 140);
    } else {
      queue_sound_call_with_args(0x8078, direction, 255);
    }
  }
  s.last_crash_level = level;
}

} // namespace

std::uint16_t direction_word_from_bits(unsigned bits) { return direction_words[bits & 15u]; }

float sign_of(float x) { return x < 0.0f ? -1.0f : 1.0f; }

double tan_pi_over_16() {
  const double x2 = (3.14159265358979323846 / 16.0) * (3.14159265358979323846 / 16.0);
  // Evaluated from the innermost term outward: f starts at 51 and ends as 1 - x2 / (3 - x2 / (5 -
  // ...)), so x / f is the tangent, about 0.1989.
  double f = 2.0 * 25 + 1;
  for (int k = 25; k >= 1; --k) f = (2.0 * k - 1.0) - x2 / f;
  return std::sqrt(x2) / f;
}

std::uint16_t skid_level(std::int32_t car, int layer, std::int32_t wheel) {
  if (!valid_car(car) || layer < 0 || layer > 1 || wheel < 0 || wheel > 3) return 0;
  return car_sound_state
      .skid[static_cast<std::size_t>(car)][static_cast<std::size_t>(layer)][static_cast<std::size_t>(wheel)];
}

} // namespace tvl::cgm

namespace tvl::game {

void capture_player_impacts(const CarSimRecord& car) {
  for (std::size_t w = 0; w < 4; ++w) cgm::capture_impact(w, car.tyre_force[w]);
  cgm::capture_impact(4, car.collision_force);
}

} // namespace tvl::game

namespace tvl::cgm {

void capture_impact(std::size_t slot, const game::Vec3& force) {
  if (slot >= 5) return;
  ImpactSlot& s = car_sound_state.impacts[slot];
  // A fired slot keeps its peak and direction until clear_impact_slot empties it, so new forces
  // cannot overwrite an unplayed impact.
  if (s.fired) return;
  const float magnitude = std::sqrt(game::dot(force, force));
  const std::uint32_t now = game::now_ms<std::uint32_t>();
  // An idle slot opens on the first force above the threshold. That force fixes peak and
  // direction; later, larger ones do not change them.
  if (s.time == 0 || s.peak == 0.0f) {
    if (magnitude > impact_threshold && magnitude > s.peak) {
      s.peak = magnitude;
      s.direction = force * (1.0f / magnitude);
      s.time = now;
    }
    return;
  }
  // Each non-zero force renews the time, so a slot normally fires once the force has been gone for
  // 101 ms. A last force at 1010 ms fires on the first call from 1111 ms on. Firing happens inside
  // this function, so it must keep being called after the force ends.
  if (now - s.time >= 101) {
    s.fired = 1;
    return;
  }
  if (magnitude == 0.0f) {
    if (now - s.time > 500) s.time = 0;
  } else {
    s.time = now;
  }
}

void clear_impact_slot(std::size_t slot) {
  if (slot < 5) car_sound_state.impacts[slot] = ImpactSlot{};
}

void stop_impact_sound() { queue_sound_call_with_args(0x807E, 0, 0); }

void reset_impact_sounds() {
  CarSoundState& s = car_sound_state;
  for (std::size_t i = 0; i < 5; ++i) clear_impact_slot(i);
  reset_bump();
  s.follow_up_time = 0;
}

void update_player_engine_sound() {
  if (game::demo_race) return;
  // Coasting after time-out sends zeros to silence the engine, whereas a demo race sends no
  // command at all.
  if (game::time_out_coasting) return send_engine_sound_command(0, 0);
  const game::CarSimRecord& car = sim(viewed_sound_car());
  const auto rpm =
      static_cast<std::uint16_t>(std::min(std::abs(static_cast<std::int32_t>(car.tachometer)), 9000));
  send_engine_sound_command(rpm, game::truncate_i32(car.engine_torque));
}

void stop_wheel_squeal(std::int32_t car) {
  if (!valid_car(car)) return;
  const auto c = static_cast<std::size_t>(car);
  CarSoundState& s = car_sound_state;
  for (std::size_t w = 0; w < 4; ++w) {
    // The loops belong to the viewed car, so other cars just have their state reset. Skid levels
    // are left as they are.
    if (c == viewed_sound_car() && s.squeal[c][w].active) set_car_loop_sound(static_cast<unsigned>(w), 0, 0);
    s.squeal[c][w] = WheelSqueal{};
  }
}

void stop_car_surface_sounds(std::int32_t car) {
  if (!valid_car(car)) return;
  CarSoundState& s = car_sound_state;
  // Read before the fields are zeroed below; a second call in a row then finds nothing sounding
  // and sends no surface stops.
  const bool sounding = s.surface_level != 0 || s.hum_level != 0;
  s.surface_loop_state = 0;
  if (static_cast<std::size_t>(car) == viewed_sound_car() && sounding) {
    set_surface_loop_8070(0, 0);
    set_surface_loop_806f(0, 0);
    set_surface_loop_8071(0, 0);
    set_surface_loop_806e(0, 0);
  }
  s.surface_pitch = s.surface_level = s.hum_pitch = s.hum_level = 0;
  stop_wheel_squeal(car);
}

void update_player_surface_sounds(bool driving, bool muted) {
  const game::CarSimRecord& car = sim(viewed_sound_car());
  const bool airborne =
      std::all_of(car.surface_code.begin(), car.surface_code.end(), [](std::int16_t c) { return c == 6; });
  if (!driving || airborne) return stop_car_surface_sounds(static_cast<std::int32_t>(viewed_sound_car()));
  // Muted leaves the loops and remembered values untouched, unlike the full stop above.
  if (muted) return;
  CarSoundState& s = car_sound_state;
  const std::int32_t v2 = squared_speed();
  const auto hum = static_cast<std::int16_t>(std::min(v2 >> 10, 336));
  // With wheels 0 and 2 both on code 6 but another wheel not, the hum continues without a surface
  // loop or squeal.
  if (car.surface_code[0] == 6 && car.surface_code[2] == 6) {
    enter_surface_state(6);
    send_hum(hum);
    s.surface_loop_state = 6;
    stop_wheel_squeal(static_cast<std::int32_t>(viewed_sound_car()));
    return;
  }
  const std::int32_t x = surface_slide(car);
  send_hum(x > 0 ? hum : 0);
  const auto pitch_of = [](std::int32_t v) { return static_cast<std::int16_t>(std::clamp(v, 256, 1023)); };
  if (surface_is(car, 1)) {
    enter_surface_state(1);
    // Level follows the slide here, not the speed as on the other surfaces: a slide of 200 gives
    // level 300 and pitch 400, and the level tops out from 598.
    const std::int32_t level = std::clamp(static_cast<std::int32_t>(1.5 * std::abs(x)), 0, 896);
    send_surface(set_surface_loop_8070, pitch_of(std::abs(2 * x)), static_cast<std::int16_t>(level));
    s.surface_loop_state = 1;
  } else if (surface_is(car, 2)) {
    // Plays once on entry, so it must be tested before surface_loop_state becomes 2.
    if (s.surface_loop_state != 2) play_sound_call(0x8096);
    enter_surface_state(2);
    send_surface(set_surface_loop_8071, pitch_of(std::abs(x)),
                 static_cast<std::int16_t>(std::min((v2 >> 8) & 0xFFFF, 896)));
    s.surface_loop_state = 2;
  } else {
    enter_surface_state(0);
    send_surface(set_surface_loop_806f, pitch_of(std::abs(x)),
                 static_cast<std::int16_t>(std::min((v2 >> 8) & 0xFFFF, 896)));
    s.surface_loop_state = 0;
  }
  update_drone_surface_sounds(static_cast<std::int32_t>(viewed_sound_car()));
}

void update_drone_surface_sounds(std::int32_t car_index) {
  if (!valid_car(car_index)) return;
  const auto c = static_cast<std::size_t>(car_index);
  const game::CarSimRecord& car = sim(c);
  CarSoundState& s = car_sound_state;
  const bool rough = surface_is(car, 1) || surface_is(car, 2);
  // On rough ground above speed 10 all four wheels smoke. Otherwise the flags are cleared on each
  // call and the wheel loop below sets them again from the current volume.
  if (rough && car.speedometer > 10.0f)
    option_word(c) |= all_smoke_bits;
  else
    option_word(c) &= ~(all_skid_bits | all_smoke_bits);
  if (rough || surface_is(car, 6) || game::time_out_coasting) {
    stop_wheel_squeal(car_index);
    if (rough)
      for (auto& layer : s.skid[c]) layer.fill(255);
    return;
  }
  const bool heard = c == viewed_sound_car();
  for (std::size_t w = 0; w < 4; ++w) {
    const SquealRow& row = squeal_rows[w];
    WheelSqueal& q = s.squeal[c][w];
    const std::int32_t slide = wheel_slide(car, w);
    if (slide >= row.t[0]) {
      // The fourth row falls from 2400 to 1700, so wheel 3 is capped to 1700, lands in band 0 and
      // goes straight to pitch 1140 and volume 253.
      const std::int32_t m = std::min(slide, row.t[4]);
      q.active = 1;
      std::size_t e = 3;
      for (std::size_t b = 0; b < 3; ++b)
        if (m <= row.t[b + 1]) {
          e = b;
          break;
        }
      const std::int32_t f = row.t[e], g = row.t[e + 1];
      const std::int32_t span = g - f == 0 ? 1 : g - f;
      const std::int32_t h = (row.top_pitch - 800) >> 2;
      const auto band = static_cast<std::int32_t>(e);
      // Interpolates within band e, a quarter of the way from 800 to top_pitch per band. On wheel
      // 0 a slide of 1800 is in band 1 (1700..1900): pitch 800 + 110 + 990 - 935 = 965, volume 1 +
      // 63 + 567 - 535 = 96.
      q.pitch = static_cast<std::int16_t>(800 + band * h + (m * h) / span - (f * h) / span);
      q.volume = static_cast<std::int16_t>(1 + 63 * band + (63 * m) / span - (63 * f) / span);
      if (heard) set_car_loop_sound(static_cast<unsigned>(w), q.pitch, q.volume);
      set_skid_layers(c, w, q.volume);
    } else if (q.active) {
      // Below the start limit the squeal fades by 32 a call at its last pitch, so 253 reaches 0 in
      // eight calls.
      q.volume = static_cast<std::int16_t>(std::max(0, q.volume - 32));
      set_skid_layers(c, w, q.volume);
      if (q.volume == 0) {
        q.active = 0;
        option_word(c) &= ~(skid_bits[w] | smoke_bits[w]);
      }
      if (heard) set_car_loop_sound(static_cast<unsigned>(w), q.pitch, q.volume);
    }
  }
}

void update_impact_sounds(bool driving) {
  CarSoundState& s = car_sound_state;
  const game::CarSimRecord& car = sim(viewed_sound_car());
  const bool grounded =
      !std::all_of(car.surface_code.begin(), car.surface_code.end(), [](std::int16_t c) { return c == 6; });
  // Off the ground or not driving, pending impacts are dropped, so they do not sound late on
  // landing.
  if (!driving || !grounded) {
    for (std::size_t i = 0; i < 5; ++i) clear_impact_slot(i);
    reset_bump();
    s.follow_up_time = 0;
    return;
  }
  const std::uint32_t now = game::now_ms<std::uint32_t>();
  if (s.follow_up_time != 0 && now - s.follow_up_time > 1000) s.follow_up_time = 0;
  float d = 0.0f;
  for (std::size_t i = 0; i < 4; ++i)
    if (s.impacts[i].fired) d = std::max(d, s.impacts[i].peak);
  unsigned bits = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!s.impacts[i].fired) continue;
    // Wheels with more than half the strongest peak shape the direction, so the maximum has to be
    // found before this loop clears the slots.
    if (s.impacts[i].peak > d / 2.0f) bits |= 1u << i;
    clear_impact_slot(i);
  }
  std::uint16_t direction = 0;
  if (bits != 0) {
    const float level = std::clamp(d * 0.01f, 150.0f, 235.0f);
    direction = direction_word_from_bits(bits);
    // The first impact plays the 0x8075 and 0x8082 pair and opens a window of one second, in which
    // further wheel impacts play 0x8077 instead. A peak of 20000 gives level 200, and 160 for
    // 0x8075.
    if (s.follow_up_time != 0) {
      queue_sound_call_with_args(0x8077, direction, static_cast<std::uint16_t>(level));
    } else {
      queue_sound_call_with_args(0x8075, direction, static_cast<std::uint16_t>(0.8f * level));
      queue_sound_call_with_args(0x8082, direction, static_cast<std::uint16_t>(level));
      // Zero means no window, so a clock reading of 0 is stored as 1.
      s.follow_up_time = now == 0 ? 1 : now;
    }
    reset_bump();
  } else if (s.impacts[4].fired) {
    // Reached when no wheel impact fired; until then the body slot stays fired and waits.
    // Components above half the largest set side bits: (-6000, 0, 4000) sets 1 and 8, which gives
    // direction 448. A purely downward force sets none and falls through to the bump check.
    const game::Vec3 v = s.impacts[4].direction * s.impacts[4].peak;
    const float m = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    unsigned body = 0;
    if (std::fabs(v.x) > m / 2 && v.x < 0) body |= 1;
    if (std::fabs(v.x) > m / 2 && v.x > 0) body |= 2;
    if (std::fabs(v.z) > m / 2 && v.z < 0) body |= 4;
    if (std::fabs(v.z) > m / 2 && v.z > 0) body |= 8;
    if (v.y > m / 2) body |= 1;
    clear_impact_slot(4);
    if (body != 0) {
      direction = direction_word_from_bits(body);
      const float level = std::clamp(m * 0.001f, 190.0f, 255.0f);
      queue_sound_call_with_args(0x8077, direction, static_cast<std::uint16_t>(level));
      reset_bump();
    } else {
      update_bump();
    }
  } else {
    update_bump();
  }
  play_crash_level(direction);
}

void reset_tunnel_echo() {
  car_sound_state.last_road_word = 0;
  queue_sound_call_with_args(0x803B, 6, 0);
  queue_sound_call_with_args(0x8038, 0, 0);
}

void update_tunnel_echo() {
  const std::uint16_t word = game::car_race_records[viewed_sound_car()].road_word;
  // Updated before the early return, so the zone follows the road word even when the echo does not
  // change.
  viewed_car_road_zone = static_cast<std::uint8_t>(word >> 14);
  CarSoundState& s = car_sound_state;
  // The low six bits do not affect the echo, so changes in them send nothing.
  if ((word >> 6) == (s.last_road_word >> 6)) return;
  s.last_road_word = word;
  if (word < 64) return queue_sound_call_with_args(0x8038, 0, 0);
  // Bit 13 enables the left side and bits 8..9 give its distance step, from 8190 at step 0 to 0 at
  // step 3; bit 12 and bits 6..7 do the same for the right. Word 0x3100 gives left 5460 and right
  // 8190.
  auto left = static_cast<std::uint16_t>((word & (1u << 13)) ? (3 - ((word >> 8) & 3)) * 2730 : 0);
  auto right = static_cast<std::uint16_t>((word & (1u << 12)) ? (3 - ((word >> 6) & 3)) * 2730 : 0);
  if (game::car_race_records[viewed_sound_car()].wrong_way_timer > 0) std::swap(left, right);
  queue_sound_call_with_args(0x8038, left, right);
}

void play_song(std::uint16_t song) {
  // Songs 8..15 repeat 0..7, and higher numbers end up as 7.
  if (song >= 8) song = static_cast<std::uint16_t>(song - 8);
  play_music(2, static_cast<std::uint8_t>(std::min<std::uint16_t>(song, 7)));
}

void play_race_music(std::uint16_t song) {
  if (song >= 8) song = static_cast<std::uint16_t>(song - 8);
  // Unlike play_song, 7 and above become song 0 after the same folding.
  play_music(3, static_cast<std::uint8_t>(song >= 7 ? 0 : song));
}

// The car-state sounds are the tunnel echo: the viewed car's road word says which sides of it are
// walled in.
void update_car_state_sounds() { update_tunnel_echo(); }

void clear_car_state_sounds() {
  car_sound_state.last_road_word = 0;
  queue_sound_call_with_args(0x8038, 0, 0);
}

// The limit of 64 must match update_tunnel_echo, which turns the echo off for words below it.
bool car_state_sounds_active() { return car_sound_state.last_road_word >= 64; }

} // namespace tvl::cgm
