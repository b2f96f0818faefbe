// The newer game's driver analysis.
#include "neov/driver_analysis.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "core/settings_records.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/tick_inputs.hpp"
#include "neov/game_modes.hpp"
#include "neov/car_dynamics.hpp"

#include <algorithm>
#include <cstring>

namespace tvl::neov {

// Watches the pedals, the shifter and car 0 to learn how the player drives and which pedals
// respond, and times how long the remembered player is still offered. update_driver_analysis runs
// the pedal check, then one stage of the hint flags, then the spin sampling. The pedal check
// follows the game mode: track select arms it, the race strikes off pedals that work, and a later
// mode passes the verdict. Suspicion must build up over three races in a row before a pedal is
// judged missing, while the in-race mask reacts within one race.
std::uint16_t missing_pedal_flags = 0;
std::atomic<std::uint16_t> race_missing_pedals{0};
std::uint16_t watched_pedals = 0;
std::uint32_t driver_analysis_flags = 0;
std::int32_t clutch_tally = 0;
std::uint8_t spin_count = 0;
std::uint32_t profile_activity_time = 0;
std::array<PedalWatch, 3> pedal_watch{};

namespace {

// A pedal lives when it moved through this much of its 4096 travel.
constexpr std::int32_t pedal_life = 257;
// Must stay above the longest look-back, 6, because the index sum adds the ring size before
// subtracting. At one sample per 201 ms or more, nine samples span at least 1.6 s.
constexpr std::size_t spin_ring = 9;
constexpr std::uint32_t forget_remembered_player = 0x20000000;
// The remembered player is offered this long after the activity that last refreshed it.
constexpr std::uint32_t remembered_profile_life_ms = 60000;

// Called from the main thread and the simulation thread; one exchange keeps each call whole.
std::atomic<std::uint8_t> last_shifter_gear{0};

// game_armed keeps track select from restarting the ranges on each frame, and judging needs both
// it and race_seen, so leaving track select without a race passes no verdict.
struct PedalCheck {
  std::uint8_t initialised = 0;
  std::uint8_t game_armed = 0;
  std::uint8_t race_seen = 0;
};
PedalCheck check;

// last_gear follows the shifter through 0 as well, while last_driving_gear holds the last non-zero
// gear. For 3, 0, 3 the second 3 differs from last_gear but equals last_driving_gear.
struct ClutchState {
  std::uint8_t last_gear = 0;
  std::uint8_t last_driving_gear = 0;
};
ClutchState clutch;

struct SpinState {
  std::array<game::Vec3, spin_ring> forward{};
  std::array<float, spin_ring> upright{};
  std::size_t write = 0;
  std::uint32_t sample_time = 0;
  std::uint32_t spin_time = 0;
  std::uint8_t reset_done = 0;
};
SpinState spin;

const game::BootValues driver_analysis_boot_values{boot_resets(),
                                                   missing_pedal_flags,
                                                   race_missing_pedals,
                                                   watched_pedals,
                                                   driver_analysis_flags,
                                                   clutch_tally,
                                                   spin_count,
                                                   profile_activity_time,
                                                   pedal_watch,
                                                   last_shifter_gear,
                                                   check,
                                                   clutch,
                                                   spin};

// Accelerator, brake, clutch: their bits and this tick's values, 0..1 and on the 4096 scale.
constexpr std::array<std::uint16_t, 3> pedal_bits{pedal_accelerator, pedal_brake, pedal_clutch};
float frame_pedal(std::size_t p) { return game::frame_pedals[p].load(std::memory_order_relaxed); }
std::int16_t pedal_value(std::size_t p) { return game::pedal_fixed(frame_pedal(p)); }

// The else is enough because lowest never exceeds highest: callers first set both to the same
// reading, so one value can't widen both ends.
void extend_range(PedalWatch& w, std::int16_t v) {
  if (v > w.highest)
    w.highest = v;
  else if (v < w.lowest)
    w.lowest = v;
}

// The subtraction is done in int, so even the full 16-bit range can't overflow.
std::int32_t travel(const PedalWatch& w) { return w.highest - w.lowest; }

// Turns the race's mask into lasting judgements. The counter stops at 3, and only the third
// suspect race in a row sets the lasting bit; a single good race clears both the counter and the
// bit.
void judge_race() {
  check.game_armed = 0;
  check.race_seen = 0;
  const std::uint16_t race = race_missing_pedals.load();
  for (std::size_t p = 0; p < 3; ++p) {
    PedalWatch& w = pedal_watch[p];
    const std::uint16_t bit = pedal_bits[p];
    // The accelerator is also judged by its travel alone, so it can be suspect after a race left
    // before the 5000 ms mark, when the mask still holds just the pedals already known as missing.
    const bool suspect = (race & bit) != 0 || (p == 0 && travel(w) < 256);
    if (suspect) {
      w.suspect_races = static_cast<std::uint8_t>(std::min(w.suspect_races + 1, 3));
      if (w.suspect_races == 3) missing_pedal_flags |= bit;
    } else {
      w.suspect_races = 0;
      missing_pedal_flags &= static_cast<std::uint16_t>(~bit);
    }
  }
  // Emptied after the verdict, so the next track select starts from the lasting judgements alone.
  race_missing_pedals = 0;
}

} // namespace

std::uint16_t missing_pedals() { return missing_pedal_flags; }
void set_missing_pedals(std::uint16_t pedals) { missing_pedal_flags = pedals; }

// The gear is stored before the time test, so a shift at 900 ms returns false and is used up: the
// same gear at 1100 ms is no change either.
bool gear_changed() {
  const std::uint8_t gear = game::selected_gear.load();
  const std::uint8_t last = last_shifter_gear.exchange(gear);
  return gear != last && game::countdown_elapsed() >= 1000;
}

void reset_shifter_baseline() { last_shifter_gear = game::selected_gear.load(); }

// watched_pedals holds the pedals still to prove themselves: those judged missing at first, all
// three from track select on, and after a race whichever never showed life. Attract mode therefore
// lets a pedal that moves again recover without a race.
void update_pedal_check() {
  const std::uint16_t m = missing_pedals();
  if (check.initialised == 0) {
    check.initialised = 1;
    watched_pedals = m & 7;
    for (std::size_t p = 0; p < 3; ++p) pedal_watch[p].lowest = pedal_watch[p].highest = pedal_value(p);
  }
  const std::uint16_t mode = game::game_mode;
  if (mode == mode_attract) {
    for (std::size_t p = 0; p < 3; ++p) {
      if ((watched_pedals & pedal_bits[p]) == 0) continue;
      PedalWatch& w = pedal_watch[p];
      extend_range(w, pedal_value(p));
      if (travel(w) >= pedal_life) {
        watched_pedals &= static_cast<std::uint16_t>(~pedal_bits[p]);
        w.suspect_races = 0;
        missing_pedal_flags &= static_cast<std::uint16_t>(~pedal_bits[p]);
      }
    }
  } else if (mode == mode_track_select) {
    if (check.game_armed == 0) {
      check.game_armed = 1;
      for (std::size_t p = 0; p < 3; ++p) pedal_watch[p].lowest = pedal_watch[p].highest = pedal_value(p);
      // Pedals already judged missing count as missing from the race's start, before the 5000 ms
      // mark, yet they are watched again and can clear themselves.
      race_missing_pedals = static_cast<std::uint16_t>(race_missing_pedals.load() | (m & 7));
      watched_pedals = 7;
    }
  } else if (mode == mode_race) {
    check.race_seen = 1;
    // With nothing left to watch, the race mask needs no more work, as each pedal that proved
    // itself left both words together.
    if (watched_pedals != 0) {
      for (std::size_t p = 0; p < 3; ++p) {
        if ((watched_pedals & pedal_bits[p]) == 0) continue;
        PedalWatch& w = pedal_watch[p];
        const std::int16_t v = pedal_value(p);
        extend_range(w, v);
        // A pedal pressed fully (accelerator) or released fully (brake, clutch) is there.
        const bool works = travel(w) >= pedal_life || (p == 0 ? v == 4096 : v == 0);
        if (!works) continue;
        const auto keep = static_cast<std::uint16_t>(~pedal_bits[p]);
        watched_pedals &= keep;
        race_missing_pedals = static_cast<std::uint16_t>(race_missing_pedals.load() & keep);
      }
      // From here on, silence counts as missing. If the accelerator (2) and brake (1) have proved
      // themselves, 7 has shrunk to 4 and just the clutch is treated as missing; it still drops
      // out if it responds later.
      if (game::countdown_elapsed() > 5000) race_missing_pedals = watched_pedals;
    }
  } else if (check.game_armed != 0 && check.race_seen != 0) {
    // Happens once per armed race, in a mode other than attract, track select or race, since
    // judge_race clears both conditions.
    judge_race();
  }
}

// Tallies each newly engaged gear, up with the clutch pressed and down without. The flag changes
// only when the tally lands on 1 or -1, so it lags: from 0, a clutched shift gives 1 and sets it,
// an unclutched one gives 0 and leaves it, and another gives -1 and clears it.
void update_clutch_analysis() {
  const std::uint8_t g = game::selected_gear.load();
  if (g != 0 && g != clutch.last_gear) {
    clutch_tally += frame_pedal(2) > 0.0f ? 1 : -1;
    if (clutch_tally == -1) {
      driver_analysis_flags &= ~analysis_uses_clutch;
      if (g != clutch.last_driving_gear)
        shift_release_time = static_cast<std::int32_t>(game::now_ms<std::uint32_t>());
    }
    if (clutch_tally == 1) driver_analysis_flags |= analysis_uses_clutch;
    clutch.last_gear = g;
    clutch.last_driving_gear = g;
    return;
  }
  clutch.last_gear = g;
  if (g != 0) clutch.last_driving_gear = g;
}

// Compares the car's heading with those of five and six samples ago, roughly 1 to 1.2 s back. A
// dot product below -0.25 means it turned by more than about 104 degrees.
void update_spin_analysis() {
  const std::uint32_t now = game::now_ms<std::uint32_t>();
  if (now - spin.sample_time < 201) return;
  spin.sample_time = now;
  if (!(game::car_is_racing(0) && game::game_mode == mode_race)) {
    if (spin.reset_done != 0) return;
    spin.reset_done = 1;
    // Zero vectors give a dot product of 0, which is not below -0.25, so a race's first samples
    // can't count as a spin against old headings.
    spin.forward.fill(game::Vec3{});
    spin.write = 0;
    spin.spin_time = now;
    return;
  }
  spin.reset_done = 0;
  const game::CarSimRecord& car = game::car_sim_records[0];
  const game::Matrix3& m = car.orientation.matrix;
  const std::size_t p = spin.write;
  spin.forward[p] = {m[0], m[3], m[6]};
  spin.upright[p] = m[8];
  const auto turned = [p](std::size_t back) {
    return std::clamp(game::dot(spin.forward[p], spin.forward[(p + spin_ring - back) % spin_ring]), -1.0f,
                      1.0f);
  };
  const float d5 = turned(5), d6 = turned(6);
  // The 2001 ms gap keeps one long spin from being counted at each sample; spin_time is also set
  // on leaving the race, which starts the gap afresh.
  if ((d5 < -0.25f || d6 < -0.25f) && spin.upright[p] > 0.25f && now - spin.spin_time >= 2001) {
    spin.spin_time = now;
    const bool level_all_along =
        std::all_of(spin.upright.begin(), spin.upright.end(), [](float u) { return u >= 0.8f; });
    // A spin on the ground, not a tumble: the player's hint starts again from the clutch flag.
    if (car.sim_time - car.airborne_time < 1.0f && level_all_along)
      driver_analysis_flags &= analysis_uses_clutch;
    // Counted for tumbles too; the level test above decides only about the hint flags.
    ++spin_count;
  }
  spin.write = (p + 1) % spin_ring;
}

// The flags climb in stages: 0 waits for the accelerator past half in a race, 0x10 for a gear
// change, and 0x30 or 0x70 runs the clutch tally, which may switch between those two.
void update_driver_analysis() {
  update_pedal_check();
  const std::uint32_t s = driver_analysis_flags & 0x70;
  if (s == 0) {
    if (game::game_mode == mode_race && frame_pedal(0) > 0.5f)
      driver_analysis_flags |= analysis_pressed_accelerator;
    clutch.last_driving_gear = 0;
  } else if (s == analysis_pressed_accelerator) {
    if (gear_changed()) driver_analysis_flags |= analysis_changed_gear;
  } else if (s == 0x30 || s == 0x70) {
    update_clutch_analysis();
  }
  update_spin_analysis();
}

void reset_driver_hints() {
  driver_analysis_flags = 0;
  clutch_tally = 0;
  spin_count = 0;
  reset_shifter_baseline();
}

// Clearing check makes the next pedal check take its ranges from the pedals' current readings.
void reset_driver_analysis() {
  missing_pedal_flags = 0;
  race_missing_pedals = 0;
  watched_pedals = 0;
  pedal_watch = {};
  check = {};
  clutch = {};
  spin = {};
  driver_analysis_flags = 0;
  clutch_tally = 0;
  spin_count = 0;
  profile_activity_time = 0;
  last_shifter_gear = 0;
}

void stamp_profile_activity_time() { profile_activity_time = game::now_ms<std::uint32_t>(); }

void refresh_profile_activity_time() {
  if (profile_activity_time == 0) return;
  // A memory that ran out while nothing asked for it stays gone: a refresh never revives it.
  if (game::now_ms<std::uint32_t>() - profile_activity_time > remembered_profile_life_ms) {
    profile_activity_time = 0;
    return;
  }
  stamp_profile_activity_time();
}

// Outside attract and race the timer is stamped on each call, so the fade starts on entering one
// of them. Without a stored login the offer then falls in a line over 60000 ms: 15000 ms gives
// 0.75. With neither a login nor a running timer it returns 0 before any stamp, so the offer can't
// arm itself.
float remembered_profile_fade(GameplaySettings& settings, std::uint32_t flags) {
  const bool holds = settings.remember_last_player_profile == 1 && settings.last_player_profile_pin[0] != 0;
  if (!holds && profile_activity_time == 0) return 0.0f;
  if ((flags & forget_remembered_player) != 0) {
    profile_activity_time = 0;
    const auto& pin = settings.last_player_profile_pin;
    const bool remembered = std::any_of(pin.begin(), pin.end(), [](char c) { return c != 0; });
    // The settings are marked changed only when there was a login to erase, so repeating the
    // request leaves them alone.
    if (settings.remember_last_player_profile != 0 && remembered) {
      settings.changed = 1;
      settings.last_player_profile_pin.fill(0);
    }
    return 0.0f;
  }
  const std::uint16_t mode = game::game_mode;
  if (mode != mode_attract && mode != mode_race) {
    stamp_profile_activity_time();
    return 1.0f;
  }
  if (holds) return 1.0f;
  const double f = 1.0 - static_cast<double>(game::now_ms<std::uint32_t>() - profile_activity_time) *
                             (1.0 / remembered_profile_life_ms);
  if (f < 0.0) {
    profile_activity_time = 0;
    return 0.0f;
  }
  return static_cast<float>(f);
}

} // namespace tvl::neov
