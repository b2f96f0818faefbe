// Track distances of the newer game: progress.rom, every car's distance and the wrong-way check.
#include "neov/track_progress.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "assets/asset_loader.hpp"
#include "core/asset_store.hpp"
#include "game/camera_base.hpp"
#include "game/car_dynamics.hpp"
#include "render/view_state.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "neov/car_placement.hpp"
#include "neov/car_ticks.hpp"
#include "neov/game_modes.hpp"
#include "neov/ghost_record.hpp"
#include "neov/race_seams.hpp"
#include "neov/read_ahead_files.hpp"
#include "neov/reference_paths.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace tvl::neov {

ProgressFile progress_file;
TrackDistanceFunction track_distance_function = nullptr;
std::array<CarProgress, game::race_car_count> car_progress{};
std::array<CarLocation, game::race_car_count> car_locations{};
CarLocation probe_location{};
TrackLocator current_track_locator = nullptr;
std::array<float, 8> lap_lengths{12600.0f, 18000.0f, 17000.0f, 15900.0f, 19700.0f, 0.0f, 0.0f, 0.0f};
std::int32_t progress_track = 0;
float start_line_distance_value = 0.0f;
std::uint8_t player_off_track = 0;
float wrong_way_anchor = 0.0f;
std::uint8_t wrong_way = 0;
const game::BootValues track_progress_boot_values{
    boot_resets(),           progress_file,         car_progress, car_locations,  probe_location,
    track_distance_function, current_track_locator, lap_lengths,  progress_track, start_line_distance_value,
    player_off_track,        wrong_way_anchor,      wrong_way};

namespace {

constexpr std::array<float, 8> built_in_lap_lengths{12600.0f, 18000.0f, 17000.0f, 15900.0f,
                                                    19700.0f, 0.0f,     0.0f,     0.0f};

// Reads little-endian values from the file's bytes; running past the end throws.
class ByteReader {
public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  template <typename T>
  T read() {
    T value{};
    take(&value, sizeof value);
    return value;
  }
  void take(void* out, std::size_t n) {
    if (bytes_.size() - at_ < n) throw std::runtime_error("progress.rom ends early");
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
  }
  void skip(std::size_t n) {
    if (bytes_.size() - at_ < n) throw std::runtime_error("progress.rom ends early");
    at_ += n;
  }
  std::size_t left() const { return bytes_.size() - at_; }

private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

[[noreturn]] void refuse() { throw std::runtime_error("Invalid progress file"); }

// A count that the limit allows and the bytes left can hold.
std::uint32_t read_count(ByteReader& in, std::uint32_t limit, std::size_t record_size) {
  const auto n = in.read<std::uint32_t>();
  if (n > limit) refuse();
  if (in.left() < std::size_t{n} * record_size) throw std::runtime_error("progress.rom ends early");
  return n;
}

bool within_limit(float v) { return std::isfinite(v) && std::fabs(v) <= progress_value_limit; }

TrackRegion read_zone(ByteReader& in, std::size_t plane_count) {
  TrackRegion z;
  z.x_min = in.read<float>();
  z.z_min = in.read<float>();
  z.x_max = in.read<float>();
  z.z_max = in.read<float>();
  for (auto& p : z.plane) p = in.read<std::int16_t>();
  for (auto& s : z.excluded_side) s = in.read<std::uint8_t>();
  for (auto& p : z.p) p = in.read<float>();
  z.offset = in.read<float>();
  in.skip(4);
  z.scale = in.read<float>();
  in.skip(4);
  z.kind = in.read<std::uint8_t>();
  z.plane_count = in.read<std::uint8_t>();
  in.skip(2);
  if (z.plane_count > 4) refuse();
  // The box may be as wide as it likes (a NaN box holds nothing); what makes the distance must be
  // a number of the track's size.
  if (!within_limit(z.offset) || !within_limit(z.scale)) refuse();
  for (const float v : z.p)
    if (!within_limit(v)) refuse();
  for (std::size_t i = 0; i < z.plane_count; ++i) {
    if (z.plane[i] < 0 || static_cast<std::size_t>(z.plane[i]) >= plane_count) refuse();
  }
  return z;
}

float zone_raw_distance(const TrackRegion& z, float x, float y) {
  if (z.kind == 1) {
    // The line's normal carries the region's scale along with it: the distance is multiplied by
    // its length, not divided.
    const double nx = z.p[0], nz = z.p[1];
    return static_cast<float>(std::fabs(nx * x + nz * y + z.p[2]) * std::hypot(nx, nz));
  }
  const float ax = x - z.p[0], ay = y - z.p[1];
  const float bx = z.p[3] - z.p[0], by = z.p[4] - z.p[1];
  const float la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  if (la == 0.0f || lb == 0.0f) return 0.0f;
  const float c = std::clamp((ax * bx + ay * by) / (la * lb), -1.0f, 1.0f);
  return std::acos(c);
}

bool zone_accepts(const TrackRegion& z, float x, float y) {
  for (std::size_t i = 0; i < z.plane_count; ++i) {
    const TrackPlane& p = progress_file.planes[static_cast<std::size_t>(z.plane[i])];
    const std::uint8_t inner = x * p.nx + y * p.nz + p.d <= 0.0f ? 1 : 0;
    if (inner == z.excluded_side[i]) return false;
  }
  return true;
}

void shift_history(CarProgress& p) {
  p.previous_distance[1] = p.previous_distance[0];
  p.previous_ms[1] = p.previous_ms[0];
  p.previous_distance[0] = p.distance;
  p.previous_ms[0] = p.changed_ms;
}

bool in_counting_mode() { return game::game_mode == mode_attract || game::game_mode == mode_race; }

} // namespace

ProgressFile parse_progress_file(std::span<const std::uint8_t> bytes) {
  ByteReader in(bytes);
  ProgressFile file;
  if (in.read<std::int32_t>() != 2) return file;
  const std::uint32_t p = read_count(in, progress_plane_limit, 20);
  file.planes.resize(p);
  for (auto& plane : file.planes) {
    in.skip(8);
    plane.nx = in.read<float>();
    plane.nz = in.read<float>();
    plane.d = in.read<float>();
    if (!within_limit(plane.nx) || !within_limit(plane.nz) || !within_limit(plane.d)) refuse();
  }
  file.record_count = read_count(in, progress_record_limit, 12);
  in.skip(std::size_t{file.record_count} * 12);
  const std::uint32_t z = read_count(in, progress_zone_limit, 68);
  file.zones.reserve(z);
  for (std::uint32_t i = 0; i < z; ++i) file.zones.push_back(read_zone(in, file.planes.size()));
  file.lap_length = in.read<float>();
  // 0 keeps the track's own length.
  if (file.lap_length != 0.0f &&
      !(file.lap_length >= progress_shortest_lap && file.lap_length <= progress_value_limit))
    refuse();
  return file;
}

ProgressFile read_progress_file(std::istream& in) {
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return parse_progress_file(bytes);
}

std::string progress_file_name(std::int32_t track) {
  return "TRACKS/TRACK" + std::to_string(track + 1) + "/progress.rom";
}

void load_progress_file(const AssetStore& store, std::int32_t track) {
  progress_file = {};
  const std::string name = progress_file_name(track);
  const LoadedAssetFile* ahead = read_ahead_file(name);
  if (ahead != nullptr && !ahead->found) return;
  std::ifstream in;
  if (ahead == nullptr) {
    if (!store.asset_exists(name, game::newer_game_id)) return;
    store.open_asset(in, name, std::ios::binary, game::newer_game_id);
    if (!in) return;
  }
  try {
    // The tables at their limits end well inside what is read ahead; the rest is never read.
    progress_file =
        ahead != nullptr
            ? parse_progress_file(
                  std::span(reinterpret_cast<const std::uint8_t*>(ahead->bytes.data()), ahead->bytes.size()))
            : read_progress_file(in);
  } catch (const std::runtime_error& e) {
    if (std::string_view(e.what()) != "Invalid progress file") throw;
    spdlog::error("Progress: {} refused, the track runs without it: {}", name, e.what());
    progress_file = {};
  }
}

float zone_track_distance(game::Vec3 position) {
  const float x = position.x, y = position.z;
  for (const TrackRegion& z : progress_file.zones) {
    if (x < z.x_min || x > z.x_max || y < z.z_min || y > z.z_max) continue;
    if (!zone_accepts(z, x, y)) continue;
    return zone_raw_distance(z, x, y) * z.scale + z.offset;
  }
  return off_track_distance;
}

void set_up_track_progress(const AssetStore& store, std::int32_t track) {
  load_progress_file(store, track);
  set_up_track_progress(track, progress_file);
}

void set_up_track_progress(std::int32_t track, const ProgressFile& file, TrackDistanceFunction function) {
  if (&file != &progress_file) progress_file = file;
  progress_track = track;
  select_track_locator(track);
  probe_location.largest = -FLT_MAX;
  probe_location.smallest = FLT_MAX;
  probe_location.current = 0.0f;
  probe_location.hold_until_ms = 0;
  // Every track measures through its locator unless a caller brings a function of its own.
  track_distance_function = function;
  lap_lengths = built_in_lap_lengths;
  if (progress_file.lap_length != 0.0f && track >= 0 && track < 8) {
    lap_lengths[static_cast<std::size_t>(track)] = progress_file.lap_length;
  }
  start_line_distance_value = wrap_track_distance(0.0f, track_distance_at(start_line_position()));
  const std::int32_t now = game::now_ms();
  for (std::size_t c = 0; c < game::race_car_count; ++c) {
    CarLocation& loc = car_locations[c];
    loc.largest = -FLT_MAX;
    loc.smallest = FLT_MAX;
    loc.current = 0.0f;
    loc.hold_until_ms = 0;
    CarProgress& p = car_progress[c];
    p.resync = 1;
    p.laps = 0;
    p.last_frame = ~std::uint64_t{0};
    shift_history(p);
    p.distance = start_line_distance_value;
    p.changed_ms = now;
    game::car_sim_records[c].off_path = 0;
  }
  if (player_off_track == 0xFF) player_off_track = 0;
}

void CarLocation::clear() {
  area_name.clear();
  second_name.clear();
  name_colour = 0xFFFFFFFFu;
  second_colour = 0xFFFFFFFFu;
  height = 0.0f;
}

float located_distance(CarLocation& location, game::Vec3 position) {
  // The track's own locator: the first seven tracks' measure round their fixed points, the later
  // ones (and the regions of tracks 5 and 6) through the progress file's regions.
  return current_track_locator != nullptr ? current_track_locator(location, position) : off_track_distance;
}

float located_track_distance(game::Vec3 position) { return located_distance(probe_location, position); }

float lap_length() {
  return progress_track >= 0 && progress_track < 8 ? lap_lengths[static_cast<std::size_t>(progress_track)]
                                                   : 0.0f;
}

float track_distance_at(game::Vec3 position) { return track_distance_with(position, true); }

float track_distance_with(game::Vec3 position, bool use_reference_path) {
  // The reference paths know the driven line more finely than the track's own function, where a
  // record's box holds the position.
  if (use_reference_path) {
    const float d = reference_path_distance(position);
    if (d != off_track_distance) return d;
  }
  return track_distance_function ? track_distance_function(position) : off_track_distance;
}

float wrap_track_distance(float a, float b) {
  if (track_distance_function == nullptr) return 0.0f;
  const float l = lap_length();
  float d = b - a;
  if (l <= 0.0f) return d;
  // Many laps apart is taken off in one step: a loop of lap steps would never end where a far
  // distance minus a lap is the same float.
  if (!(std::fabs(d) <= 2.0f * l)) return std::remainder(d, l);
  while (d > 0.5f * l) d -= l;
  while (d < -0.5f * l) d += l;
  return d;
}

float track_distance_delta(game::Vec3 p, game::Vec3 q, bool use_reference_path) {
  const float a = track_distance_with(p, use_reference_path);
  const float b = track_distance_with(q, use_reference_path);
  if (a == off_track_distance || b == off_track_distance) return off_track_distance;
  return wrap_track_distance(a, b);
}

float track_distance_between(game::Vec3 p, game::Vec3 q) { return track_distance_delta(p, q, true); }

float update_car_track_distance(std::size_t c) {
  if (c >= game::race_car_count || !in_counting_mode()) return 0.0f;
  const float l = lap_length();
  game::CarRaceRecord& race = game::car_race_records[c];
  if (l == 0.0f) return race.track_distance;
  CarProgress& p = car_progress[c];
  const game::CarSimRecord& car = game::car_sim_records[c];
  const bool lenient = game::demo_race != 0 || p.resync != 0 || race.finished == 0xFF;
  const bool local = c == 0 || car.driven_here == 1;
  const std::uint64_t frame = game::frame_counter.load();
  if (frame == p.last_frame) return p.distance;
  // The car's own record learns where it is, whoever measures the distance.
  if (current_track_locator != nullptr) current_track_locator(car_locations[c], race.position);
  const float d = track_distance_at(race.position);
  if (d == off_track_distance) {
    if (c == 0 && game::game_mode == mode_race) player_off_track = 1;
    request_off_track_reset(c);
    return p.distance;
  }
  if (local && car.reset_countdown != -1) {
    p.resync = 1;
    return p.distance;
  }
  float cand = static_cast<float>(p.laps) * l + d;
  const float prev = p.distance;
  const float slack =
      static_cast<float>(std::min(game::frame_time_ms.load(), game::arcade_frame_ms)) + 300.0f;
  const float margin = lenient ? 0.5f * l : l - slack;
  if (local && cand - prev > margin) {
    p.laps = static_cast<std::int8_t>(p.laps - 1);
    cand -= l;
  } else if (prev - cand > margin) {
    p.laps = static_cast<std::int8_t>(p.laps + 1);
    cand += l;
  } else if (!lenient && prev != 0.0f && car_locations[c].hold_until_ms == 0 &&
             std::fabs(cand - prev) > slack) {
    // Further than a frame's drive from where the car was (a cut from one stretch of the lap to
    // another): the car is put back. While the locator holds the check off, any reading stands.
    request_off_track_reset(c);
    return prev;
  }
  p.resync = 0;
  p.last_frame = frame;
  shift_history(p);
  save_car_respawn_point(c, &race);
  p.distance = cand;
  p.changed_ms = game::now_ms();
  race.track_distance = cand;
  CarLocation& loc = car_locations[c];
  loc.current = cand;
  loc.largest = std::max(loc.largest, cand);
  loc.smallest = std::min(loc.smallest, cand);
  if (loc.hold_until_ms != 0) {
    if (game::now_ms() < loc.hold_until_ms) {
      loc.largest = loc.current;
    } else {
      loc.hold_until_ms = 0;
    }
  }
  return cand;
}

void update_all_track_distances() {
  for (const std::size_t c : game::active_race_slots()) update_car_track_distance(c);
}

float track_distance_of_slot(std::size_t slot) {
  if (slot < game::race_car_count) return update_car_track_distance(slot);
  // Ghost slots (8 and up) are where their replay has brought them.
  const GhostRecord* ghost = race_ghosts(slot - game::race_car_count);
  return ghost != nullptr ? ghost->track_distance : off_track_distance;
}

void set_car_track_distance(std::size_t c, float x) {
  const float l = lap_length();
  if (c >= game::race_car_count || track_distance_function == nullptr || l == 0.0f) return;
  CarProgress& p = car_progress[c];
  p.laps = static_cast<std::int8_t>(std::floor(x / l));
  shift_history(p);
  p.distance = x;
  p.last_frame = game::frame_counter.load();
  p.changed_ms = game::now_ms();
  game::car_race_records[c].track_distance = x;
}

float start_line_distance() { return start_line_distance_value; }

bool is_view_facing_forward() {
  const game::Vec3 here = game::camera_base_position;
  // One unit along the camera's forward axis (row 2 of the camera matrix).
  const auto& m = game::camera_matrix.matrix;
  const game::Vec3 ahead = here + game::Vec3{m[8], m[9], m[10]};
  const float a = track_distance_at(here);
  const float b = track_distance_at(ahead);
  if (a == off_track_distance || b == off_track_distance) return true;
  const float f = b - a;
  // A step of more than 1000 backward crossed the start line going forward.
  return (f >= 0.0f && f <= 1000.0f) || f < -1000.0f;
}

void update_wrong_way() {
  const float own = car_progress[0].distance;
  const bool check = !is_view_facing_forward() && car_locations[game::viewed_car].suppress_wrong_way == 0 &&
                     car_is_racing(0);
  if (check) {
    if (wrong_way_anchor - own > 200.0f) wrong_way = 1;
    return;
  }
  wrong_way = 0;
  wrong_way_anchor = own;
}

void save_car_respawn_point(std::size_t c, const game::CarRaceRecord* record) {
  if (c >= game::race_car_count) return;
  game::CarSimRecord& car = game::car_sim_records[c];
  // A car waiting for its reset keeps the last point it passed cleanly.
  if (car.off_path != 0) return;
  const game::CarRaceRecord& r = record != nullptr ? *record : game::car_race_records[c];
  car.respawn_state.recorded_point = r.position;
  car.respawn_time = game::now_ms();
}

void request_off_track_reset(std::size_t c) {
  if (!car_is_local(c) || game::game_mode != mode_race) return;
  if (game::car_sim_records[c].reset_countdown != -1) return;
  // The physics cheat lets the player drive where the track knows no distance.
  if (c == 0 && game::physics_effect) return;
  // The stuck-car check serves the request.
  game::car_sim_records[c].off_path = 1;
}

} // namespace tvl::neov
