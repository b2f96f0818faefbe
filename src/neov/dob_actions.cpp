// The nine dob actions and the coin pick-up.
#include "neov/dob_actions.hpp"

#include "audio/neov/sound_calls.hpp"
#include "audio/neov/sound_emitter.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/dob_scene.hpp"
#include "neov/dob_sounds.hpp"
#include "neov/player_profile.hpp"
#include "neov/record_globals.hpp"

#include <cmath>
#include <numbers>

namespace tvl::neov {

namespace {

// Carries out what triggers ask of dynamic objects. An action looks its instance up by index, then
// changes the flags, motion profile or bounce data that the motion steps read later; nothing is
// moved here. Start, toggle and stop act on the running flag, while open and close first ask a
// turn function which way the profile is heading. The coin action adds the player's rewards and
// then launches the object through the bounce action.
constexpr SoundCall immediate_call = 4100;
constexpr SoundCall coin_call = 30;

// Null for an index past the table, so an action on an unknown dob does nothing.
DobInstance* instance_of(std::uint16_t dob) {
  return dob < dob_instances.size() ? &dob_instances[dob] : nullptr;
}

// Stamping the current tick makes the next step measure from here. Follow motion takes its start
// point only on a step with last_tick 0, so a dob started here goes on with the start_point it
// already has.
void start_motion(DobInstance& d) {
  d.last_tick = dob_now();
  d.running = 1;
}

// The bits are read as signed, so the result lies within about -1 to 1 and the tumble can go
// either way.
float random_unit(game::Lfsr32& lfsr) { return float(std::int32_t(game::step_lfsr(lfsr))) / 2147483647.0f; }

bool moves_with_object(const DobInstance& d) {
  return d.motion == dob_spin_motion || d.motion == dob_follow_motion || d.motion == step_dob_bounce;
}

// What open and close do besides starting: turn round, or leave the motion
// alone (or stop there).
enum class Turn { none, reverse, done };

// For a stopped dob, elapsed tells an end position from a pause: forward with pass_ticks 500 is
// done at elapsed 500, but at 200 it answers none and simply resumes. An accelerate_back that has
// not begun (elapsed 0) also counts as fully open.
Turn open_turn(const DobInstance& d) {
  const DobMotion& m = d.profile;
  if (d.running) {
    switch (m.state) {
      case DobMotion::forward:
      case DobMotion::accelerate_out:
      case DobMotion::cruise_out:
      case DobMotion::decelerate_out: return Turn::done;
      default: return Turn::reverse;
    }
  }
  switch (m.state) {
    case DobMotion::forward: return m.elapsed == std::uint32_t(m.pass_ticks) ? Turn::done : Turn::none;
    case DobMotion::accelerate_back: return m.elapsed == 0 ? Turn::done : Turn::reverse;
    case DobMotion::backward:
    case DobMotion::cruise_back:
    case DobMotion::decelerate_back: return Turn::reverse;
    default: return Turn::none;
  }
}

// Mirrors open_turn, with one difference: a running backward pass answers none instead of done, so
// open_or_close still sets once and that pass becomes the last.
Turn close_turn(const DobInstance& d) {
  const DobMotion& m = d.profile;
  if (d.running) {
    switch (m.state) {
      case DobMotion::accelerate_back:
      case DobMotion::cruise_back:
      case DobMotion::decelerate_back: return Turn::done;
      case DobMotion::backward: return Turn::none;
      default: return Turn::reverse;
    }
  }
  switch (m.state) {
    case DobMotion::backward: return m.elapsed == std::uint32_t(m.pass_ticks) ? Turn::done : Turn::none;
    case DobMotion::accelerate_out: return m.elapsed == 0 ? Turn::done : Turn::reverse;
    case DobMotion::forward:
    case DobMotion::cruise_out:
    case DobMotion::decelerate_out: return Turn::reverse;
    default: return Turn::none;
  }
}

// Works only on spin and follow dobs, the ones with a motion profile. A dob already running keeps
// its last_tick, so the time since its last step still counts after the turn; once then ends the
// run at the end of the pass.
void open_or_close(std::uint16_t dob, Turn (*turn)(const DobInstance&)) {
  DobInstance* d = instance_of(dob);
  if (!d || !d->motion_profile() || !d->profile.has_state()) return;
  const Turn t = turn(*d);
  if (t == Turn::done) return;
  if (t == Turn::reverse) d->profile.reverse();
  if (!d->running) start_motion(*d);
  d->once = 1;
}

} // namespace

void dob_action_toggle(std::uint16_t dob, std::int16_t, const std::int32_t*) {
  DobInstance* d = instance_of(dob);
  if (!d) return;
  d->running ^= 1;
  // Without a new stamp the whole pause would count as elapsed: stopped at tick 1000 and toggled
  // at 5000, the dob would jump ahead by 4000 ticks.
  if (d->running) d->last_tick = dob_now();
}

void dob_action_start(std::uint16_t dob, std::int16_t, const std::int32_t*) {
  DobInstance* d = instance_of(dob);
  if (!d) return;
  if (!d->running) start_motion(*d);
  // Clears what an earlier open or close left, so the motion runs on past its next pass.
  d->once = 0;
}

// The profile is left as it is, so a later start resumes from the same place in the pass.
void dob_action_stop(std::uint16_t dob, std::int16_t, const std::int32_t*) {
  DobInstance* d = instance_of(dob);
  if (!d) return;
  d->running = 0;
  d->once = 0;
}

void dob_action_reverse(std::uint16_t dob, std::int16_t, const std::int32_t*) {
  DobInstance* d = instance_of(dob);
  if (d && d->motion_profile()) d->profile.reverse();
}

void dob_action_open(std::uint16_t dob, std::int16_t, const std::int32_t*) { open_or_close(dob, open_turn); }

void dob_action_close(std::uint16_t dob, std::int16_t, const std::int32_t*) {
  open_or_close(dob, close_turn);
}

void dob_action_bounce(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter) {
  DobInstance* d = instance_of(dob);
  if (!d || car < 0 || std::size_t(car) >= game::car_race_records.size()) return;
  const game::Vec3 v = game::car_race_records[std::size_t(car)].velocity;
  // The default 1001500 gives 1001.5, less 1000 is the strength 1.5, and the last factor makes k
  // 0.0015. A car velocity of 60 along x then launches the dob at 0.09.
  const float k = (float(parameter ? *parameter : default_bounce_parameter) * 0.001f - 1000.0f) * 0.001f;
  DobBounce& b = d->bounce;
  b.velocity.x = v.x * k;
  b.velocity.z = v.z * k;
  const float h = std::sqrt(b.velocity.x * b.velocity.x + b.velocity.z * b.velocity.z);
  // The quotient is the tangent of 10 degrees, about 0.176, so a horizontal speed of 0.09 adds a
  // lift of about 0.016.
  b.velocity.y = h * (0.17453294f / tan_fraction(1)) - v.y * k;
  // Turns degrees per second into radians per millisecond. With h at 0.09 the x and z tumble reach
  // at most 360 degrees per second, y half of that.
  constexpr float per_ms = float(std::numbers::pi / 180.0 / 1000.0);
  b.tumble.x = random_unit(dob_random) * h * 4000.0f * per_ms;
  b.tumble.y = random_unit(dob_random) * h * 2000.0f * per_ms;
  b.tumble.z = random_unit(dob_random) * h * 4000.0f * per_ms;
  // Replaces any spin or follow motion, so open, close and reverse no longer affect this dob. The
  // zero last_tick makes step_dob_bounce record its start height and tick on the first step.
  d->motion = step_dob_bounce;
  d->last_tick = 0;
  d->running = 1;
}

void dob_action_sound(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter) {
  DobInstance* d = instance_of(dob);
  if (!d) return;
  const SoundCall call = dob_sound_call(parameter ? *parameter : -1);
  if (call < 0) return;
  // This call has no place in the world: it sounds directly, and only for the local player's car.
  if (call == immediate_call) {
    if (car == 0) start_sound(call, 10);
    return;
  }
  add_sound_emitter(moves_with_object(*d) ? emitter_following : emitter_fixed, car == 0 ? 0.0f : 0.5f, 1.0f,
                    std::uint32_t(call), 64, 25.0f, 500.0f, d, dob_sound_position);
}

void dob_action_coin(std::uint16_t dob, std::int16_t car, const std::int32_t* parameter) {
  const DobInstance* d = instance_of(dob);
  if (!d || d->active == 0) return;
  // Only the local player's car earns the count, the profile mark and the time; another car still
  // sets off the sound and the launch.
  if (car == 0) {
    ++coins_collected;
    PlayerProfile::mark_track_item(current_profile, game::current_track, parameter ? *parameter : 0);
    coin_time_bonus();
  }
  start_sound(coin_call, 10);
  // The action's own parameter goes to mark_track_item, so the bounce gets a strength of its own
  // instead of reading that value as one.
  const std::int32_t launch = default_bounce_parameter;
  dob_action_bounce(dob, car, &launch);
}

const std::array<DobAction, 9> dob_actions = {dob_action_toggle,  dob_action_start, dob_action_stop,
                                              dob_action_reverse, dob_action_open,  dob_action_close,
                                              dob_action_bounce,  dob_action_sound, dob_action_coin};

// The constant is the square of 0.17453294, so the fraction serves that one angle only. The
// recursion ends at n = 25, which returns 49.
float tan_fraction(int n) {
  const float x = float(2 * n - 1);
  if (n > 24) return x;
  return x - 0.030461745f / tan_fraction(n + 1);
}

void coin_time_bonus() {
  if (timed_bonus.mode != 1) return;
  std::uint32_t bonus = 2000;
  // Caps the bonus at what is left: with a limit of 5000 and 4000 elapsed, the coin adds 1000, and
  // at the limit it adds 0.
  if (timed_bonus.elapsed + 2000u > timed_bonus.limit) bonus = timed_bonus.limit - timed_bonus.elapsed;
  timed_bonus.elapsed += bonus;
  timed_bonus.total += bonus;
  game::add_countdown_time(std::int32_t(bonus));
}

} // namespace tvl::neov
