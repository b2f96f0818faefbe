// The race model table and the names of the race's shared objects, in the order bodies, effects
// and track objects address them.
#include "cgm/race_models.hpp"

#include "cgm/game_boot.hpp"
#include "game/boot_reset.hpp"
#include "assets/object_loader_registry.hpp"

namespace tvl::cgm {

// Gives the race's shared models a fixed numbering and turns those numbers into loaded asset
// handles. A name's place in this list is its index: shared_object_index finds it,
// resolve_shared_objects stores the handle found for the name at shared_object_base plus that
// index, and shared_object_handle reads it back. Inserting or moving a name therefore also shifts
// the fixed places given in the header, such as 8 for CARBLAST1. The handle table starts out as
// no_asset, so the resolve has to come before the first useful read.
const std::array<std::string_view, shared_object_count> shared_object_names{
    "HULKL1",       "FINISH2O1",    "CHECKPOINTL1", "AAANULLOBJ",   "POST2REDO1",   "POST2GREENO1",
    "POST2BLUEO1",  "MGUVARROWS",   "CARBLAST1",    "CARBLAST2",    "CARBLAST3",    "CARBLAST4",
    "CARBLAST5",    "CARBLAST6",    "CARBLAST7",    "CARBLAST8",    "CARBLAST9",    "CARBLAST10",
    "CARBLAST11",   "CARBLAST12",   "CARBLAST13",   "CARBLAST14",   "CARBLAST15",   "SPARKO3",
    "SMOKE1",       "SMOKE2",       "SMOKE3",       "SMOKE4",       "SMOKE5",       "SMOKE6",
    "SMOKE7",       "SMOKE8",       "SMOKE9",       "SMOKE10",      "SMOKE11",      "SMOKE12",
    "SMOKE13",      "SMOKE14",      "SMOKE15",      "SMOKE16",      "SMOKE_FAST1",  "SMOKE_FAST2",
    "SMOKE_FAST3",  "SMOKE_FAST4",  "SMOKE_FAST5",  "SMOKE_FAST6",  "SMOKE_FAST7",  "SMOKE_FAST8",
    "SMOKE_FAST9",  "SMOKE_FAST10", "SMOKE_FAST11", "SMOKE_FAST12", "SMOKE_FAST13", "SMOKE_FAST14",
    "SMOKE_FAST15", "SMOKE_FAST16", "SMOKE_DARK1",  "SMOKE_DARK2",  "SMOKE_DARK3",  "SMOKE_DARK4",
    "SMOKE_DARK5",  "SMOKE_DARK6",  "SMOKE_DARK7",  "SMOKE_DARK8",  "SMOKE_DARK9",  "SMOKE_DARK10",
    "SMOKE_DARK11", "SMOKE_DARK12", "SMOKE_DARK13", "SMOKE_DARK14", "SMOKE_DARK15", "SMOKE_DARK16",
    "DUST1",        "DUST2",        "DUST3",        "DUST4",        "DUST5",        "DUST6",
    "DUST7",        "DUST8",        "DUST9",        "DUST10",       "DUST11",       "DUST12",
    "DUST13",       "DUST14",       "DUST15",       "DUST16",       "SPLASH1",      "SPLASH2",
    "SPLASH3",      "SPLASH4",      "SPLASH5",      "SPLASH6",      "SPLASH7",      "SPLASH8",
    "SPLASH9",      "SPLASH10",     "SPLASH11",     "SPLASH12",     "SPLASH13",     "SPLASH14",
    "SPLASH15",     "SPLASH16",     "CONE1L1",      "CONE2L1",      "METERL1",      "METERL2",
    "METERL3",      "METERL4",      "METERL5",      "TMUNCHL1",     "TMUNCHL2",     "TMUNCHL3",
    "TMUNCHL4",     "TMUNCHL5",     "TMUNCHL6",     "TREEHIT1L1",   "TREEHIT1L2",   "TREEHIT1L3",
    "TREEHIT2L1",   "TREEHIT2L2",   "TREEHIT2L3",   "TREEHIT3L1",   "TREEHIT3L2",   "TREEHIT3L3",
    "TREEHIT4L1",   "TREEHIT4L2",   "TREEHIT4L3",   "WINDOWAL1",    "WINDOWAL2",    "WINDOWAL3",
    "WINDOWAL4",    "WINDOWAL5",    "WINDOWAL6",    "WINDOWAL7",    "WINDOWBL1",    "WINDOWBL2",
    "WINDOWBL3",    "WINDOWBL4",    "WINDOWBL5",    "WINDOWBL6",    "WINDOWBL7",    "PMUNCH_01L1",
    "PMUNCH_01L2",  "PMUNCH_02L1",  "PMUNCH_02L2",  "PMUNCH_03L1",  "PMUNCH_03L2",  "FENCEL1",
    "FENCEL2",      "FENCEL3",      "FENCEL4",      "FENCEL5",      "FENCEL6",      "FENCEL7",
    "FENCEL8",      "FENCEL9",      "FENCEL10",     "FENCEL11",     "FENCEL12",     "CROWD0L1",
    "CROWD0L2",     "CROWD0L3",     "CROWD0L4",     "CROWD1L1",     "CROWD1L2",     "CROWD1L3",
    "CROWD1L4",     "CROWD2L1",     "CROWD2L2",     "CROWD2L3",     "CROWD2L4",     "FLAG1AL9",
    "FLAG1AL8",     "FLAG1AL7",     "FLAG1AL6",     "FLAG1AL5",     "FLAG1AL4",     "FLAG1AL3",
    "FLAG1AL2",     "FLAG1AL1",     "FLAG1AL0",     "FLAG2L2",      "FLAG2L1",      "FLAG2L0",
    "FLAG2L9",      "FLAG2L8",      "FLAG2L7",      "FLAG2L6",      "FLAG2L5",      "FLAG2L4",
    "FLAG2L3",      "FLAG3L6",      "FLAG3L5",      "FLAG3L4",      "FLAG3L3",      "FLAG3L2",
    "FLAG3L1",      "FLAG3L0",      "FLAG3L9",      "FLAG3L8",      "FLAG3L7"};

// Filled explicitly, so that a slot not resolved yet reads as no_asset and does not depend on what
// a zeroed handle means.
std::array<AssetHandle, car_model_handle_count> car_model_handles = [] {
  std::array<AssetHandle, car_model_handle_count> handles{};
  handles.fill(no_asset);
  return handles;
}();
// Defined after the table because objects in one source file are initialised in the order of their
// definition: the table already holds no_asset when it is handed over here.
const game::BootValues race_models_boot_values{boot_resets(), car_model_handles};

// Linear, case-sensitive search that returns the first match: "CARBLAST1" gives 8, "carblast1"
// gives -1. The -1 can go straight into shared_object_handle, which answers it with no_asset.
std::int16_t shared_object_index(std::string_view name) {
  for (std::size_t i = 0; i < shared_object_names.size(); ++i)
    if (shared_object_names[i] == name) return static_cast<std::int16_t>(i);
  return -1;
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
// Index 8 reads slot 348 + 8 = 356; index 203 is already outside.
AssetHandle shared_object_handle(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= shared_object_count) return no_asset;
  return car_model_handles[shared_object_base + static_cast<std::size_t>(index)];
}

// Passes slots 348 to 550 for filling and leaves the car part models in slots 0 to 347 alone.
void resolve_shared_objects() {
  for (std::size_t i = 0; i < shared_object_count; ++i)
    find_object_handle(car_model_handles[shared_object_base + i], shared_object_names[i]);
}

} // namespace tvl::cgm
