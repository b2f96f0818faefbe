// The newer game's fog: per track a list of fog ramps by track distance that the fog follows as
// the player's car gets on, and the other requested modes (none, a white flash, a plain distance
// fog of a requested level). Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tvl::neov {

struct FogRamp {
  // 0xAABBGGRR.
  std::uint32_t colour = 0;
  float start = 0.0f;
  float end = 0.0f;
  float start_level = 0.0f;
  float end_level = 0.0f;

  bool operator==(const FogRamp&) const = default;
};

struct FogKeyframe {
  float distance = 0.0f;
  FogRamp ramp;
};

// The fog every race starts with, per track 0..7: colour, start, end and end level.
struct InitialTrackFog {
  std::uint32_t colour = 0;
  float start = 0.0f;
  float end = 0.0f;
  float end_level = 0.0f;
};
extern const std::array<InitialTrackFog, 8> initial_track_fog;
std::span<const FogKeyframe> track_fog_keyframes(std::int32_t track);

// The track distance the track fog follows; it never goes back during a race.
extern float track_fog_position;

// Once per frame: the requested fog mode turned into fog ramps.
void update_fog();
// At race reset: the track's first fog.
void apply_initial_track_fog();
void apply_track_fog();
// The track's ramp at a track distance, interpolated between its keyframes.
FogRamp track_fog_ramp_at(std::int32_t track, float distance);
void track_fog_at(float distance);
void set_track_fog_cached(bool mode_changed, const FogRamp& ramp);
void apply_distance_fog();

} // namespace tvl::neov
