// The newer game's engine and event sounds of its cars.
#include "neov/car_sounds.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "audio/neov/sound_bank_manager.hpp"
#include "audio/neov/sound_calls.hpp"
#include "audio/neov/sound_emitter.hpp"
#include "audio/neov/sound_sender.hpp"
#include "audio/neov/sound_voice.hpp"
#include "game/car_dynamics.hpp"
#include "game/car_records.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/game_modes.hpp"
#include "neov/car_models.hpp"
#include "neov/impact_sounds.hpp"
#include "neov/link_slots.hpp"
#include "neov/sound_zones.hpp"
#include "neov/track_progress.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tvl::neov {

// Turns car state into sound commands: four layered voices for the player's engine, one positional
// voice for each other car's engine, and one-shot or looping sounds for view-button events. A race
// start loads the bank parameters into the engine sound sets, stops what still plays, then starts
// the player's layers and registers an emitter per active opponent. From then on each update reads
// tachometer and torque, looks up volume in the set's curves and sends a five-word command, whose
// first word is the sound number on a start and the update word afterwards. The per-car slots
// remember which voice was started, so they may only be cleared once that voice has been stopped.
std::array<EngineSoundSet, engine_sound_kind_count> engine_sound_sets{};
PlayerEngine player_engine{};
std::array<EngineVoiceSlot, car_slot_count> engine_voice_slots{};
std::array<CarEventState, car_slot_count> car_event_states{};
std::int32_t engine_fade_start_ms = 0;
// Defined after the five variables it is given, so within this file they are already initialised
// when it is constructed.
const game::BootValues car_sounds_boot_values{boot_resets(),      engine_sound_sets, player_engine,
                                              engine_voice_slots, car_event_states,  engine_fade_start_ms};

namespace {

constexpr std::uint16_t voice_update_word = 0x5516;
constexpr std::uint16_t voice_stop_word = 0x551B;
// The four layers take 12 to 15, the top of the 4-bit voice field in send_layer; a fifth layer
// would wrap round to voice 0.
constexpr std::uint8_t first_player_voice = 12;
constexpr std::uint32_t engine_voice_call_bits = 0x7800;
// Bit 0 is the button state and bits 20 and 21 select the event; other flag bits must not count as
// a change of event.
constexpr std::uint32_t view_event_bits = 0x300001;

bool sounds_off() { return game::game_sounds_enabled.load() == 0; }

// The parameter words hold float bit patterns, so they are reinterpreted rather than converted:
// 0x3F800000 reads as 1.0, not as about a billion.
float float_param(const std::uint32_t* params, std::size_t n) { return std::bit_cast<float>(params[n]); }

// Linear between the curve's points; the ends hold beyond the table.
template <std::size_t N>
float curve_at(const std::array<float, N>& curve, float x) {
  // Written as a negated comparison so that NaN also ends here instead of reaching the index
  // conversion.
  if (!(x > 0.0f)) return curve[0];
  // Keeps i + 1 inside the table: with 25 points, x = 24 or more returns the last point without
  // interpolating.
  if (x >= static_cast<float>(N - 1)) return curve[N - 1];
  const auto i = static_cast<std::size_t>(x);
  const float f = x - static_cast<float>(i);
  return curve[i] + (curve[i + 1] - curve[i]) * f;
}

std::uint8_t byte_of(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

// Fixed point with 16384 for a ratio of 1.0. The upper clamp gives 65534; a ratio of 4.0 would
// give 65536 and wrap to 0 in 16 bits.
std::uint16_t pitch_word(float ratio) {
  const float clamped = std::clamp(ratio, 0.0f, 3.999938f);
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(clamped * 65536.0f) >> 2);
}

void send_stop(std::uint8_t voice) {
  const std::uint16_t words[2] = {voice_stop_word, voice};
  send_sound_command(words, 2);
}

// A layer's command: its sound number the first time (a start), then the update word.
void send_layer(EngineLayer& layer, std::uint8_t voice) {
  // The voice number sits from bit 7 up, so voice 12 becomes 0x600. The pitch is held with 65536
  // for 1.0 and loses two bits to fit its word, giving 16384.
  const std::uint16_t words[5] = {
      layer.started ? voice_update_word : layer.sound, static_cast<std::uint16_t>((voice & 15u) << 7),
      static_cast<std::uint16_t>(layer.pitch >> 2),
      static_cast<std::uint16_t>((layer.volume_pair[0] << 8) | layer.volume_pair[1]),
      static_cast<std::uint16_t>((layer.pan_pair[0] << 8) | layer.pan_pair[1])};
  send_sound_command(words, 5);
  // Set only after the words are built, because the first command has to carry the sound number.
  layer.started = true;
}

// Sends one command per layer from the engine speed and load already stored in player_engine, so
// callers update those first.
void send_player_layers() {
  const EngineSoundSet& set = engine_sound_sets[static_cast<std::size_t>(player_engine.kind)];
  for (unsigned k = 0; k < engine_layer_count; ++k) {
    // A base speed below 1 marks an absent layer, and skipping it also keeps zero out of the
    // division below.
    if (set.base_speed[k] < 1.0f) continue;
    EngineLayer& layer = player_engine.layers[k];
    const float ratio = player_engine.engine_speed / set.base_speed[k] * set.pitch_factor;
    layer.pitch = static_cast<std::uint32_t>(std::clamp(ratio, 0.0f, 3.999938f) * 65536.0f);
    // Averaging with the previous volume smooths jumps: from 0 towards a steady 1.0 the calls give
    // 0.5, 0.75, 0.875. The load and speed curves may add up to more than 1, which byte_of caps at
    // 255.
    layer.volume =
        (engine_layer_volume(set, k, player_engine.engine_speed, player_engine.load) + layer.volume) * 0.5f;
    layer.volume_pair[0] = byte_of(layer.volume * static_cast<float>(player_engine.volume_level));
    layer.volume_pair[1] = byte_of(layer.volume * static_cast<float>(player_engine.pan_level));
    layer.pan_pair[0] = 127;
    layer.pan_pair[1] = 127;
    send_layer(layer, static_cast<std::uint8_t>(first_player_voice + k));
  }
}

// Where another car's engine sounds: its race record, silent while it is crashed, restarting or
// resetting and before the race.
std::uint32_t engine_position(const void* owner, float* position) {
  const auto* race = static_cast<const game::CarRaceRecord*>(owner);
  position[0] = race->position.x;
  position[1] = race->position.y;
  position[2] = race->position.z;
  // The car number comes from the record's place in the array, so the owner must point at an
  // element of car_race_records.
  const auto car = static_cast<std::size_t>(race - game::car_race_records.data());
  const game::CarSimRecord& sim = game::car_sim_records[car % car_slot_count];
  // A reset countdown of 0 still counts as resetting; only a negative one lets the engine sound.
  const bool silent = race->crashed != 0 || race->restart_request != 0 || race->resetting != 0 ||
                      sim.reset_countdown >= 0 || game::game_mode == mode_pre_race;
  return silent ? 0u : 1u;
}

// The voice command of another car's engine: a start with its sound first, updates after.
void send_car_engine_voice(std::size_t car, float engine_speed, float load, std::uint8_t volume,
                           std::uint8_t pan_high, std::uint8_t pan_low, float doppler, SoundVoice* starting) {
  // With a non-null starting voice the command goes out with a reply, and the slot takes its
  // handle from it; with null it is a plain update of the voice the slot already holds.
  EngineVoiceSlot& slot = engine_voice_slots[car];
  const EngineSoundSet& set = engine_sound_sets[static_cast<std::size_t>(slot.kind)];
  engine_speed = std::clamp(engine_speed, 0.0f, 9999.0f);
  // The clamp keeps the curve position between 0 and 23.95, inside the 25 points; a load of 0
  // reads point 4.
  load = std::clamp(load, -80.0f, 399.0f);
  // Louder with the revs: silent at a standstill, the load curve's level at 1000.
  const float level = curve_at(set.load_curve, (load + 80.0f) * 0.05f) * engine_speed * 0.001f;
  const std::uint16_t words[5] = {
      slot.started ? voice_update_word : slot.sound, static_cast<std::uint16_t>(slot.voice_number << 7),
      pitch_word(set.pitch_factor * engine_speed * doppler),
      static_cast<std::uint16_t>((byte_of(level * volume) << 8) | byte_of(level * volume)),
      static_cast<std::uint16_t>((pan_high << 8) | pan_low)};
  if (starting == nullptr) {
    send_sound_command(words, 5);
    return;
  }
  send_sound_command_with_reply(words, 5, &starting->reply);
  slot.handle = starting->reply.handle;
  slot.started = true;
}

} // namespace

void load_engine_sound_sets() {
  // Cleared before the bank check, so without a bank manager every set is absent and the start
  // functions refuse to play.
  engine_sound_sets = {};
  const SoundBankManager* banks = SoundBankManager::instance();
  if (banks == nullptr) return;
  // Parameter blocks: engine banks hold the layers' base speeds, the pitch factor, then the load
  // and engine-speed curves as floats; drone banks the pitch factor and the load curve.
  for (std::size_t k = 0; k < banks->engines().size() && k < 7; ++k) {
    // Engine banks fill kinds 2 to 8. Their parameter words are 0 to 3 base speeds, 4 pitch
    // factor, 5 to 29 load curve and 30 to 40 speed curve.
    const EngineDescriptor& d = banks->engines()[k];
    EngineSoundSet& set = engine_sound_sets[2 + k];
    set.present = 1;
    set.first_sound = static_cast<std::uint16_t>(d.first_sound);
    for (unsigned l = 0; l < engine_layer_count; ++l) set.base_speed[l] = float_param(d.params.data(), l);
    set.pitch_factor = float_param(d.params.data(), 4);
    for (unsigned i = 0; i < load_curve_points; ++i) set.load_curve[i] = float_param(d.params.data(), 5 + i);
    for (unsigned i = 0; i < speed_curve_points; ++i)
      set.speed_curve[i] = float_param(d.params.data(), 5 + load_curve_points + i);
  }
  for (std::size_t k = 0; k < banks->drones().size() && k < 3; ++k) {
    const DroneDescriptor& d = banks->drones()[k];
    // Drone banks fill kinds 9 to 11. Their base speeds stay 0, which the single opponent voice
    // does not read but which makes send_player_layers skip every layer.
    EngineSoundSet& set = engine_sound_sets[9 + k];
    set.present = 1;
    set.first_sound = static_cast<std::uint16_t>(d.first_sound);
    std::array<std::uint32_t, DroneDescriptor::param_bytes / 4> words{};
    std::memcpy(words.data(), d.params.data(), words.size() * 4);
    set.pitch_factor = float_param(words.data(), 0);
    for (unsigned i = 0; i < load_curve_points; ++i) set.load_curve[i] = float_param(words.data(), 1 + i);
  }
}

// Only the low 16 bits count, read as a signed torque with different scales for each sign.
// Positive values reach the 400 limit at 700, so 100 gives about 57.1; negative ones reach -80 at
// -681, and -1 gives 0.
float engine_load_value(std::int32_t load) {
  const auto word = static_cast<std::uint16_t>(load);
  if ((word & 0x8000u) != 0)
    return std::max(-80.0f, static_cast<float>((static_cast<double>(word) - 65535.0) * 0.11764705882352941));
  return std::min(400.0f, static_cast<float>(word * 0.5714285714285714));
}

// Each engine kind's volume and pan byte would come from two 16-entry tables of the cabinet's
// sound tables, beside its engine sets, and be scaled by the music cycle's own factors for them.
// Neither is in the sound banks a drive holds (the banks give the sets' speeds, pitch and curves,
// and the music cycle's row only the music's level), so every kind plays at full level and the
// radio's cycle leaves the engines alone.
std::uint8_t engine_volume_level(std::int32_t) { return 255; }
std::uint8_t engine_pan_level(std::int32_t) { return 255; }

float engine_layer_volume(const EngineSoundSet& set, unsigned layer, float engine_speed, float load) {
  float v = curve_at(set.load_curve, (load + 80.0f) * 0.025f);
  // Under negative load layers 2 and 3 follow the engine speed, otherwise layers 0 and 1 do; the
  // other two have the load curve alone.
  const bool speed_layer = load < 0.0f ? layer >= 2 : layer < 2;
  // One curve point per 1000 of engine speed, so the 11 points cover 0 to 10000.
  if (speed_layer) v += curve_at(set.speed_curve, engine_speed * 0.001f);
  return v;
}

// Returns true when nothing was started: sounds are off or the kind has no set. Any layers still
// playing must be stopped first, because the state that records them is overwritten.
bool start_player_engine(float engine_speed, std::int32_t load) {
  if (sounds_off()) return true;
  // Fresh layers have started false and volume 0, so the first commands carry sound numbers and
  // the volume rises from silence.
  player_engine = {};
  player_engine.kind =
      std::clamp(engine_sound_kind(0), 0, static_cast<std::int32_t>(engine_sound_kind_count) - 1);
  const EngineSoundSet& set = engine_sound_sets[static_cast<std::size_t>(player_engine.kind)];
  if (set.present == 0) return true;
  // The same 1.23 factor as in update_player_engine, so the pitch does not jump after the start;
  // 250 becomes 307.5.
  player_engine.engine_speed = engine_speed * 1.23f;
  player_engine.load = engine_load_value(load);
  player_engine.volume_level = engine_volume_level(player_engine.kind);
  player_engine.pan_level = engine_pan_level(player_engine.kind);
  for (unsigned k = 0; k < engine_layer_count; ++k)
    player_engine.layers[k].sound = static_cast<std::uint16_t>(set.first_sound + k);
  player_engine.running = true;
  send_player_layers();
  return false;
}

void update_player_engine(std::size_t car, float engine_speed, std::int32_t load) {
  if (car != 0 || sounds_off()) return;
  // Starts the engine late if it is not running, for instance when sounds were off at the race
  // start. The start already sends the layers, so no update follows.
  if (!player_engine.running) {
    start_player_engine(engine_speed, load);
    return;
  }
  player_engine.engine_speed = engine_speed * 1.23f;
  player_engine.load = engine_load_value(load);
  send_player_layers();
}

void player_engine_tick() {
  if (game::demo_race != 0) return;
  const game::CarSimRecord& car = game::car_sim_records[game::viewed_car % car_slot_count];
  // A tachometer of 8000 gives 5600 here and 6888 after the factor applied in
  // update_player_engine.
  float speed = std::min(static_cast<float>(car.tachometer) * 0.7f, 9000.0f);
  // Limited to the 16-bit range because engine_load_value drops the higher bits; a larger torque
  // would otherwise wrap and could change sign.
  auto load = static_cast<std::int32_t>(std::clamp(car.engine_torque, -32767.0f, 32767.0f));
  if (game::time_out_coasting) {
    speed = 0.0f;
    load = 0;
  }
  // Always passed as car 0, whichever car is viewed, since update_player_engine ignores other
  // numbers.
  update_player_engine(0, speed, load);
}

void stop_player_engine() {
  if (game::demo_race != 0) return;
  if (player_engine.running) {
    for (unsigned k = 0; k < engine_layer_count; ++k)
      if (player_engine.layers[k].started) send_stop(static_cast<std::uint8_t>(first_player_voice + k));
  }
  // Clearing the started flags makes the next start send sound numbers instead of updates to
  // stopped voices.
  player_engine = {};
}

// Only prepares the slot and registers the emitter; the voice itself is chosen later in
// update_opponent_engine_sound. Car 0 is refused because its engine uses the layered voices.
void start_engine_emitter(std::size_t car) {
  if (car == 0 || car >= car_slot_count) return;
  EngineVoiceSlot& slot = engine_voice_slots[car];
  // Forgets a running voice without stopping it, so the old voice must have been stopped
  // beforehand.
  slot = {};
  slot.kind = std::clamp(engine_sound_kind(car), 0, static_cast<std::int32_t>(engine_sound_kind_count) - 1);
  add_sound_emitter(emitter_engine, 1.0f, 1.0f, static_cast<std::uint32_t>(car), 128, 10.0f, 300.0f,
                    &game::car_race_records[car], engine_position);
}

void update_opponent_engine_sound(std::uint32_t car, std::uint16_t engine_word_1, std::uint16_t engine_word_2,
                                  int main, int, std::uint8_t pan_high, std::uint8_t pan_low, float doppler) {
  if (car == 0 || car >= car_slot_count || sounds_off()) return;
  EngineVoiceSlot& slot = engine_voice_slots[car];
  float engine_speed = engine_word_1;
  float volume = static_cast<float>(main);
  // Only cars driven here fade in: silent for the first second, then 0.2 of the volume at 1000 ms,
  // half at 2500 ms and full from 5000 ms.
  if (game::car_sim_records[car].driven_here == 1) {
    engine_speed *= 0.95f;
    const std::int32_t elapsed = game::now_ms() - engine_fade_start_ms;
    if (elapsed < 1000) {
      volume = 0.0f;
    } else if (elapsed < 5000) {
      volume = static_cast<float>(elapsed) * volume * 0.0002f;
    }
  }
  const auto level = byte_of(volume * engine_volume_level(slot.kind) / 255.0f);
  // The signed cast keeps a negative torque negative; engine_load_value then takes the low 16 bits
  // again.
  const float load = engine_load_value(static_cast<std::int16_t>(engine_word_2));
  if (slot.running == 0) {
    const EngineSoundSet& set = engine_sound_sets[static_cast<std::size_t>(slot.kind)];
    if (set.present == 0) return;
    slot.sound = set.first_sound;
    SoundVoice* voice = choose_voice(static_cast<std::int32_t>(slot.sound | engine_voice_call_bits), 128);
    // With no voice free, running stays 0 and the next call tries again.
    if (voice == nullptr) return;
    slot.voice_number = voice->voice_number;
    // Must be false before the send below, so that the command carries the sound number.
    slot.started = false;
    slot.running = 1;
    send_car_engine_voice(car, engine_speed, load, level, pan_high, pan_low, doppler, voice);
    return;
  }
  // The voice no longer exists under this handle. The slot is only marked idle, with no stop
  // command, and the next call chooses a new voice.
  if (find_voice_by_handle(slot.handle) == nullptr) {
    slot.running = 0;
    return;
  }
  send_car_engine_voice(car, engine_speed, load, level, pan_high, pan_low, doppler, nullptr);
}

void car_engine_words(std::uint32_t car, std::uint16_t& word_1, std::uint16_t& word_2) {
  // The remainder keeps the index within the eight slots, so car 9 would read car 1.
  const game::CarRaceRecord& race = game::car_race_records[car % car_slot_count];
  word_1 = race.tachometer;
  word_2 = race.engine_torque_word;
}

void stop_car_engine_voice(std::uint32_t car) {
  if (car >= car_slot_count) return;
  EngineVoiceSlot& slot = engine_voice_slots[car];
  if (slot.running != 0) send_stop(slot.voice_number);
  // The kind is set only in start_engine_emitter, so it survives the clearing; with kind 0 the car
  // could not find a sound set when its voice restarts.
  const std::int32_t kind = slot.kind;
  slot = {};
  slot.kind = kind;
}

void stop_opponent_engine_sound(std::uint32_t car) {
  if (car >= car_slot_count) return;
  // Released before the call below, which clears the handle needed to find the voice.
  if (SoundVoice* voice = find_voice_by_handle(engine_voice_slots[car].handle)) voice->release(false);
  stop_car_engine_voice(car);
}

void stop_all_opponent_engines() {
  for (std::uint32_t c = 1; c < car_slot_count; ++c)
    if (engine_voice_slots[c].running != 0) stop_opponent_engine_sound(c);
}

void stop_car_wheel_sounds(std::uint32_t car) {
  // The tyre voices are addressed by kind with no car number, so calls for cars other than the
  // viewed one must not touch them.
  if (car != game::viewed_car) return;
  for (std::size_t kind = 0; kind < 4; ++kind) set_tyre_voice(kind, 1.0f, 0);
}

// Leaves the player's engine alone; stop_player_engine handles that separately.
void stop_car_sounds() {
  stop_all_opponent_engines();
  free_engine_emitters();
  reset_sound_zone_lists();
}

namespace {

constexpr SoundCall loop_pair_call = 2126;

// Model 6 in liveries 7 and 5 and model 3 in livery 6 each carry a sound of their own.
bool has_loop_sound(std::size_t car) {
  const std::int32_t model = car_model_of(car), livery = car_colour_of(car);
  return (model == 6 && (livery == 7 || livery == 5)) || (model == 3 && livery == 6);
}

} // namespace

// Acts on changes of the event bits only, so it can be called every update with the current flags
// without restarting a sound.
void play_car_event_sound(std::size_t car, std::uint32_t event) {
  if (car >= car_slot_count) return;
  CarEventState& state = car_event_states[car];
  event &= view_event_bits;
  if (event == state.last_event) return;
  state.last_event = event;
  const bool crashed = game::car_race_records[car].crashed != 0;
  if (has_loop_sound(car)) {
    if ((event & 1) != 0) {
      // Pressed again: the pair's own loop starts, and once it runs the button does nothing more.
      if (find_voice_by_handle(state.loop_voice) != nullptr) return;
      if (!crashed)
        state.loop_voice = add_sound_emitter(emitter_immediate, 0.0f, 1.0f, loop_pair_call, 64, 50.0f,
                                             1000.0f, &game::car_race_records[car], nullptr);
    } else if (state.loop_voice != 0) {
      stop_sound(state.loop_voice);
      state.loop_voice = 0;
    }
  }
  // Plays nothing and lets the last event sound run on, but the stored 0 makes the same event
  // sound again when it returns.
  if (event == 0) return;
  SoundCall call = 0;
  switch (event) {
    case 0x100000: call = 4116; break;
    // While crashed, all three pressed events share call 4117.
    case 0x100001: call = crashed ? 4117 : 4115; break;
    case 0x200000: call = 4118; break;
    case 0x200001: call = crashed ? 4117 : car_locations[car].area_id == 15 ? 51 : 4112; break;
    case 0x300000: call = 4113; break;
    case 0x300001: call = crashed ? 4117 : 4114; break;
    // Reached by bit 0 alone, with neither event bit set; the previous sound is left playing.
    default: return;
  }
  // One event voice per car, so the earlier sound is cut before its handle is overwritten.
  if (state.voice != 0) stop_sound(state.voice);
  // Car 0 is played directly, while the others go through an emitter tied to their race record.
  if (car == 0) {
    state.voice = start_sound(call, 16);
  } else {
    state.voice = add_sound_emitter(emitter_immediate, 0.0f, 1.0f, static_cast<std::uint32_t>(call), 16,
                                    50.0f, 1000.0f, &game::car_race_records[car], nullptr);
  }
}

void update_car_event_sounds() {
  for (const std::size_t c : game::active_race_slots())
    if (c < car_slot_count) play_car_event_sound(c, game::car_race_records[c].flags);
}

void start_race_engines() {
  // The sets come first because the starts below need them, and the stops precede the starts
  // because a start overwrites the record of what is playing.
  load_engine_sound_sets();
  stop_player_engine();
  stop_all_opponent_engines();
  car_event_states = {};
  engine_fade_start_ms = game::now_ms();
  if (game::demo_race == 0) start_player_engine(250.0f, 100);
  // A demo race chosen without race sounds has no engines.
  if (game::demo_race != 0 && game::demo_race_sounds == 0) return;
  for (std::size_t c = 1; c < game::race_car_count && c < car_slot_count; ++c)
    if (game::car_sim_records[c].active == 1) start_engine_emitter(c);
}

bool race_has_crag_pair() {
  for (std::size_t i = 0; i < link_slots.size() && i < car_slot_count; ++i) {
    // Bit i of linked_cabinets stands for slot i, so only cars whose cabinet is linked and whose
    // slot kind is 2 are compared.
    if ((linked_cabinets & (1u << i)) == 0 || game::car_sim_records[i].slot_kind != 2) continue;
    const auto& state = link_slots[i].state;
    if (state[link_state_car_choice] == 6 && state[link_state_paint] == 7) return true;
  }
  return false;
}

} // namespace tvl::neov
