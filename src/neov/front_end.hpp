// Where the front end begins: its initialisation with textures, fonts and movie clips each time a
// player starts from the attract mode, and the check whether a linked cabinet can be joined from
// the attract mode. Main thread only.
#pragma once

#include "assets/asset_handle.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl::game {
class Runtime;
}

namespace tvl {
class QuadBatcher;
class TextureManager;
} // namespace tvl

namespace tvl::neov {

inline constexpr std::size_t front_end_texture_count = 189;
extern const std::array<std::string_view, front_end_texture_count> front_end_texture_names;
extern const std::array<std::string_view, 4> join_texture_names;
extern std::array<AssetHandle, front_end_texture_count> front_end_textures;
extern std::array<AssetHandle, 4> join_textures;

// The front end's state back at its start: signed out, sign-in choice, automatic transmission,
// normal force feedback, wheel car 4 on its second paint; textures looked up again and the
// batcher's fonts rebuilt (either may be null in tests).
void init_front_end(QuadBatcher* batcher, TextureManager* textures);
// The front end's movie clips go, before the texture manager they stream through does.
void leave_front_end();
void load_front_end_textures();
void load_join_textures();
bool linked_cabinet_joinable();
// This cabinet's link-slot statistics of the track (best race time and split, mileage, wins)
// back at 0 for a new selection.
void clear_link_track_statistics();
std::uint8_t link_slot_state_byte(std::size_t slot);

// The attract steps that show a demo race behind their screen: the version step (the next demo
// track) and the track screens (the screen's own track). Entering starts the race in the distance
// fog with the high-score screens; leaving ends it, and the version step masks its text again.
void run_version_step(game::Runtime& app, bool on);
void run_demo_track_step(game::Runtime& app, bool on, std::int32_t track);
// The rest of a version or track step's entry, in the frame its demo race's groups came in.
void finish_demo_step_entry();
// At the boot: no step of an earlier game waits for its race.
void forget_demo_step_entry();
struct DemoTrackStep {
  std::uint8_t started = 0;
  // Entered again while its race runs: the race goes on.
  std::uint8_t restart = 0;
};
extern DemoTrackStep demo_track_step;

// The race load's loading screen: with start, unless a loading screen already runs, its timer
// starts and the race's asset groups are requested; without start, a running loading screen ends
// with the scene groups kept. Otherwise nothing happens.
void begin_race_load(game::Runtime& app, bool start);
// In the race load: true while the race's asset groups are still on their way. Once they are in,
// their models and pictures take their bank row and the race starts from the select screens' choices
// (false). Without a request and without a loading screen it does nothing and says false, and the
// mode machine starts the race itself.
bool poll_race_asset_load(game::Runtime& app);
// Set while the linked wait's own screen group is loaded; the race load lets it and the link
// wait's clip go.
extern std::uint8_t link_wait_textures_loaded;
void release_link_wait_textures(game::Runtime& app);

} // namespace tvl::neov
