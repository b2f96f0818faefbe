// The older game's sound calls, the pending ring and the sound-board channel numbers.
#include "cgm/sound_calls.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "audio/cgm/command_buffer_registry.hpp"
#include "cgm/race_state.hpp"
#include "game/cabinet_lamps.hpp"
#include "game/race_state.hpp"

#include <algorithm>
#include <atomic>

namespace tvl::cgm {

// Builds sound commands as 16-bit words, the call first with bit 15 set, and hands them to the
// command buffer registry. Most requests pass queue_sound_command, which checks the game's sound
// switch and submits to the shared ring; the ring is given send_sound_words as its way out, and
// that splits bare calls from calls with arguments. Music and the stop-everything call go straight
// to the board instead. At boot allocate_proximity_channels has to run before
// allocate_car_loop_channels, because it restarts the counter both draw from.
SoundCommandRing sound_command_ring;
std::array<std::uint8_t, opponent_engine_channel_count> opponent_engine_channels{};
std::array<std::uint8_t, proximity_channel_count> proximity_channels{};
std::array<std::uint8_t, car_loop_channel_count> car_loop_channels{};
const game::BootValues sound_channels_boot_values{boot_resets(), car_loop_channels, opponent_engine_channels,
                                                  proximity_channels};

namespace {

// Taken by the boot on the main thread; atomic so a stray allocation elsewhere cannot tear it.
std::atomic<std::uint8_t> next_sound_channel{0};
const game::BootValues next_channel_boot_values{boot_resets(), next_sound_channel};

constexpr std::uint16_t stop_everything_call = 0x8000;
constexpr std::uint16_t stop_all_effects_call = 0x801A;
constexpr std::uint16_t stop_channel_call = 0x801B;
constexpr std::uint16_t race_end_call = 0x8022;

constexpr std::array<std::uint16_t, 4> car_loop_calls{0x8073, 0x8074, 0x806C, 0x8072};
constexpr std::array<std::uint16_t, 4> engine_calls{0x8033, 0x8035, 0x8034, 0x8036};
// Same song order as music_start_calls, and each stop call is its start call plus one: song 0
// starts with 0x8052 and stops with 0x8053.
constexpr std::array<std::uint16_t, 7> music_stop_calls{0x8053, 0x8051, 0x8057, 0x80D9,
                                                        0x8055, 0x8059, 0x805B};
constexpr std::uint16_t music_fallback_call = 0x8055;
constexpr std::int32_t music_lamp = game::lamp_fourth_button;

bool sounds_allowed(bool force) { return force || game::game_sounds_enabled.load() != 0; }

// The channel sits above seven low bits left free for a priority, so channel 3 gives 384 and even
// channel 255 fits in 16 bits.
std::uint16_t channel_word(std::uint8_t channel) { return static_cast<std::uint16_t>(channel * 128); }

void loop_command(std::uint16_t call, std::uint8_t channel, std::int16_t pitch, std::int16_t volume) {
  if (volume == 0) {
    stop_sound_channel(channel);
    return;
  }
  // Taken as signed: a negative volume passes and the board rejects it.
  const std::int16_t level = std::min<std::int16_t>(volume, 255);
  // A negative pitch keeps its bit pattern in the unsigned word, so -1 travels as 0xFFFF.
  const std::array<std::uint16_t, 4> words{call, channel_word(channel), static_cast<std::uint16_t>(pitch),
                                           static_cast<std::uint16_t>(level)};
  queue_sound_command(words);
}

} // namespace

void play_sound_call(std::uint16_t call, bool force) {
  if (!sounds_allowed(force)) return;
  if (call == stop_everything_call) {
    // The effects stop is submitted to the ring while the next line goes to the board directly, so
    // with commands waiting the direct call arrives first. stop_all_sounds comes back through
    // play_sound_call with another call, which ends the recursion.
    stop_all_sounds(force);
    send_sound_call(stop_everything_call);
    return;
  }
  const std::array<std::uint16_t, 1> words{call};
  queue_sound_command(words, force);
}

void queue_sound_command(std::span<const std::uint16_t> words, bool force) {
  if (!sounds_allowed(force)) return;
  // The ring is not told about force: a forced command that has to wait is sent or discarded by
  // the sound switch as it stands at the drain.
  sound_command_ring.submit(words, send_sound_words);
}

// Does not look at the sound switch; the drain decides later whether the command is sent.
void append_sound_command(std::span<const std::uint16_t> words) { sound_command_ring.append(words); }

bool sound_queue_empty() { return sound_command_ring.empty(); }

void flush_sound_queue() { drain_sound_queue(); }

void drain_sound_queue() {
  sound_command_ring.drain(game::game_sounds_enabled.load() != 0, send_sound_words);
}

void send_sound_words(std::span<const std::uint16_t> words) {
  if (words.empty()) return;
  if (words.size() == 1)
    send_sound_call(words[0]);
  else
    send_sound_command(words);
}

// The result says only whether the word is a call: it is 1 even when no registry exists and
// nothing was sent.
int send_sound_call(std::uint16_t call) {
  if ((call & 0x8000) == 0) return -1;
  if (CommandBufferRegistry* registry = CommandBufferRegistry::instance()) registry->send_call(call);
  return 1;
}

void send_sound_command(std::span<const std::uint16_t> words) {
  if (words.empty() || (words[0] & 0x8000) == 0) return;
  if (words.size() < 2) {
    send_sound_call(words[0]);
    return;
  }
  SoundCommand command;
  // No call takes more than 8 arguments; a longer command could not be delivered whole.
  if (words.size() - 1 > command.args.size()) return;
  command.code = words[0];
  command.arg_count = static_cast<std::uint8_t>(words.size() - 1);
  std::copy(words.begin() + 1, words.end(), command.args.begin());
  if (CommandBufferRegistry* registry = CommandBufferRegistry::instance()) registry->send_command(command);
}

void stop_all_sounds(bool force) { play_sound_call(stop_all_effects_call, force); }

void stop_sound_channel(std::uint8_t channel) {
  const std::array<std::uint16_t, 2> words{stop_channel_call, channel_word(channel)};
  queue_sound_command(words);
}

void send_race_end_sound_call() { play_sound_call(race_end_call); }

void queue_sound_call_with_args(std::uint16_t call, std::uint16_t arg1, std::uint16_t arg2) {
  const std::array<std::uint16_t, 3> words{call, arg1, arg2};
  queue_sound_command(words);
}

void queue_sound_call_with_words(std::uint16_t call, unsigned n, std::span<const std::uint16_t> words) {
  std::array<std::uint16_t, 9> command{call};
  // The smallest of the three limits keeps the copy inside both buffers: n 12 with a span of 10
  // words sends 8 arguments.
  const std::size_t count = std::min<std::size_t>({n, words.size(), command.size() - 1});
  std::copy_n(words.begin(), count, command.begin() + 1);
  queue_sound_command(std::span<const std::uint16_t>(command.data(), count + 1));
}

std::uint16_t engine_sound_call() { return engine_calls[std::min<std::uint16_t>(player_car_kind, 3)]; }

void start_engine_sound() {
  const std::array<std::uint16_t, 3> words{engine_sound_call(), 250, 100};
  queue_sound_command(words);
}

void send_engine_sound_command(std::uint16_t rpm, std::int32_t load) {
  // The mask drops the top bit of the low 16, so a load of -1 is sent as 0x7FFF.
  const std::array<std::uint16_t, 3> words{engine_sound_call(), rpm,
                                           static_cast<std::uint16_t>(load & 0x7FFF)};
  queue_sound_command(words);
}

void set_car_loop_sound(unsigned slot, std::int16_t pitch, std::int16_t volume) {
  if (slot >= car_loop_calls.size()) return;
  loop_command(car_loop_calls[slot], car_loop_channels[slot], pitch, volume);
}

void set_surface_loop_806f(std::int16_t pitch, std::int16_t volume) {
  loop_command(0x806F, car_loop_channels[4], pitch, volume);
}
void set_surface_loop_8070(std::int16_t pitch, std::int16_t volume) {
  loop_command(0x8070, car_loop_channels[5], pitch, volume);
}
void set_surface_loop_806e(std::int16_t pitch, std::int16_t volume) {
  loop_command(0x806E, car_loop_channels[6], pitch, volume);
}
void set_surface_loop_8071(std::int16_t pitch, std::int16_t volume) {
  loop_command(0x8071, car_loop_channels[7], pitch, volume);
}

void play_music(std::uint16_t kind, std::uint8_t index) {
  // Folds once: 9 becomes 1, 16 becomes 8. An index still above 6 stops song 0 when kind is 3, but
  // for a start it takes the fallback, which is song 4's stop call with the lamp cleared.
  if (index >= 8) index = static_cast<std::uint8_t>(index - 8);
  std::uint16_t call;
  std::int32_t lamps;
  if (kind == 3) {
    if (index > 6) index = 0;
    call = music_stop_calls[index];
    lamps = ~music_lamp;
  } else if (index <= 6) {
    call = music_start_calls[index];
    lamps = music_lamp;
  } else {
    call = music_fallback_call;
    lamps = ~music_lamp;
  }
  std::int32_t previous = 0;
  game::change_lamps(previous, lamps);
  if (game::game_sounds_enabled.load() != 0) send_sound_call(call);
}

std::uint8_t allocate_sound_channel() { return next_sound_channel.fetch_add(1); }

void allocate_proximity_channels() {
  // Every boot hands out the same numbers: a counter that ran on would give a second boot
  // car-loop keys above 64, which the board's loop command rejects, so its car loops went silent.
  next_sound_channel.store(0);
  // Opponent engines get channels 0 to 7 and the proximity sounds 8 to 27.
  for (std::uint8_t& channel : opponent_engine_channels) channel = allocate_sound_channel();
  for (std::uint8_t& channel : proximity_channels) channel = allocate_sound_channel();
}

// Continues the same counter, so straight after allocate_proximity_channels the car loops get 28
// to 36.
void allocate_car_loop_channels() {
  for (std::uint8_t& channel : car_loop_channels) channel = allocate_sound_channel();
}

} // namespace tvl::cgm
