// The tracks of the generated data set: a closed road loop per track with its sections, road grid,
// computer-car paths, world objects and (newer game) dynamic objects and progress zones.
//
// Road and path coordinates are the road's own axes (x and y across the ground, z down; world
// units, 40 road units to one). The scene (worlds.rom, models, progress.rom) uses
// (x, y, z) = (road y, -road z, road x): y up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/car_records.hpp"
#include "game/drone_paths.hpp"
#include "game/road_data.hpp"
#include "game/vec3.hpp"

namespace tvl::test::game_data {

// A circle of the given radius about `origin`, made of straight segments, run in road x-y with
// increasing angle (turn 1) or decreasing angle (turn -1). The older game's races run their fixed
// checkpoint routes round the world's origin with decreasing angle, so its tracks turn that way;
// an older-game route that no circle about the origin can carry runs on a road through its
// checkpoints instead (`route`). The newer game's progress zones count increasing angle, and its
// minimap shows each track's world area through a calibration of its own: a newer-game ring
// stands in the middle of that area, wide enough to fill about half the map picture.
struct TrackShape {
  float radius = 400.0f;
  // The ring's centre, road axes; (0, 0) on the older game's tracks.
  game::Vec3 origin{};
  float half_width = 20.0f;
  int segments = 32;
  float turn = 1.0f;
  // The computer-car paths start this many segments before centre point 0 (the start line), so
  // that a grid behind the line lies on the paths' first nodes.
  int path_lead = 0;
  // Path nodes per segment. A demo race stands its cars on consecutive nodes, so the nodes keep
  // about 20 ft apart, room for a car and a gap before the next: four on a ring's 80 ft segments.
  int path_steps = 4;
  // A road through the route's checkpoints: the closed centre line, one point per segment, road
  // axes, starting at the first checkpoint and running the way the route runs. Empty for a ring;
  // radius is then the farthest point's distance from the origin.
  std::vector<game::Vec3> route;
  // The centre point nearest the older game's lap checkpoint, where a lap and the race end.
  int finish_segment = 0;
  // A road laid for its track's own distance function: the distance the function reads at each
  // centre point, and the lap the function counts. Empty and 0 where the road's length is its lap.
  std::vector<float> route_distance;
  float measured_lap = 0.0f;

  // The lap the track's distances count.
  float lap_length() const;
  // How long the centre line is, start to start.
  float road_length() const;
  // The centre-line point at angle index i (wraps), road axes, world units.
  game::Vec3 centre(int i) const;
  // The unit vector across the road at centre point i: outward on a ring, to the left of the way
  // a route runs, as its driver sees it.
  game::Vec3 across(int i) const;
  // Whether the road from centre point i to the next stands above the ground anywhere (a bridge or
  // its ramps).
  bool raised(int i) const;
  // The unit vector from the ring's centre towards a point (road axes).
  game::Vec3 outward(game::Vec3 p) const;
  // The pace of the computer cars' paths at centre point i, ft/s: a route's bends and the
  // braking before them slow them.
  float path_speed(int i) const;
  // The pace at centre point i of a car that runs at `top` where nothing slows it, takes each bend
  // as fast as `grip` (ft/s^2 across the road) holds it and brakes at `braking` (ft/s^2) for the
  // bends `look` ft ahead.
  float bend_pace(int i, float top, float grip, float braking, float look) const;
};

// game 1 older, 2 newer; track 0-based; each track of a game has its own size.
TrackShape track_shape(int game, int track);

// The newer game's first track is laid for its own distance function: a figure of eight whose road
// coming back north crosses the lower straight on a bridge. Scene heights (y) of its ground and of
// the bridge's deck: the function takes a point above 625 for the bridge, and reads the ground of
// its infield below 530 as the lower straight.
inline constexpr float first_track_ground = 600.0f;
inline constexpr float first_track_deck = 650.0f;

// Road surface words: the road (kind 2, tarmac: sound and effect code 0) and the grass around and
// inside it (kind 1, code 1).
inline constexpr std::uint16_t road_surface = 0x0002;
inline constexpr std::uint16_t grass_surface = 0x0011;
// The grass lies this far below the road (world units).
inline constexpr float grass_drop = 0.25f;

// The road block: the grass plane, one flat polygon per segment, a section per centre point
// and a quad tree whose leaves list every polygon that may cover them. mirrored: y negated, as
// the older game's mirror tracks are.
RoadBlock loop_road_block(const TrackShape& shape, bool mirrored, const char* name);
// Paths 0..3 present: 0 on the centre line, the others offset across the road.
game::DronePathTable loop_drone_paths(const TrackShape& shape);

// Road axes to scene axes, as the game turns them.
using game::to_scene;

// The older game's track objects: one world object per type 0..24, named "TOBJ" and the two-digit
// type, whose model carries one handler record (group a, parameter b, type c, handler = type).
inline constexpr int track_object_type_count = 25;
// Its object is a banner across the road on two posts at the finish, plain until the last lap
// shows FINISH.
inline constexpr int finish_banner_type = 21;
struct TrackObjectSpec {
  std::uint16_t group = 0;
  std::int16_t parameter = 0;
};
// Group and parameter of each type's object.
TrackObjectSpec track_object_spec(int type);
// The centre-line segment index where the type's object stands.
int track_object_segment(const TrackShape& shape, int type);

// Names of the models the track's world places; all are in the track's objects.rom.
struct TrackWorld {
  std::vector<std::string> model_names;
  std::vector<std::uint8_t> worlds_rom;
};
// game 1 older, 2 newer; track 0-based.
TrackWorld loop_world(const TrackShape& shape, bool mirrored, int game, int track);

// The newer game's translucent track-side objects: panes of tinted glass standing one behind
// another at the road's outer edge, each facing along the road, three just past the start line
// and three half a lap on. Their models mark their parts for ordered drawing, so the game draws
// them far to near along the track; it finds its place in that order by the nearest one behind
// the camera, as a track's scenery all round its lap has one, so the second three stand where the
// start's are ahead of them.
inline constexpr int glass_pane_count = 6;
inline constexpr int glass_panes_per_set = 3;
inline constexpr float glass_pane_width = 12.0f;
inline constexpr float glass_pane_height = 10.0f;
// "GLASS1".."GLASS6", nearest the start line first.
std::string glass_pane_name(int k);
// The pane's foot at the road's edge and the unit vector across the road away from it (road axes).
game::Vec3 glass_pane_foot(const TrackShape& shape, int k);
game::Vec3 glass_pane_across(const TrackShape& shape, int k);

// Solid blocks that close stretches of the newer game's first track to cars, and keep its cars on
// its bridge: each is a model whose box, from the model's bounds, stands as a dynamic object with
// collision. Each reaches as far below its foot as a car's corner could be pushed into it, so that
// the nearest face of a car pushed into a side is always that side, never the foot (which would
// push the car down into the ground and off it).
struct SceneBlock {
  std::string model;
  // The middle of its foot, scene axes, and the unit direction its length runs: level for a block
  // on the ground, up and down the road for a wall beside a ramp.
  game::Vec3 foot{};
  game::Vec3 along{0.0f, 0.0f, 1.0f};
  float half_width = 0.0f, half_length = 0.0f;
  // Above its foot, and below it.
  float height = 0.0f, footing = 20.0f;
};
inline constexpr float scene_block_footing = 20.0f;

// A sign, "ORVEXLOGO", over the stretch of the infield where the track's function holds its jump
// check off: no car crosses unchecked from there to another stretch of the lap. The held stretch
// (scene x 1540 to 2580, z 1410 to 1590) lies inside with room for a car's length to spare.
SceneBlock first_track_logo();

// A hedge over the two infields the function reads by an angle about their middle, where a car
// across the grass would gain ground unchecked: the loop's (a third of the lap) and the west
// bend's, round the logo's west end. It keeps 60 ft from the centre line of the road round it (40
// ft of grass past the road's edge) all the way round, its rounded sides made of narrow blocks
// fanned about each bend's middle, so that no corner of it leaves a pocket of grass deeper than
// that. Beside the loop's west side, which climbs to the bridge, it stands clearly taller than the
// road; round the west bend, on the ground, as tall as the logo.
inline constexpr float loop_hedge_height = 70.0f;
inline constexpr float west_hedge_height = 30.0f;
inline constexpr float hedge_clearance = 60.0f;
std::vector<SceneBlock> first_track_hedge();

// Walls along both edges of the road wherever it stands above the ground (the bridge's deck and
// its ramps), their inner faces on the road's edges, as a raised road's barriers: a car that runs
// wide meets them instead of falling. Each is a block along one road piece, tilted with it; over
// the deck, where the lower straight runs beneath, they reach only a little below the road. A point
// inside a block is pushed out through its nearest face, so each is thick and tall enough that
// whatever of a car reaches into it (a wheel, a body corner a few feet in, tilted) is nearer the
// face it came through, the road's or, beside a ramp, the grass's, than the top or the far side:
// a car pressed against one, or crowded onto it, is pushed back the way it came, never lifted onto
// it or through it.
inline constexpr float wall_height = 10.0f;
inline constexpr float wall_half_width = 6.0f;
// "WALL" beside the ramps, reaching down past the ground; "DECKWALL" beside the deck.
std::vector<SceneBlock> first_track_walls();

// Every solid block of the first track: the logo, the hedge, then the walls.
std::vector<SceneBlock> first_track_blocks();
// The first track's block of that model (the walls share two), or null.
const SceneBlock* first_track_block(std::string_view model);

// dobs.rom of the newer game's track: a sign spinning beside the road (its model, "SPINSIGN", is
// among the newer game's world model names), and on the first track its solid blocks.
std::vector<std::uint8_t> loop_dobs_rom(const TrackShape& shape, int track);

// progress.rom of the newer game: two arc zones (one per half of a ring) and the lap length.
std::vector<std::uint8_t> loop_progress_rom(const TrackShape& shape);

// The newer game's reference path of a track (XPATH/xpathN.rwm): records along the road's centre
// line from the start line, a lap and a quarter, each a box over the road and its verges, stamped
// with the track distance, the time a car driving the line at the paths' pace reaches it and the
// line's velocity there. The box reaches less far above and below the road than a bridge stands
// over the road it crosses, so that neither road's records measure a car on the other.
inline constexpr float reference_spacing = 32.0f;
inline constexpr float reference_margin = 40.0f;
inline constexpr float reference_reach_up = 25.0f;
inline constexpr float reference_speed = 90.0f;
struct ReferenceSample {
  // Scene axes.
  game::Vec3 position{};
  game::Quaternion rotation{};
  float track_distance = 0.0f;
  std::int32_t time_ms = 0;
  // Units per second.
  game::Vec3 velocity{};
  // Along, across and up the record.
  game::Vec3 half_extent{};
};
std::vector<ReferenceSample> loop_reference_samples(const TrackShape& shape);
std::vector<std::uint8_t> loop_reference_path_file(const TrackShape& shape);
// A reference-path file of the given paths, the first the main path, the others its branches.
std::vector<std::uint8_t> reference_path_file(const std::vector<std::vector<ReferenceSample>>& paths);

} // namespace tvl::test::game_data
