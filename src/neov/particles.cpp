// The newer game's particle pool, its types, trails and per-frame drawing.
#include "neov/particles.hpp"

#include "game/boot_reset.hpp"
#include "neov/game_boot.hpp"

#include "assets/object_loader_registry.hpp"
#include "game/game_clock.hpp"
#include "game/lfsr32.hpp"
#include "render/screen_quad.hpp"
#include "render/screen_quad_sink.hpp"
#include "render/view_state.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tvl::neov {

// Particles live in a fixed pool and move between doubly linked lists: a free list and one list
// per texture. Spawning takes the free head, fills it from its type and puts it on the list with
// the type's number; trails spawn through the same path and then adjust the result. Each frame
// update_particles draws and advances the particles, returns dead ones to the free list, and moves
// fireballs on to the next list and so the next texture. Nothing is drawn until
// reset_particle_system has found the first texture.
std::array<ParticleType, particle_type_count> particle_types{};
std::uint8_t particles_ready = 0;
std::uint8_t particle_system_ready = 0;
std::array<AssetHandle, particle_list_count> particle_list_textures{};

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
// Lies outside the real list indices, so head_of can tell a free node from a live one.
constexpr std::uint8_t free_list = 0xFF;
// Indexed by list: spawn_particle fills lists 0 to 5, and a fireball starts in 5 and moves up one
// list at a time to 17.
constexpr std::array<const char*, particle_list_count> list_texture_names{
    "DUST00",   "SPLASH0",  "WHITE_FBALL", "SPARK_BRITE", "WHITE_FBALL", "JFBALL01",
    "JFBALL02", "JFBALL03", "JFBALL04",    "JFBALL05",    "JFBALL06",    "JFBALL07",
    "JFBALL08", "JFBALL09", "JFBALL10",    "JFBALL12",    "JFBALL13",    "JFBALL15"};

std::array<Particle, particle_pool_size> pool;
std::array<Particle*, particle_list_count> heads{};
Particle* free_head = nullptr;
game::Lfsr32 particle_random;

const game::BootValues particles_boot_values{
    boot_resets(), particle_types, particles_ready, particle_system_ready, particle_list_textures,
    pool,          heads,          free_head,       particle_random};

// The node must be off every list beforehand. Its list number is stored because unlink needs it to
// find the right head.
void push_front(Particle*& head, Particle& p, std::uint8_t list) {
  p.prev = nullptr;
  p.next = head;
  if (head != nullptr) head->prev = &p;
  head = &p;
  p.list = list;
}

Particle*& head_of(std::uint8_t list) { return list == free_list ? free_head : heads[list]; }

void unlink(Particle& p) {
  if (p.prev != nullptr)
    p.prev->next = p.next;
  else
    head_of(p.list) = p.next;
  if (p.next != nullptr) p.next->prev = p.prev;
  p.next = p.prev = nullptr;
}

void release(Particle& p) {
  unlink(p);
  p = Particle{};
  push_front(free_head, p, free_list);
}

float signed_unit(game::Lfsr32& lfsr) {
  // The factor is 2 to the power -31, so the signed 32-bit value lands in -1 to 1; 0x40000000
  // gives 0.5.
  return static_cast<float>(static_cast<std::int32_t>(game::step_lfsr(lfsr))) * 4.656612875245797e-10f;
}

// The last frame's time in seconds, at most an arcade frame.
float frame_seconds() {
  const double t = game::frame_time_s.load(std::memory_order_relaxed);
  // A frame of 50 ms counts as 33.3 ms, and a time of zero or less counts as 1/60 s.
  return static_cast<float>(t > 0.0 ? std::min(t, 1.0 / 30.0) : 1.0 / 60.0);
}

// 0xAARRGGBB to the quad's RGBA8 with red in the low byte.
std::uint32_t quad_colour(std::uint32_t argb) {
  // Red and blue change places: 0xFF805555 becomes 0xFF555580.
  return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

// Draws the particle; false when it is behind the camera or off the screen.
bool draw(Particle& p, AssetHandle texture, ScreenQuadSink& sink) {
  const Matrix4& c = game::camera_matrix.matrix;
  const game::Vec3 d = p.position - game::Vec3{c[12], c[13], c[14]};
  const float z = game::dot(d, {c[8], c[9], c[10]});
  if (z < 1.0f) return false;
  const float v = 1.0f / z;
  const ViewState& view = view_state;
  const float x = view.half_screen_width + view.projection_scale_x * v * game::dot(d, {c[0], c[1], c[2]});
  const float hw = view.projection_scale_x * v * p.size;
  if (x + hw < 0.0f || x - hw >= view.screen_width) return false;
  const float y = view.half_screen_height - view.projection_scale_y * v * game::dot(d, {c[4], c[5], c[6]});
  const float hh = view.projection_scale_y * v * p.size;
  if (y + hh < 0.0f || y - hh >= view.screen_height) return false;
  p.colour =
      (static_cast<std::uint32_t>(std::clamp(p.alpha, 0.0f, 1.0f) * 255.0f) << 24) | (p.colour & 0xFFFFFFu);
  const float w = 127.25f * v;
  if (w < 1e-7f || hh < 0.001f) return false;
  // The renderer's perspective quads carry 1/z, from which it finds their depth in the scene.
  ClippedScreenQuad q;
  // A half side of 90.5 texels puts the corners 90.5 x 1.414 = 127.98 from the centre, just within
  // the picture's 128.
  if (p.angle != 0.0f) {
    // The texture's inscribed square turns, so its corners stay inside the picture.
    make_rotated_clipped_quad(q, texture, x, y, hw, hh, v, 128.0f, 128.0f, 90.5f, 90.5f, p.angle,
                              quad_colour(p.colour));
  } else {
    make_clipped_centered_quad(q, texture, view.screen_width, view.screen_height, x, y, hw, hh, v, 128.0f,
                               128.0f, 128.0f, 128.0f, quad_colour(p.colour), 0);
  }
  if (q.visible != 0) sink.push_quad(q.quad);
  return true;
}

// A fireball steps to its next texture once its fade passes the stage's mark.
bool ready_for_next_stage(const Particle& p, std::size_t list) {
  if (list == 5 || list == 6) return true;
  // The marks run from 0.27 for list 7 to 0.90 for list 14; list 10 waits for 0.54. List 17 is
  // never ready, which keeps the step to list + 1 in range.
  if (list >= 7 && list <= 14) return p.fade > 0.27f + 0.09f * static_cast<float>(list - 7);
  if (list == 15) return p.fade > 0.95f;
  if (list == 16) return p.fade > 0.97f;
  return false;
}

} // namespace

// Returns true when the particle is finished. While fade climbs to 1 the alpha holds still, so
// fade acts as a timer; after that alpha falls in proportion to start_alpha and takes 1 /
// fade_out_rate seconds whatever its starting value.
bool Particle::advance(float dt) {
  if (alpha <= 0.0f) {
    alpha = 0.0f;
    return true;
  }
  if (fade >= 1.0f) {
    alpha -= fade_out_rate * start_alpha * dt;
    if (alpha < 0.0f) return true;
  } else {
    fade = std::min(1.0f, fade + fade_in_rate * dt);
  }
  position = position + velocity * dt;
  velocity = velocity + (acceleration - velocity * drag) * dt;
  if (spin != 0.0f) {
    angle += spin * dt;
    if (angle > two_pi) angle -= two_pi;
    if (angle < -two_pi) angle += two_pi;
    if (spin_damping != 0.0f) spin -= spin_damping * spin * dt;
  }
  if (growth != 0.0f) {
    size += growth * dt + growth_acceleration * dt * dt;
    if (growth_acceleration != 0.0f) growth += growth_acceleration * dt;
    if (growth_damping != 0.0f) growth -= growth_damping * growth * dt;
  }
  return size <= 0.01f;
}

// Also empties every list, the free one included, and clears both flags, so reset_particle_system
// must rebuild the pool before a spawn can succeed; spawn_particle sees to that itself.
void init_particle_types() {
  particle_types = {{
      {1.0f, 5.0f, 10.0f, 15.0f, 0.75f, {}, {}, 0.5f, 1.1f, 0.6f, 0xFFFFFFFFu},
      {3.0f, 0.0f, -5.0f, 0.0f, 0.6f, {}, {}, 7.8f, 1.5f, 0.0f, 0xFFFFFFFFu},
      {1.0f, 10.0f, -11.0f, 0.0f, 0.8f, {}, {}, 1.0f, 4.1f, 0.0f, 0xFF805555u},
      {0.1f,
       0.0f,
       0.0f,
       0.0f,
       1.0f,
       {0.0f, 9.0f, 0.0f},
       {0.0f, -13.0f, 0.0f},
       7.0f,
       32.0f,
       14.0f,
       0xFFFFFFFFu},
      {0.18f, 2.0f, 1.0f, 0.0f, 0.7f, {}, {}, 11.0f, 2.0f, 0.9f, 0x00000000u},
      {2.0f, 3.0f, 0.0f, 0.0f, 0.6f, {}, {7.0f, 10.0f, 10.0f}, 0.8f, 1.7f, 6.0f, 0xFFFFFFFFu},
  }};
  heads.fill(nullptr);
  free_head = nullptr;
  for (Particle& p : pool) p.next = p.prev = nullptr;
  particle_system_ready = 0;
  particles_ready = 0;
}

void reset_particle_system() {
  if (particle_system_ready == 0) {
    // Must come before the free list is built, because init_particle_types clears its head.
    if (particle_types[0].size == 0.0f) init_particle_types();
    heads.fill(nullptr);
    free_head = nullptr;
    // The first node ends up at the head.
    for (std::size_t i = pool.size(); i-- > 0;) {
      pool[i] = Particle{};
      push_front(free_head, pool[i], free_list);
    }
    particle_system_ready = 1;
  } else {
    for (std::uint8_t l = 0; l < particle_list_count; ++l)
      while (heads[l] != nullptr) release(*heads[l]);
  }
  for (std::size_t l = 0; l < particle_list_count; ++l) {
    AssetHandle handle = 0;
    if (find_texture_handle(list_texture_names[l], &handle) == nullptr) handle = 0;
    particle_list_textures[l] = handle;
  }
  game::seed_lfsr(particle_random);
  particles_ready = particle_list_textures[0] != 0 ? 1 : 0;
}

// Only stops the updates: live particles stay on their lists, and reset_particle_system must look
// the textures up again to resume.
void mark_particles_unloaded() { particles_ready = 0; }

Particle* spawn_particle(std::size_t type) {
  if (type >= particle_type_count) return nullptr;
  if (particle_system_ready == 0) reset_particle_system();
  Particle* p = free_head;
  // With the pool used up the spawn fails; no live particle is evicted.
  if (p == nullptr) return nullptr;
  unlink(*p);
  const ParticleType& t = particle_types[type];
  *p = Particle{};
  p->velocity = t.velocity;
  p->acceleration = t.acceleration;
  p->size = t.size;
  p->growth = t.growth;
  p->growth_acceleration = t.growth_acceleration;
  p->growth_damping = t.growth_damping;
  p->alpha = p->start_alpha = t.alpha;
  p->fade_in_rate = t.fade_in_rate;
  p->fade_out_rate = t.fade_out_rate;
  p->colour = t.colour;
  if (t.jitter > 0.0f) {
    game::Vec3 j;
    // Points outside the unit ball are drawn again; keeping them would favour the cube's corners
    // and let the jitter exceed its set speed.
    do {
      j = {signed_unit(particle_random), signed_unit(particle_random), signed_unit(particle_random)};
    } while (game::dot(j, j) > 1.0f);
    p->velocity = p->velocity + j * t.jitter;
  }
  push_front(heads[type], *p, static_cast<std::uint8_t>(type));
  return p;
}

Particle* spawn_advanced_particle(std::size_t type, float time, game::Vec3 velocity) {
  Particle* p = spawn_particle(type);
  if (p == nullptr) return nullptr;
  p->velocity = p->velocity + velocity;
  if (p->advance(time)) {
    release(*p);
    return nullptr;
  }
  return p;
}

Particle* emit_trail_particle(ParticleTrail& trail, std::size_t type, game::Vec3 position, float time) {
  Particle* p = spawn_advanced_particle(type, time, trail.velocity);
  if (p == nullptr) return nullptr;
  // The position so far is only the distance covered during the advance, so the emitter's point is
  // added to it.
  p->position = p->position + position;
  trail.last_emit_time = game::now_ms<std::uint32_t>();
  if (type == 0 || type == 2) {
    // With a size_scale of 0.5 the size grows by half while growth is halved; at 0 the size is
    // kept and growth stops.
    p->size *= 1.0f + trail.size_scale;
    p->growth *= trail.size_scale;
    p->growth_acceleration *= trail.size_scale;
  } else if (type == 4) {
    p->alpha *= trail.alpha_scale;
    // Scaled along with alpha so that the fade-out lasts as long as before.
    p->start_alpha *= trail.alpha_scale;
  } else if (type == 1 || type == 3) {
    p->spin = 0.0f;
    return p;
  }
  const float u = game::lfsr_unit_random();
  if (trail.spin_mode > 3) {
    p->spin = u * 2.0f * two_pi - two_pi;
  } else {
    p->angle = u * two_pi;
    // A spin_rate of 30 gives 6.28 radians a second, one full turn, and odd modes turn the other
    // way.
    p->spin = trail.spin_rate * 0.20943951f * ((trail.spin_mode & 1) != 0 ? -1.0f : 1.0f);
  }
  return p;
}

// Returns 0 when the trail is off or has emitted, else the threshold. That threshold is compared
// with a squared distance, so 4 means 2 units, while spacing is a plain distance.
float ParticleTrail::emit_towards(std::size_t type, game::Vec3 target) {
  if (threshold == 0.0f) return 0.0f;
  if (started == 0) {
    emit_trail_particle(*this, type, target, 0.0f);
    started = 1;
    last_point = target;
    return 0.0f;
  }
  if (min_interval != 0 && game::now_ms<std::uint32_t>() - last_emit_time >= min_interval) {
    emit_trail_particle(*this, type, target, 0.0f);
    last_point = target;
    return 0.0f;
  }
  const game::Vec3 d = target - last_point;
  const float dd = game::dot(d, d);
  if (threshold > dd) return threshold;
  const float length = std::sqrt(dd);
  float g = spacing;
  if (!(g < length)) return threshold;
  const game::Vec3 step = d * (g / length);
  const float dt = frame_seconds();
  const float r = dt * g / length;
  float t = dt;
  game::Vec3 point = last_point;
  // Each particle along the way is advanced by the share of the frame since the emitter passed
  // its point.
  while (g < length) {
    // With spacing 1 and a move of 3.5, particles appear at 1, 2 and 3, the last advanced by 0.5 /
    // 3.5 of the frame. last_point stays at 3, so the remaining 0.5 counts towards the next call.
    point = point + step;
    t -= r;
    emit_trail_particle(*this, type, point, t);
    g += spacing;
  }
  last_point = point;
  return 0.0f;
}

void update_particles(ScreenQuadSink& sink) {
  if (particles_ready == 0) return;
  const float dt = frame_seconds();
  for (std::uint8_t l = 0; l < particle_list_count; ++l) {
    for (Particle* p = heads[l]; p != nullptr;) {
      Particle* next = p->next;
      if (!draw(*p, particle_list_textures[l], sink)) {
        // With alpha at 0 the advance below reports the particle finished, so it is released in
        // this same pass.
        p->fade = 1.0f;
        p->alpha = 0.0f;
      }
      if (p->advance(dt)) release(*p);
      p = next;
    }
  }
  // Runs from the last list down so that a particle just moved up is not met again; going upwards,
  // one could pass through several textures in a single frame.
  for (std::size_t l = particle_list_count; l-- > 0;) {
    for (Particle* p = heads[l]; p != nullptr;) {
      Particle* next = p->next;
      if (ready_for_next_stage(*p, l)) {
        unlink(*p);
        push_front(heads[l + 1], *p, static_cast<std::uint8_t>(l + 1));
      }
      p = next;
    }
  }
}

std::size_t particle_list_size(std::size_t list) {
  std::size_t n = 0;
  // An index past the last list counts the free nodes instead.
  for (const Particle* p = list < particle_list_count ? heads[list] : free_head; p != nullptr; p = p->next)
    ++n;
  return n;
}

std::size_t live_particle_count() {
  std::size_t n = 0;
  for (std::size_t l = 0; l < particle_list_count; ++l) n += particle_list_size(l);
  return n;
}

const Particle* particle_list_head(std::size_t list) {
  return list < particle_list_count ? heads[list] : nullptr;
}

} // namespace tvl::neov
