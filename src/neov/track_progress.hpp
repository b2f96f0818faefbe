// Where a world position lies along the current track and how far each car has come: the track's
// progress.rom (zones and planes of the distance function, the lap length), every car's distance
// with its lap wrap and its jump checks, and which way the viewer faces along the track.
#pragma once

#include "game/car_records.hpp"
#include "game/game_entry.hpp"
#include "game/vec3.hpp"

#include <array>
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

namespace tvl {
class AssetStore;
}

namespace tvl::neov {

// The distance a track position cannot have.
using game::off_track_distance;

// The limits of progress.rom's tables.
inline constexpr std::uint32_t progress_plane_limit = 1024;
inline constexpr std::uint32_t progress_record_limit = 1024;
inline constexpr std::uint32_t progress_zone_limit = 256;
// The longest lap, the largest zone offset and scale, and the farthest plane or line a file may
// give: far beyond every track's (laps of 12600 to 19700 units), and small enough that a distance
// stays a number the race's arithmetic can carry. A lap below the shortest is no track's either.
inline constexpr float progress_shortest_lap = 100.0f;
inline constexpr float progress_value_limit = 1e6f;

struct TrackPlane {
  float nx = 0.0f;
  float nz = 0.0f;
  float d = 0.0f;
};

struct TrackRegion {
  float x_min = 0.0f;
  float z_min = 0.0f;
  float x_max = 0.0f;
  float z_max = 0.0f;
  std::array<std::int16_t, 4> plane{};
  std::array<std::uint8_t, 4> excluded_side{};
  // Line: a, b, c; arc: centre x, centre z, -, reference point x, z.
  std::array<float, 5> p{};
  float offset = 0.0f;
  float scale = 0.0f;
  // 1 line, any other value arc.
  std::uint8_t kind = 0;
  std::uint8_t plane_count = 0;
};

// What progress.rom holds; empty when the track has none (or it was refused).
struct ProgressFile {
  std::vector<TrackPlane> planes;
  // Kept as read; nothing uses them.
  std::uint32_t record_count = 0;
  std::vector<TrackRegion> zones;
  float lap_length = 0.0f;
};

// Main thread: loaded at race set-up.
extern ProgressFile progress_file;

// The loaded track's distance function; off_track_distance for a position it does not know.
using TrackDistanceFunction = float (*)(game::Vec3 position);
// Main thread only: installed by the race set-up of a track, null while no track is loaded.
extern TrackDistanceFunction track_distance_function;
// The distance function every track uses until a track brings its own: the first zone of
// progress.rom that contains and accepts the point (world x and y; the zones' x and z).
float zone_track_distance(game::Vec3 position);

// Per-car progress; main thread (a remote car's distance also from its snapshot in the tick).
struct CarProgress {
  float distance = 0.0f;
  std::int32_t changed_ms = 0;
  std::uint64_t last_frame = ~std::uint64_t{0};
  std::int8_t laps = 0;
  std::uint8_t resync = 1;
  std::array<float, 2> previous_distance{};
  std::array<std::int32_t, 2> previous_ms{};
};
extern std::array<CarProgress, game::race_car_count> car_progress;

// Where a car is: the street or district it drives through with the height of its jump, set by
// the track's locator each frame, and the largest and smallest distance it reached, its current
// one, and a hold time (ms) while the largest follows the current one.
struct CarLocation {
  std::string area_name;
  // A second line; the locators only ever empty it.
  std::string second_name;
  std::uint32_t name_colour = 0xFFFFFFFFu;
  // The height line's colour.
  std::uint32_t second_colour = 0xFFFFFFFFu;
  std::int32_t area_id = 0;
  // The highest point above the take-off reached on the current jump or half pipe.
  float height = 0.0f;
  float largest = 0.0f;
  float smallest = 0.0f;
  float current = 0.0f;
  std::int32_t hold_until_ms = 0;
  // 0 no height shown, 1 a jump, 2 the half pipe.
  std::uint8_t height_mode = 0;
  // Set where the wrong-way check must not run.
  std::uint8_t suppress_wrong_way = 0;

  // Names emptied, colours white, height 0; the rest kept.
  void clear();
};
extern std::array<CarLocation, game::race_car_count> car_locations;
// The record of position queries that belong to no car.
extern CarLocation probe_location;

// A track's locator: the distance of a world position (scene axes, y up), filling the record with
// where it is; off_track_distance outside the track.
using TrackLocator = float (*)(CarLocation& location, game::Vec3 position);
// Main thread: chosen by the track set-up.
extern TrackLocator current_track_locator;
void select_track_locator(std::int32_t track);
// A track whose progress data holds zones measures by them; one without by its locator. The
// locator fills the record either way.
float located_distance(CarLocation& location, game::Vec3 position);
float located_track_distance(game::Vec3 position);

// The lap length per track; progress.rom's non-zero lap length replaces the current track's.
extern std::array<float, 8> lap_lengths;
extern std::int32_t progress_track;
extern float start_line_distance_value;
// 1 once the player's car left every zone in a race; 0xFF means none known.
extern std::uint8_t player_off_track;
extern float wrong_way_anchor;
extern std::uint8_t wrong_way;

// Reads progress.rom's bytes. A version other than 2 gives an empty file. Counts above the limits,
// a plane count above 4 or a plane index outside the planes refuse the file (std::runtime_error
// "Invalid progress file"); a file that ends before its tables do throws std::runtime_error
// "progress.rom ends early". Nothing past the bytes is read.
ProgressFile parse_progress_file(std::span<const std::uint8_t> bytes);
ProgressFile read_progress_file(std::istream& in);
// The most of progress.rom its reader reads: every table at its limit.
inline constexpr std::uint64_t progress_file_limit = 8 + std::uint64_t{progress_plane_limit} * 20 + 4 +
                                                     std::uint64_t{progress_record_limit} * 12 + 4 +
                                                     std::uint64_t{progress_zone_limit} * 68 + 4;
std::string progress_file_name(std::int32_t track);
// Loads the track's progress.rom (read ahead, or from the store) into progress_file; a missing file leaves it
// empty; a refused one is logged and left empty; a short one throws on to the race set-up.
void load_progress_file(const AssetStore& store, std::int32_t track);

void set_up_track_progress(const AssetStore& store, std::int32_t track);
// The start poses decide where the start line is; the grid placement reads the same. The track
// measures its distances with `function`.
void set_up_track_progress(std::int32_t track, const ProgressFile& file,
                           TrackDistanceFunction function = located_track_distance);

float lap_length();
// Distance along the current track; off_track_distance when no track knows the position.
float track_distance_at(game::Vec3 position);
float track_distance_with(game::Vec3 position, bool use_reference_path);
float wrap_track_distance(float a, float b);
float track_distance_delta(game::Vec3 p, game::Vec3 q, bool use_reference_path);
float track_distance_between(game::Vec3 p, game::Vec3 q);
float update_car_track_distance(std::size_t car);
void update_all_track_distances();
float track_distance_of_slot(std::size_t slot);
void set_car_track_distance(std::size_t car, float distance);
float start_line_distance();

// True unless a step along the viewer's forward vector moves backward along the track by 0 to
// 1000 units; positions the track does not know count as forward.
bool is_view_facing_forward();
// The per-frame wrong-way check (check_wrong_way, as the race HUD's side knows it): the sign is
// due once car 0, racing and facing back where its area allows the warning, fell 200 units behind
// the distance it had while it last faced forward.
void update_wrong_way();
void save_car_respawn_point(std::size_t car, const game::CarRaceRecord* record);
void request_off_track_reset(std::size_t car);

} // namespace tvl::neov
