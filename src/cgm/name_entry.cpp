// The name entry's steps: the wheel moves a cursor along the glyph strip, the accelerator
// appends, deletes or ends.
#include "cgm/name_entry.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "cgm/attract_state.hpp"
#include "cgm/best_times_file.hpp"
#include "cgm/name_entry_wheel.hpp"
#include "cgm/race_state.hpp"
#include "core/config.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "game/steering_model.hpp"
#include "game/tick_inputs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

namespace tvl::cgm {

std::array<char, 9> entered_name{};
std::int16_t entered_name_length = 0;
std::int16_t name_time_extensions = 6;
std::int16_t name_wheel_column = 5;
std::uint32_t name_repeat_since = 0;
std::int32_t name_repeat_interval = 50;
std::uint8_t name_entry_started = 0;
const game::BootValues name_entry_boot_values{boot_resets(),        entered_name,         entered_name_length,
                                              name_entry_started,   name_repeat_interval, name_repeat_since,
                                              name_time_extensions, name_wheel_column};

namespace {

constexpr std::uint32_t letter_countdown_ms = 15000;
constexpr std::int32_t fastest_repeat_ms = 50;

void clear_entered_name() {
  entered_name = {};
  entered_name_length = 0;
}

void move_window(std::int16_t by) {
  name_entry_wheel.first_visible = static_cast<std::int16_t>(name_entry_wheel.first_visible + by);
  name_entry_wheel.last_visible = static_cast<std::int16_t>(name_entry_wheel.last_visible + by);
}

// Steps 2 to 5: the wheel's column moves the cursor, or scrolls it while held at an end.
void follow_wheel(const NameEntryInput& input) {
  const std::int32_t c = input.choice_of_13;
  const std::int16_t column = static_cast<std::int16_t>(c <= 1 ? 0 : c >= 11 ? 10 : c - 1);
  NameEntryWheel& wheel = name_entry_wheel;
  wheel.turning_left = column == 0 ? 1 : 0;
  wheel.turning_right = column == 10 ? 1 : 0;
  const std::int16_t previous = name_wheel_column;
  if (column == previous) {
    const auto since = static_cast<std::int32_t>(input.clock - name_repeat_since);
    if ((column == 0 || column == 10) && std::abs(since) > name_repeat_interval) {
      wheel.cursor = static_cast<std::int16_t>(wheel.cursor + (column == 0 ? -1 : 1));
      // The farther past the end column the wheel is turned, the faster the strip runs.
      const std::int32_t past = column == 0 ? input.steering : -input.steering;
      const auto interval = static_cast<std::int32_t>(std::floor((past + 2048) / 315.07693 * 1000.0 * 0.5));
      name_repeat_interval = std::max(fastest_repeat_ms, interval);
      name_repeat_since = input.clock;
    }
  } else {
    // Stepping into or out of an end column leaves the cursor where it is.
    std::int32_t d = column - previous;
    if (column == 0 || previous == 10) {
      d += 1;
    } else if (column == 10 || previous == 0) {
      d -= 1;
    }
    wheel.cursor = static_cast<std::int16_t>(wheel.cursor + d);
    name_repeat_since = input.clock;
    name_repeat_interval = fastest_repeat_ms;
  }
  name_wheel_column = column;
  wheel.cursor = std::clamp<std::int16_t>(wheel.cursor, 0, end_glyph);
}

// Steps 6 and 7: a full name leaves only delete and end; the window follows the cursor.
void keep_cursor_in_window(const NameEntryInput& input) {
  NameEntryWheel& wheel = name_entry_wheel;
  if (entered_name_length >= 8) {
    const auto c2 = static_cast<std::int16_t>(std::clamp(input.choice_of_2, 0, 1));
    name_wheel_column = static_cast<std::int16_t>(c2 + 8);
    wheel.cursor = static_cast<std::int16_t>(delete_glyph + c2);
    wheel.turning_left = wheel.turning_right = 0;
    if (wheel.last_visible == delete_glyph) move_window(1);
  }
  if (wheel.cursor < wheel.first_visible) {
    move_window(-1);
  } else if (wheel.cursor > wheel.last_visible) {
    move_window(1);
  }
  if (wheel.first_visible <= 0) wheel.turning_left = 0;
  if (wheel.last_visible >= end_glyph) wheel.turning_right = 0;
}

void commit_name(const SaveDataFolder& folder) {
  name_entry_active = 0;
  attract_step = best_times_attract_step(highlighted_track);
  game::set_countdown(0);
  // A pedal still down from the entry starts no game: it must come up first.
  game::set_accelerator_armed(false);
  insert_best_time(folder, std::string_view(entered_name.data()), pending_best_time, highlighted_track,
                   static_cast<std::uint8_t>(mirror_track & 1), game::chosen_car);
  clear_entered_name();
  name_entry_started = 0;
}

} // namespace

void reset_name_entry() {
  clear_entered_name();
  name_time_extensions = 6;
  name_entry_wheel.cursor = 12;
  name_entry_wheel.first_visible = 8;
  name_entry_wheel.last_visible = 16;
  name_entry_wheel.previous_step = 0;
  name_wheel_column = 5;
  // An entry left unfinished (the game left, the program ended) must not keep the next one from
  // starting with the remembered name.
  name_entry_started = 0;
}

void name_entry_wheel_detents() {
  // Until the entry's first step has run, its columns are not read yet.
  if (name_entry_pending != 0) return;
  game::wheel_select_with_detents(2, 13, 40, 1);
}

void start_name_from(std::string_view default_name) {
  clear_entered_name();
  for (char c : default_name) {
    if (entered_name_length == 8) break;
    // The configuration may hold what no glyph draws; such characters are left out.
    if (!is_best_time_name_char(c)) continue;
    entered_name[static_cast<std::size_t>(entered_name_length++)] = c;
  }
  draw_entered_name();
}

void name_entry_step(const SaveDataFolder& folder, const NameEntryInput& input) {
  if (name_entry_started == 0) {
    name_entry_started = 1;
    if (Config* config = Config::instance()) {
      std::string name;
      {
        std::lock_guard lock(config->mutex());
        if (config->cgm_gameplay.remember_name != 0) name = config->cgm_gameplay.default_name;
      }
      if (!name.empty()) start_name_from(name);
    }
  }
  name_entry_pending = 0;
  follow_wheel(input);
  keep_cursor_in_window(input);

  const NameEntryWheel& wheel = name_entry_wheel;
  const bool at_end = wheel.turning_left != 0 || wheel.turning_right != 0;
  const bool pressed = (input.accelerator_pressed || input.abort_pressed) && !at_end;
  if (!input.countdown_expired && !pressed) return;

  const char g = name_glyphs[static_cast<std::size_t>(wheel.cursor)];
  if (g == name_glyphs[end_glyph] || input.countdown_expired || input.abort_pressed) {
    commit_name(folder);
    return;
  }
  if (g == name_glyphs[delete_glyph]) {
    if (entered_name_length > 0) entered_name[static_cast<std::size_t>(--entered_name_length)] = '\0';
  } else if (entered_name_length < 8) {
    entered_name[static_cast<std::size_t>(entered_name_length++)] = g;
    name_time_extensions = static_cast<std::int16_t>(std::max<std::int16_t>(name_time_extensions, 1) - 1);
  }
  if (name_time_extensions > 0) game::set_countdown(letter_countdown_ms);
  draw_entered_name();
}

} // namespace tvl::cgm
