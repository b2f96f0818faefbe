// The newer game's particles: the 2048-node pool and its recycling, the motion and fading of a
// spark, the fireball's texture stages, culling off screen and behind the camera, and the trails'
// spacing along an emitter's path; a stress run filling the pool every frame stays within it.
#include "neov/particles.hpp"

#include "game/game_clock.hpp"
#include "render/view_state.hpp"

#include "support/quad_list.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tvl::neov {
namespace {

using tvl::test::QuadList;

class Particles : public ::testing::Test {
protected:
  void SetUp() override {
    init_particle_types();
    reset_particle_system();
    // No texture bank here: the test switches the system on itself.
    particles_ready = 1;
    game::frame_time_s = 1.0 / 60.0;
    game::millisecond_clock = 50000;
    saved_view_ = view_state;
    view_state.screen_width = 640.0f;
    view_state.screen_height = 480.0f;
    view_state.half_screen_width = 320.0f;
    view_state.half_screen_height = 240.0f;
    view_state.projection_scale_x = 320.0f;
    view_state.projection_scale_y = 320.0f;
    // The camera at the origin looking along scene Z.
    game::camera_matrix.matrix = identity_matrix;
  }
  void TearDown() override {
    reset_particle_system();
    particles_ready = 0;
    view_state = saved_view_;
    game::frame_time_s = 0.0;
  }

  ViewState saved_view_;
  QuadList sink_;
};

TEST_F(Particles, ThePoolHolds2048AndRecyclesWhatDies) {
  std::size_t spawned = 0;
  while (spawn_particle(0) != nullptr) ++spawned;
  EXPECT_EQ(spawned, particle_pool_size);
  EXPECT_EQ(spawn_particle(3), nullptr) << "an exhausted pool skips the effect";
  EXPECT_EQ(live_particle_count(), particle_pool_size);
  // All at the camera's position: behind its near plane, killed this frame, free the next.
  update_particles(sink_);
  EXPECT_EQ(live_particle_count(), 0u);
  EXPECT_NE(spawn_particle(3), nullptr);
  reset_particle_system();
  EXPECT_EQ(live_particle_count(), 0u);
}

TEST_F(Particles, ASparkRisesFallsFadesInAndDiesQuickly) {
  Particle* p = spawn_particle(3);
  ASSERT_NE(p, nullptr);
  // 9 up plus up to 14 of jitter in any direction.
  EXPECT_LE(std::abs(p->velocity.y - 9.0f), 14.0f);
  p->velocity = {0.0f, 9.0f, 0.0f};
  p->position = {0.0f, 0.0f, 50.0f};
  const float dt = 1.0f / 60.0f;
  int frames = 0;
  while (p->fade < 1.0f) {
    ASSERT_FALSE(p->advance(dt));
    ++frames;
  }
  EXPECT_EQ(frames, 9) << "fully faded in after about 1/7 s";
  EXPECT_LT(p->velocity.y, 9.0f) << "falling back under its acceleration";
  // Then 32 alpha per second: gone within 1/32 s, two frames.
  EXPECT_FALSE(p->advance(dt));
  EXPECT_TRUE(p->advance(dt));
}

TEST_F(Particles, AFireballStepsThroughItsStagesAsItFadesIn) {
  Particle* p = spawn_particle(fireball_type);
  ASSERT_NE(p, nullptr);
  p->position = {0.0f, 0.0f, 100.0f};
  p->velocity = {};
  p->acceleration = {};
  std::vector<std::size_t> lists;
  for (int f = 0; f < 200 && live_particle_count() == 1; ++f) {
    update_particles(sink_);
    for (std::size_t l = 0; l < particle_list_count; ++l)
      if (particle_list_head(l) != nullptr && (lists.empty() || lists.back() != l)) lists.push_back(l);
  }
  // One frame each on the first two textures, then on through the last stage.
  ASSERT_GE(lists.size(), 3u);
  EXPECT_EQ(lists[0], 6u);
  EXPECT_EQ(lists[1], 7u);
  EXPECT_EQ(lists.back(), 17u);
  EXPECT_TRUE(std::is_sorted(lists.begin(), lists.end()));
  EXPECT_FALSE(sink_.quads.empty());
}

TEST_F(Particles, AParticleOffScreenOrBehindTheCameraIsGoneTheNextFrame) {
  const game::Vec3 places[] = {{0.0f, 0.0f, -20.0f}, {500.0f, 0.0f, 20.0f}, {0.0f, 0.0f, 20.0f}};
  for (const game::Vec3 at : places) {
    Particle* p = spawn_particle(1);
    ASSERT_NE(p, nullptr);
    p->position = at;
  }
  update_particles(sink_);
  EXPECT_EQ(sink_.quads.size(), 1u) << "only the one ahead and on screen is drawn";
  EXPECT_EQ(live_particle_count(), 1u);
}

TEST_F(Particles, TrailsEmitAlongThePathAtTheirSpacing) {
  ParticleTrail off;
  EXPECT_EQ(off.emit_towards(3, {0.0f, 0.0f, 10.0f}), 0.0f);
  EXPECT_EQ(live_particle_count(), 0u) << "a trail with threshold 0 never emits";

  ParticleTrail trail;
  trail.spacing = 1.0f;
  trail.threshold = 1.0f;
  EXPECT_EQ(trail.emit_towards(1, {0.0f, 0.0f, 10.0f}), 0.0f);
  EXPECT_EQ(live_particle_count(), 1u) << "the first call emits at the emitter";
  EXPECT_EQ(trail.emit_towards(1, {0.0f, 0.0f, 10.5f}), 1.0f) << "not far enough yet";
  EXPECT_EQ(trail.emit_towards(1, {0.0f, 0.0f, 15.5f}), 0.0f);
  EXPECT_EQ(live_particle_count(), 6u) << "a jump of 5.5 at spacing 1 emits five";
  EXPECT_FLOAT_EQ(trail.last_point.z, 15.0f);
  // The nearest to the emitter was advanced least: each one by a smaller share of the frame.
  const Particle* newest = particle_list_head(1);
  ASSERT_NE(newest, nullptr);
  EXPECT_NEAR(newest->position.z, 15.0f, 1e-4f);
  EXPECT_LT(newest->fade, newest->next->fade);

  // A full pool: nothing is emitted, the last point still moves on.
  while (spawn_particle(0) != nullptr) {
  }
  trail.emit_towards(1, {0.0f, 0.0f, 20.5f});
  EXPECT_FLOAT_EQ(trail.last_point.z, 20.0f);
}

TEST_F(Particles, FillingThePoolEveryFrameStaysWithinIt) {
  ParticleTrail trail;
  trail.spacing = 0.01f;
  trail.threshold = 0.0001f;
  for (int frame = 0; frame < 120; ++frame) {
    game::millisecond_clock += 16;
    // Far more than the pool per frame, spread ahead of the camera.
    trail.emit_towards(static_cast<std::size_t>(frame % 6),
                       {0.0f, 0.0f, 30.0f + static_cast<float>(frame) * 40.0f});
    ASSERT_LE(live_particle_count(), particle_pool_size);
    update_particles(sink_);
    ASSERT_LE(live_particle_count() + particle_list_size(particle_list_count), particle_pool_size);
  }
  EXPECT_GT(sink_.quads.size(), particle_pool_size);
}

} // namespace
} // namespace tvl::neov
