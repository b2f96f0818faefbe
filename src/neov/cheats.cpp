// The newer game's cheats in a race.
#include "neov/cheats.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/sound_calls.hpp"
#include "core/config.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "neov/race_finish.hpp"

#include <mutex>

namespace tvl::neov {

namespace {

// Switches the race cheats and supplies their names, which stay scrambled until they are asked
// for. Rows below first_effect_cheat_row are car cheats, active when car 0 has their class; the
// later rows each own an atomic flag. Calls that take a code find its row first, and a name is
// restored in place in its slot until rescramble_cheat_names covers it again.
constexpr std::array<std::uint8_t, 8> name_key{0x5A, 0x13, 0xC7, 0x2E, 0x91, 0x6B, 0xF4, 0x38};

// XOR with the same key undoes itself, so this both scrambles and restores. The slot's scrambled
// mark must change with each call, or a second pass would turn the text back.
constexpr void scramble(std::array<char, 72>& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char>(static_cast<std::uint8_t>(text[i]) ^ name_key[i % name_key.size()]);
}

// Scrambled while the program is built: the plain names are not kept.
template <std::size_t N>
constexpr CheatNameSlot scrambled_name(const char (&plain)[N]) {
  // N counts the terminator, so a name has at most 71 characters; a longer one stops the build.
  static_assert(N <= 72);
  CheatNameSlot slot;
  for (std::size_t i = 0; i + 1 < N; ++i) slot.text[i] = plain[i];
  scramble(slot.text);
  slot.scrambled = 1;
  return slot;
}

constexpr std::array<CheatNameSlot, cheat_count> stored_names{
    scrambled_name("Street racer"),  scrambled_name("Rally racer"),    scrambled_name("Muscle car"),
    scrambled_name("Prototype"),     scrambled_name("Hover car"),      scrambled_name("Rocket car"),
    scrambled_name("No car resets"), scrambled_name("Indestructible"), scrambled_name("Moon physics"),
    scrambled_name("Frozen clock"),
};

std::size_t row_of(std::int32_t code) {
  for (std::size_t row = 0; row < cheat_count; ++row)
    if (cheat_table[row].code == code) return row;
  // An unknown code gives one past the last row, which the range tests in is_cheat_active_by_index
  // and cheat_name turn away.
  return cheat_count;
}

} // namespace

std::array<CheatNameSlot, cheat_count> cheat_names = stored_names;
CheatNotice cheat_notice{};
const game::BootValues cheats_boot_values{boot_resets(), cheat_names, cheat_notice};

// Callers that loop from first_effect_cheat_row use the pointer without a test, so each row from
// there on needs a case here.
std::atomic<bool>* cheat_effect_flag(std::size_t row) {
  switch (row) {
    case 6: return &game::no_auto_reset;
    case 7: return &game::crash_immunity;
    case 8: return &game::physics_effect;
    case 9: return &game::hold_race_timer;
    default: return nullptr;
  }
}

void reset_cheat_flags() {
  for (std::size_t row = first_effect_cheat_row; row < cheat_count; ++row)
    cheat_effect_flag(row)->store(false);
}

void apply_enabled_cheats(const Config& config) {
  std::lock_guard lock(config.mutex());
  for (std::size_t row = first_effect_cheat_row; row < cheat_count; ++row) {
    if (!config.neov_gameplay.enabled_cheats.contains(cheat_table[row].code)) continue;
    // Flags are only ever raised here; a cheat taken out of the configuration stays on until
    // reset_cheat_flags runs.
    cheat_effect_flag(row)->store(true);
    if (cheat_table[row].code != cheat_code_no_auto_reset) cheat_used = 1;
  }
}

// The first enabled row in table order wins when several car cheats are enabled, and with none the
// default value is returned.
CarCheat enabled_car_cheat(const Config& config) {
  std::lock_guard lock(config.mutex());
  for (std::size_t row = 0; row < first_effect_cheat_row; ++row)
    if (config.neov_gameplay.enabled_cheats.contains(cheat_table[row].code))
      return {cheat_table[row].car_class, true};
  return {};
}

void set_no_auto_reset_cheat(bool on) { game::no_auto_reset = on; }

bool no_auto_reset_cheat_active() { return game::no_auto_reset; }

bool is_cheat_active(std::int32_t code) { return is_cheat_active_by_index(row_of(code)); }

bool is_cheat_active_by_index(std::size_t row) {
  if (row >= cheat_count) return false;
  // Car cheats have no flag of their own: the class of car 0 is the state.
  if (row < first_effect_cheat_row) return game::car_sim_records[0].car_class == cheat_table[row].car_class;
  return cheat_effect_flag(row)->load();
}

// Restores the name on first use. The returned view points into the slot, so it must be used or
// copied before rescramble_cheat_names runs.
std::string_view cheat_name(std::size_t row) {
  if (row >= cheat_count) return {};
  CheatNameSlot& slot = cheat_names[row];
  if (slot.scrambled == 1) {
    scramble(slot.text);
    slot.scrambled = 0;
  }
  // Guarantees an end within the array, since the view's length is found by searching for the
  // terminator.
  slot.text.back() = '\0';
  return slot.text.data();
}

std::string_view cheat_name_by_code(std::int32_t code) { return cheat_name(row_of(code)); }

void rescramble_cheat_names() {
  for (CheatNameSlot& slot : cheat_names) {
    // Names still scrambled are skipped, as a second XOR would lay them open.
    if (slot.scrambled != 0) continue;
    scramble(slot.text);
    slot.scrambled = 1;
  }
}

void show_cheat_notice(std::int32_t code, std::int32_t kind) {
  // The name is copied into a string, so the notice stays readable after the slots are scrambled
  // again. An unknown code gives an empty name.
  cheat_notice = {std::string(cheat_name_by_code(code)), kind,
                  static_cast<std::uint32_t>(game::millisecond_clock.load()), true};
  play_sound_call(kind == 2 ? cheat_unlocked_call : cheat_switched_call);
}

void clear_cheat_notice() {
  if (!cheat_notice.armed) return;
  cheat_notice = {};
}

} // namespace tvl::neov
