// The newer game's particles: dust, splashes, sparks and fireballs drawn as camera-facing quads
// from a fixed pool of 2048, in eighteen lists (one texture each), and the trails that emit them
// along a moving emitter's path. Particles live in scene space and move with constant
// acceleration, grow, spin and fade in and out. Main thread only.
#pragma once

#include "assets/asset_handle.hpp"
#include "game/vec3.hpp"

#include <array>
#include <cstdint>

namespace tvl {
class ScreenQuadSink;
}

namespace tvl::neov {

inline constexpr std::size_t particle_pool_size = 2048;
inline constexpr std::size_t particle_type_count = 6;
inline constexpr std::size_t particle_list_count = 18;
// The fireball type; its particles step through lists 5 to 17 as they fade in.
inline constexpr std::size_t fireball_type = 5;

struct Particle {
  Particle* next = nullptr;
  // The previous node, or null at the head of its list.
  Particle* prev = nullptr;
  game::Vec3 position{};
  game::Vec3 velocity{};
  game::Vec3 acceleration{};
  float drag = 0.0f;
  float fade_in_rate = 0.0f;
  float fade_out_rate = 0.0f;
  float fade = 0.0f;
  float angle = 0.0f;
  float spin = 0.0f;
  float spin_damping = 0.0f;
  float size = 0.0f;
  float growth = 0.0f;
  float growth_acceleration = 0.0f;
  float growth_damping = 0.0f;
  float alpha = 0.0f;
  float start_alpha = 0.0f;
  // 0xAARRGGBB; the alpha byte is rewritten from alpha when drawn.
  std::uint32_t colour = 0;
  // The list the node is on: 0..17, or the free list.
  std::uint8_t list = 0;

  // Advances by dt seconds; true when the particle died in this step.
  bool advance(float dt);
};

struct ParticleType {
  float size = 0.0f;
  float growth = 0.0f;
  float growth_acceleration = 0.0f;
  float growth_damping = 0.0f;
  float alpha = 0.0f;
  game::Vec3 velocity{};
  game::Vec3 acceleration{};
  float fade_in_rate = 0.0f;
  float fade_out_rate = 0.0f;
  float jitter = 0.0f;
  std::uint32_t colour = 0;
};
extern std::array<ParticleType, particle_type_count> particle_types;

struct ParticleTrail {
  game::Vec3 last_point{};
  game::Vec3 velocity{};
  // Types 0 and 2: size x (1 + scale), growth and growth acceleration x scale.
  float size_scale = 0.0f;
  // Type 4: alpha x scale.
  float alpha_scale = 0.0f;
  // Units of 12 degrees per second.
  float spin_rate = 0.0f;
  float spacing = 0.0f;
  // 0 disables the trail; otherwise the squared distance the emitter must move before it emits.
  float threshold = 0.0f;
  // Milliseconds; 0 none: after this long without an emission one particle goes at the emitter.
  std::uint32_t min_interval = 0;
  std::uint32_t last_emit_time = 0;
  // 0..3: random start angle and a steady spin (negated for odd modes); above 3: random spin.
  std::uint8_t spin_mode = 0;
  std::uint8_t started = 0;

  // Emits along the way from the last point to the target; 0 after emitting, else the threshold.
  float emit_towards(std::size_t type, game::Vec3 target);
};

// 1 while particles are drawn and updated: set by the race's reset once the textures are found,
// cleared whenever the screen assets change (the particle system's enabled flag).
extern std::uint8_t particles_ready;
// 1 once the pool has been threaded.
extern std::uint8_t particle_system_ready;
// The textures of the eighteen lists.
extern std::array<AssetHandle, particle_list_count> particle_list_textures;

void init_particle_types();
// Threads the pool (first call) or returns every particle to the free list, looks the list
// textures up and enables the system when "DUST00" was found.
void reset_particle_system();
// Stops drawing and updating particles until the next reset (disable_particles).
void mark_particles_unloaded();
Particle* spawn_particle(std::size_t type);
Particle* spawn_advanced_particle(std::size_t type, float time, game::Vec3 velocity);
Particle* emit_trail_particle(ParticleTrail& trail, std::size_t type, game::Vec3 position, float time);
// Once per displayed frame: draws every particle into the sink, advances it by the frame time
// and moves fireballs on through their stages.
void update_particles(ScreenQuadSink& sink);

// Counts for tests and diagnostics.
std::size_t live_particle_count();
std::size_t particle_list_size(std::size_t list);
const Particle* particle_list_head(std::size_t list);

} // namespace tvl::neov
