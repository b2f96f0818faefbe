// The front end's start, the attract mode's join check and demo steps, and the wait for the race's
// assets.
#include "neov/front_end.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "game/runtime.hpp"
#include "assets/asset_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "game/loading_screen_timer.hpp"
#include "game/game_clock.hpp"
#include "game/scene_lighting.hpp"
#include "game/version_text.hpp"
#include "game/race_state.hpp"
#include "neov/attract_clips.hpp"
#include "neov/demo_race.hpp"
#include "neov/entry_phases.hpp"
#include "neov/game_modes.hpp"
#include "neov/keypad.hpp"
#include "neov/link_slots.hpp"
#include "neov/player_table.hpp"
#include "neov/race_hud.hpp"
#include "neov/select_prompts.hpp"
#include "neov/select_wheel.hpp"
#include "render/movie_clip.hpp"
#include "render/quad_batcher.hpp"

#include <spdlog/spdlog.h>

#include <cstring>
#include <exception>

namespace tvl::neov {

// Index i here belongs to the name at index i of front_end_texture_names, since
// load_front_end_textures fills the two side by side.
std::array<AssetHandle, front_end_texture_count> front_end_textures{};
std::array<AssetHandle, 4> join_textures{};
DemoTrackStep demo_track_step{};
std::uint8_t link_wait_textures_loaded = 0;

const std::array<std::string_view, 4> join_texture_names = {"JOIN", "JOIN_GLOW", "NOW", "NOW_GLOW"};

// The order is the index that other code uses on front_end_textures, so inserting or moving a name
// shifts every handle after it: FRAME is 0, T_0 is 4, T_0_LIT is 14, TS_0 is 20 and TS_0_GLOW is
// 30. A new name also needs front_end_texture_count raised; too many names do not compile, while
// too few leave empty names at the end.
const std::array<std::string_view, front_end_texture_count> front_end_texture_names = {
    "FRAME",
    "FRAME_GLOW",
    "WCARICON",
    "WCARICONGLOW",
    "T_0",
    "T_1",
    "T_2",
    "T_3",
    "T_4",
    "T_5",
    "T_6",
    "T_7",
    "T_8",
    "T_9",
    "T_0_LIT",
    "T_1_LIT",
    "T_2_LIT",
    "T_3_LIT",
    "T_4_LIT",
    "T_5_LIT",
    "TS_0",
    "TS_1",
    "TS_2",
    "TS_3",
    "TS_4",
    "TS_5",
    "TS_6",
    "TS_7",
    "TS_8",
    "TS_9",
    "TS_0_GLOW",
    "TS_1_GLOW",
    "TS_2_GLOW",
    "TS_3_GLOW",
    "TS_4_GLOW",
    "TS_5_GLOW",
    "TS_6_GLOW",
    "TS_7_GLOW",
    "TS_8_GLOW",
    "TS_9_GLOW",
    "TRANS_AUTO_TINY",
    "TRANS_MAN_TINY",
    "TRK_SEL_01",
    "TRK_SEL_02",
    "TRK_SEL_03",
    "TRK_SEL_04",
    "TRK_SEL_05",
    "TRK_SEL_06",
    "TRK_SEL_07",
    "TRK_SEL_08",
    "TRK_SEL_09",
    "TRK_SEL_10",
    "TRK_SEL_11",
    "TRK_SEL_12",
    "ARENA_SEL_01",
    "ARENA_SEL_02",
    "ARENA_SEL_03",
    "ARENA_SEL_04",
    "ARENA_SEL_05",
    "ARENA_SEL_06",
    "ARENA_SEL_07",
    "ARENA_SEL_08",
    "ARENA_SEL_09",
    "ARENA_SEL_10",
    "ARENA_SEL_11",
    "ARENA_SEL_12",
    "LED_01",
    "LED_02",
    "ABORT",
    "ABORT_LIT",
    "KEYPAD_SM",
    "MUSIC",
    "MUSIC_LIT",
    "FB_LIGHT",
    "FB_NORMAL",
    "FB_HEAVY",
    "CATCHUP",
    "NO_CATCHUP",
    "DRONES",
    "NO_DRONES",
    "REVERSE",
    "REVERSE_DN",
    "VIEW_01",
    "VIEW_01_LIT",
    "VIEW_02",
    "VIEW_02_LIT",
    "VIEW_03",
    "VIEW_03_LIT",
    "CAR_01_ICON",
    "CAR_02_ICON",
    "CAR_03_ICON",
    "CAR_04_ICON",
    "CAR_05_ICON",
    "CAR_06_ICON",
    "CAR_07_ICON",
    "CAR_08_ICON",
    "CAR_09_ICON",
    "CAR_10_ICON",
    "CAR_11_ICON",
    "CAR_12_ICON",
    "CAR_15_ICON",
    "CAR_17_ICON",
    "CAR_18_ICON",
    "CAR_19_ICON",
    "CAR_20_ICON",
    "CAR_21_ICON",
    "CAR_06A_ICON",
    "CAR_07A_ICON",
    "CUDA_ICON_01",
    "CUDA_ICON_02",
    "CUDA_ICON_03",
    "CUDA_ICON_04",
    "CAR_22_ICON",
    "CAR_23_ICON",
    "CAR_24_ICON",
    "CAR_25_ICON",
    "CUDA_ICON_05",
    "CUDA_ICON_06",
    "COPBLUE_ICON",
    "CUDACOP_ICON",
    "GRNRACE_ICON",
    "PRPLCON_ICON",
    "REDCON_ICON",
    "RIKBLU_ICON",
    "PRPLF1_ICON",
    "RIKGRN_ICON",
    "TAXI_ICON",
    "TESTER1_ICON",
    "TESTER2_ICON",
    "YELCRAG_ICON",
    "BRIRACE_ICON",
    "BUGABLU_ICON",
    "BUGACOINICON",
    "BUGAORG_ICON",
    "CUDA_GRN",
    "RASTA_ICON",
    "BRNFNL_ICON",
    "MCBLUE_ICON",
    "MCGREEN_ICON",
    "MCORANGE_ICON",
    "MCYELLOW_ICON",
    "USA_CAR_ICON",
    "HROD_BLUE_ICON",
    "HROD_RED_ICON",
    "TRK_BLUE_ICON",
    "TRK_GREN_ICON",
    "TRK_ORNG_ICON",
    "TRK_YELL_ICON",
    "CAD_BLAK_ICON",
    "CAD_PURP_ICON",
    "HROD_FLAM_ICON",
    "HROD_GREN_ICON",
    "AUTOWORDS",
    "MANWORDS",
    "AUTOWORDS_G",
    "MANWORDS_G",
    "TEAM_VEXO",
    "TEAM_VEXO_02",
    "POINTER",
    "POINTER_LIT",
    "WHEEL_ANI0001",
    "WHEEL_ANI0002",
    "WHEEL_ANI0003",
    "WHEEL_ANI0004",
    "WHEEL_ANI0005",
    "WHEEL_ANI0006",
    "WHEEL_ANI0007",
    "WHEEL_ANI0008",
    "WHEEL_ANI0009",
    "WHEEL_ANI0010",
    "KEYPAD",
    "PEDAL0001",
    "PEDAL0002",
    "PEDAL0003",
    "PEDAL0004",
    "PEDAL0005",
    "PEDAL0006",
    "PEDAL0007",
    "PEDAL0008",
    "PEDAL0009",
    "PEDAL0010",
    "JPLAY_ON",
    "MEMBER",
    "CONT_ON",
    "PLAY",
    "TVEXO_ON",
    "VEXO_SEL_ICON",
    "TROPHY",
    "TROPHY256",
};

namespace {

// Copies the bytes out because the offset need not be aligned for a 16-bit read. Neither slot nor
// offset is checked, so the caller must keep both in range.
std::uint16_t link_u16(std::size_t slot, std::size_t offset) {
  std::uint16_t value = 0;
  std::memcpy(&value, link_slots[slot].state.data() + offset, sizeof value);
  return value;
}

// A clip is optional: an exception while it is set up or shown is logged and the slot's clip
// destroyed, so the front end still starts without it.
void start_clip(TextureManager& textures, int movie, std::unique_ptr<MovieClip>& slot) {
  try {
    set_movie_clip(textures, movie, slot);
    slot->show();
  } catch (const std::exception& e) {
    spdlog::warn("Front end: movie clip {} could not be started: {}", movie, e.what());
    destroy_movie_clip(slot);
  }
}

} // namespace

// Resets choices and sign-in state first, then starts the clips, sets the first phase and looks up
// textures and fonts. Without a texture manager only the two clips are skipped; the handle lookups
// still run.
void init_front_end(QuadBatcher* batcher, TextureManager* textures) {
  select_wheel.linked_track_choice = -1;
  entry_state.saved_phase = -1;
  entry_state.name_change_request = 0;
  entry_state.new_account_count = 0;
  front_end_active = 1;
  entry_state.letter_page = 0;
  entry_state.name_restarts_left = 3;

  // The whole struct is replaced first, so the two choices that start at 1 have to be set after
  // it.
  select_choices = SelectChoices{};
  select_choices.transmission = 1;
  select_choices.force_level = 1;
  level_shown = 0;
  // The mirror setting lives both in this cabinet's own link slot (slot 0) and in mirror_request;
  // both are cleared so that an earlier player's request does not carry over.
  std::memset(link_slots[0].state.data() + link_state_mirror_word, 0, 4);
  mirror_request = 0;

  entry_state.front_end_start_time = static_cast<std::int32_t>(game::millisecond_clock.load());
  keypad_set_letter_mode(false);
  keypad_clear_keys();
  sign_out_player();

  select_wheel.index = 0;
  entry_state.sign_in_choice_shown = 255;
  select_prompt_state = {};
  options_panel_shown = 0;
  reset_front_end_clip_timers();
  car_chosen = 0;
  transmission_confirmed = 0;
  shown_car = -1;
  shown_transmission = -1;
  remembered_choice_track = -1;
  player_finishing_place = 0;

  front_end_texture_manager = textures;
  if (textures != nullptr) {
    start_clip(*textures, 6, track_clip);
    start_clip(*textures, 7, car_clip);
  }
  entry_phase = phase_sign_in;

  // Paints count from 0, so the 1 in entry 4 is that car's second paint. The counters must be in
  // place before advance_paints works on them.
  paint_counters.fill(0);
  paint_counters[4] = 1;
  advance_paints(0);

  load_front_end_textures();
  load_join_textures();
  if (batcher != nullptr) batcher->load_bitmap_fonts();
}

// Also destroys the link-join clip, which init_front_end does not start. The texture handles stay
// as they are; the next init_front_end looks them up again.
void leave_front_end() {
  // The next boot reads the players file afresh: what the players changed goes into it now.
  if (player_table.loaded != 0) save_players_if_changed();
  drop_attract_clip();
  destroy_movie_clip(track_clip);
  destroy_movie_clip(car_clip);
  destroy_movie_clip(link_join_clip);
  front_end_texture_manager = nullptr;
  front_end_active = 0;
}

void load_front_end_textures() {
  for (std::size_t i = 0; i < front_end_texture_count; ++i)
    get_texture_handle(front_end_textures[i], front_end_texture_names[i]);
}

void load_join_textures() {
  for (std::size_t i = 0; i < join_textures.size(); ++i)
    get_texture_handle(join_textures[i], join_texture_names[i]);
}

// Clears bytes 48 to 55, 78 to 79 and 82 to 83 of slot 0. The last two fields are only 2 bytes
// wide: clearing 4 at offset 78 would also wipe bytes 80 and 81, which are left alone here.
void clear_link_track_statistics() {
  for (const std::size_t offset : {std::size_t{48}, std::size_t{52}})
    std::memset(link_slots[0].state.data() + offset, 0, 4);
  for (const std::size_t offset : {std::size_t{78}, std::size_t{82}})
    std::memset(link_slots[0].state.data() + offset, 0, 2);
}

// A slot out of range reads as 0, which a caller cannot tell from a real slot whose byte is 0.
std::uint8_t link_slot_state_byte(std::size_t slot) {
  return slot < link_slots.size() ? link_slots[slot].state[link_state_no_live] : 0;
}

// The search starts at slot 1 because slot 0 is this cabinet. A slot counts only if it is still
// live, its state byte is 0, its solo option is clear and its mode is car select or link join; one
// that fails a test is passed over and the next is tried, and the first match decides.
bool linked_cabinet_joinable() {
  if (game::game_mode != mode_attract || attract_step == 37) return false;
  for (std::size_t slot = 1; slot < link_slots.size(); ++slot) {
    if (link_slots[slot].time_to_live == 0 || link_slot_state_byte(slot) != 0) continue;
    if ((link_u16(slot, link_state_options) & option_solo) != 0) continue;
    const std::uint16_t mode = link_u16(slot, link_state_game_mode);
    if (mode == mode_car_select || mode == mode_link_join) return true;
  }
  return false;
}

namespace {

// What a step's entry still owes once its demo race's groups are in: the screen set and the
// fog, which come after the race's own fog as they did when the race loaded at once.
enum class DemoStepTail : std::uint8_t { none, version, track };
// At most one tail is pending. Each step's entry or exit sets this back to none first, so a step
// left during loading does not get its screens later.
DemoStepTail awaiting_demo_tail = DemoStepTail::none;
// Registers the start values of these globals for the boot to restore. It has to stand below their
// definitions, since globals in one source file are initialised in order. A new global here that
// must not outlive a game belongs in this list.
const game::BootValues front_end_boot_values{boot_resets(),   front_end_textures,        join_textures,
                                             demo_track_step, link_wait_textures_loaded, awaiting_demo_tail};

// The screen set is requested only if the race started, and started is set only if that succeeds
// too; otherwise the next entry tries a new race instead of taking the restart path. The fog is
// requested in either case.
void finish_demo_track_step(bool race_started) {
  if (race_started && select_screen_assets(2)) demo_track_step.started = 1;
  game::request_fog_mode(4, 120);
}

} // namespace

void run_version_step(game::Runtime& app, bool on) {
  awaiting_demo_tail = DemoStepTail::none;
  if (!on) {
    run_demo_race(app, false, false, 0);
    game::mask_version_text();
    return;
  }
  // A race that does not start leaves no tail pending and changes neither fog nor screens.
  if (!run_demo_race(app, true, false, next_demo_track)) return;
  if (demo_race_loading()) {
    awaiting_demo_tail = DemoStepTail::version;
    return;
  }
  game::request_fog_mode(4, 120);
  select_screen_assets(2);
}

void run_demo_track_step(game::Runtime& app, bool on, std::int32_t track) {
  awaiting_demo_tail = DemoStepTail::none;
  if (!on) {
    run_demo_race(app, false, false, 0);
    demo_track_step = {};
    return;
  }
  game::current_track = track;
  // On re-entry no race is started: with started at 1, a call for track 3 sets current_track to 3,
  // marks restart and renews the fog, and the running race goes on.
  if (demo_track_step.started != 0) {
    demo_track_step.restart = 1;
    game::request_fog_mode(4, 120);
    return;
  }
  leave_race();
  const bool started = run_demo_race(app, true, false, track);
  // Loading matters only for a race that did start; a failed start goes straight to the finish
  // below, which still sets the fog.
  if (started && demo_race_loading()) {
    awaiting_demo_tail = DemoStepTail::track;
    return;
  }
  finish_demo_track_step(started);
}

// Does nothing until a pending step's race has finished loading, so it can be called every frame.
void finish_demo_step_entry() {
  if (awaiting_demo_tail == DemoStepTail::none || demo_race_loading()) return;
  const DemoStepTail tail = awaiting_demo_tail;
  // Cleared before the work so that the tail runs once.
  awaiting_demo_tail = DemoStepTail::none;
  // The race can still fail while its groups load, after its start was reported as good. The track
  // step then still gets its fog, while the version step gets nothing, as in their direct paths.
  const bool started = demo_race_state.failed == 0;
  if (tail == DemoStepTail::track) {
    finish_demo_track_step(started);
  } else if (started) {
    game::request_fog_mode(4, 120);
    select_screen_assets(2);
  }
}

void forget_demo_step_entry() { awaiting_demo_tail = DemoStepTail::none; }

// False has three meanings: nothing to wait for, the race was started, or the load failed and the
// set-up was left. Only true asks the caller to keep waiting.
bool poll_race_asset_load(game::Runtime& app) {
  std::unique_ptr<AssetLoadResult> result;
  if (race_asset_request != 0) {
    if (!app.asset_loader.is_request_done(race_asset_request)) {
      if (link_join_clip) link_join_clip->advance(game::now_ms());
      return true;
    }
    result = app.asset_loader.take_result(race_asset_request);
    // The result can be taken once, so the request number is cleared at once and later calls do
    // not ask for it again. The wait's textures go before the result is checked, so a failed load
    // releases them too.
    race_asset_request = 0;
    release_link_wait_textures(app);
    if (!result || result->failed()) {
      // A race whose track or cars are missing cannot be driven: back to the attract mode
      // instead of a race on an empty world.
      spdlog::error("Race: the race's assets did not load: {}", result ? result->error : "no result");
      leave_race_set_up();
      return false;
    }
  } else {
    // With no request but a running loading screen, the race starts in this same call with a null
    // result.
    if (!game::loading_screen_timer_running()) return false;
    if (link_join_clip) link_join_clip->advance(game::now_ms());
  }
  start_race_from_select(app, std::move(result));
  return false;
}

// The loading screen's timer is the guard: a second call with start while it runs requests
// nothing, and a call without start does nothing unless it runs.
void begin_race_load(game::Runtime& app, bool start) {
  const bool running = game::loading_screen_timer_running();
  if (start && !running) {
    game::start_loading_screen_timer();
    load_race_assets(app);
  } else if (!start && running) {
    prepare_mode_assets(app, 1);
    game::clear_loading_screen_timer();
  }
}

// Called after every finished race load, so the flag makes it a no-op when no wait screen was
// loaded. The clip is hidden and destroyed before the asset set is switched.
void release_link_wait_textures(game::Runtime& app) {
  if (link_wait_textures_loaded == 0) return;
  link_wait_textures_loaded = 0;
  if (link_join_clip) link_join_clip->hide();
  destroy_movie_clip(link_join_clip);
  prepare_mode_assets(app, 6);
}

} // namespace tvl::neov
