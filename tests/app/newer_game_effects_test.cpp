// The newer game's race effects through the program: a race started from the attract mode plays
// its music from the countdown; at speed the car's wheels blur, and the rear wing and the turning
// roof vane its folder's dobs.rom mounts ride on its body; the car then runs its right side along
// a wall (sparks and the scrape), slides across the grass at full throttle (dust and the grass
// voice) and drives head-on into a wall (the crash, its smoke, its hit and its echo), where a view
// button sounds the wreck's event call. Every sound command of the stretch is taken off the
// command ring, mixed as the board mixes it and kept as a recording that must not be silent.
// Screenshots of the vane, the scrape, the skid marks on the way to the grass, the grass and the crash (the
// wreck wearing the hulk, its vane gone).
#include "app/application.hpp"
#include "assets/object_loader_registry.hpp"
#include "core/game_action.hpp"
#include "audio/neov/audio_thread.hpp"
#include "audio/neov/mixer.hpp"
#include "audio/neov/sound_calls.hpp"
#include "audio/neov/sound_command_queue.hpp"
#include "audio/neov/sound_globals.hpp"
#include "audio/neov/sound_voice.hpp"
#include "game/car_records.hpp"
#include "game/object_tree.hpp"
#include "game/race_state.hpp"
#include "game/skid_marks.hpp"
#include "neov/box_volume.hpp"
#include "neov/car_models.hpp"
#include "neov/car_ticks.hpp"
#include "neov/collision_world.hpp"
#include "neov/dob_scene.hpp"
#include "neov/dob_spawn.hpp"
#include "neov/game_modes.hpp"
#include "neov/particles.hpp"
#include "neov/race_camera.hpp"
#include "neov/surface_voices.hpp"
#include "support/build_paths.hpp"
#include "support/game_data/race_objects.hpp"
#include "support/game_runner.hpp"
#include "support/newer_game_attract.hpp"
#include "support/newer_game_attract.hpp"
#include "support/ring_drive.hpp"
#include "support/wav_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

namespace tvl::test {
namespace {

// The player's car's axes in the simulation's world: forward, right, down.
std::array<game::Vec3, 3> car_axes() {
  const game::Matrix3& m = game::car_sim_records[0].orientation.matrix;
  return {game::Vec3{m[0], m[3], m[6]}, game::Vec3{m[1], m[4], m[7]}, game::Vec3{m[2], m[5], m[8]}};
}

// A solid box in the collision world, lined up with the player's car: `ahead` feet in front of
// it, `right` feet to its right, with the half sizes along, across and up. Only the player's car
// meets it: the computer cars coming along the road behind drive through.
void build_box(const std::array<game::Vec3, 3>& axes, game::Vec3 centre, game::Vec3 half) {
  neov::BoxVolume box;
  box.init(nullptr, neov::BoxVolume::car_convention);
  box.axes = axes;
  box.flags = 0;
  box.centre = centre;
  box.half_extents = half;
  const neov::CollisionFilter players_only = [](std::int32_t car, void*, neov::BoxVolume&) {
    return car == 0;
  };
  neov::register_collision_object(&box, nullptr, players_only, nullptr, nullptr, nullptr, nullptr);
}
void build_wall(float ahead, float right, game::Vec3 half) {
  const auto axes = car_axes();
  build_box(axes, game::car_sim_records[0].position + axes[0] * ahead + axes[1] * right, half);
}

// A ramp 20 ft long rising 12 degrees from the ground 5 ft in front of the player's car.
void build_ramp() {
  const auto [forward, right, down] = car_axes();
  const float c = std::cos(0.21f), s = std::sin(0.21f);
  const std::array<game::Vec3, 3> axes{forward * c - down * s, right, forward * s + down * c};
  // The car's reference point rides this far above the first track's ground (road z is down).
  const float ground = -game::car_sim_records[0].position.z - game_data::first_track_ground;
  const game::Vec3 foot = game::car_sim_records[0].position + forward * 5.0f + down * ground;
  build_box(axes, foot + axes[0] * 10.0f + axes[2] * 1.0f, {10.0f, 30.0f, 1.0f});
}

class NewerGameEffects : public ::testing::Test {
protected:
  GameRunner runner_{{.game = 2}};
};

TEST_F(NewerGameEffects, AScrapeTheGrassAndACrashShowAndSoundTheirEffects) {
  ASSERT_NO_FATAL_FAILURE(load_first_track_race(runner_));

  // From here the program's own sound thread stands still: after every tick the test takes the
  // sound commands off the board's ring, logs them, puts them back and mixes the ring block by
  // block as that thread would.
  Application& app = runner_.app();
  app.audio.stop_game_audio(2);
  neov::SoundCommandQueue& ring = app.audio.neov_queue;
  std::multiset<std::uint16_t> started;
  std::vector<neov::SoundCommand> taken;
  std::vector<std::int16_t> stereo;
  double sum = 0.0;
  const std::int64_t start_ms = runner_.now_us() / 1000;
  runner_.set_after_tick([&](std::uint64_t) {
    const std::int64_t now = runner_.now_us() / 1000;
    taken.clear();
    for (neov::SoundCommand c; ring.pop(c);) taken.push_back(c);
    for (const neov::SoundCommand& c : taken) {
      started.insert(c.word);
      ring.push(c);
    }
    while (static_cast<double>(stereo.size() / 2) < static_cast<double>(now - start_ms) * 31.25) {
      neov::AudioThread::mix_block(app.audio.neov_mixer, ring, app.audio.neov_volume);
      const neov::MixBlock& block = app.audio.neov_mixer.back_block();
      for (std::size_t f = 0; f < neov::block_frames; ++f) {
        const std::int16_t l = block[f * neov::block_channels], r = block[f * neov::block_channels + 1];
        stereo.push_back(l);
        stereo.push_back(r);
        sum += double(l) * l + double(r) * r;
      }
      app.audio.neov_mixer.flip();
    }
    neov::acknowledge_voice_requests();
  });
  const auto heard = [&](neov::SoundCall call) { return started.count(neov::sound_number(call)); };

  ASSERT_TRUE(runner_.run_until([] { return game::game_mode == neov::mode_race; }, 2000));
  EXPECT_NE(neov::music_state.current_song, 0) << "the race music plays from the countdown";

  const auto along_the_ring = [](std::uint64_t) {
    TickInput in;
    const game::CarSimRecord& car = game::car_sim_records[0];
    in.steering = steering_round_the_ring(car, game_data::track_shape(2, 0));
    in.accelerator = car.speedometer < 60.0f ? 1.0f : 0.3f;
    return in;
  };
  const auto straight = [](float steering, float accelerator) {
    return [=](std::uint64_t) {
      TickInput in;
      in.steering = steering;
      in.accelerator = accelerator;
      return in;
    };
  };
  const auto& row = neov::car_object_table[0];
  runner_.run_ticks(900, along_the_ring);

  // At speed the wheels wear their blurred model, and the rear wing of the car folder's dobs.rom
  // rides on the body.
  const auto wheel_model = [&row](std::size_t w) {
    return game::object_tree.node(row[neov::car_object_first_wheel + w]).model;
  };
  ASSERT_GE(std::fabs(game::car_race_records[0].wheel_speed[3]), game::wheel_blur_rate);
  EXPECT_EQ(wheel_model(3), neov::car_part_model(0, neov::car_part_wheel_blur)) << "the fast wheel blurs";
  EXPECT_TRUE(asset_handle_valid(wheel_model(3)));
  AssetHandle wing = no_asset;
  find_object_handle(wing, test::game_data::car_wing_model);
  ASSERT_TRUE(asset_handle_valid(wing));
  std::size_t wings = 0;
  for (std::int32_t child = game::object_tree.first_child(row[neov::car_object_body]); child >= 0;
       child = game::object_tree.next_sibling(child))
    wings += game::object_tree.node(child).model == wing ? 1 : 0;
  EXPECT_EQ(wings, 1u) << "the car's dob is under its body";
  // The roof vane turns as the race runs, solid while the chase camera looks on.
  AssetHandle vane_model = no_asset;
  find_object_handle(vane_model, test::game_data::car_vane_model);
  const neov::DobInstance* vane = neov::car_dobs[0].head;
  ASSERT_NE(vane, nullptr) << "the vane is the car's moving dob";
  ASSERT_EQ(game::object_tree.node(vane->object).model, vane_model);
  const auto vane_heading = [vane] {
    const auto& m = game::object_tree.node(vane->object).matrix;
    return std::atan2(m[2], m[0]);
  };
  const float heading_before = vane_heading();
  runner_.run_ticks(600, along_the_ring);
  EXPECT_GT(std::fabs(vane_heading() - heading_before), 0.1f) << "the vane turned";
  EXPECT_EQ(game::object_tree.node(vane->object).translucency, 255);
  runner_.draw_frame("newer-effects-vane");
  ASSERT_GT(game::car_sim_records[0].speedometer, 40.0f);

  // A wall just inside the car's right side: the right corners drag along it.
  const float right_side = game::car_sim_records[0].body_corner[0].y;
  build_wall(100.0f, right_side + 1.7f, {120.0f, 2.0f, 60.0f});
  bool scraped = false;
  for (int n = 0; n < 40 && !scraped; ++n) {
    runner_.run_ticks(10, straight(0.05f, 0.6f));
    scraped = (game::car_race_records[0].flags & 0x80u) != 0;
  }
  EXPECT_TRUE(scraped) << "the right side scrapes";
  runner_.run_ticks(40, straight(0.05f, 0.6f));
  const std::size_t spark_particles = neov::live_particle_count();
  runner_.draw_frame("newer-effects-scrape");
  EXPECT_GT(spark_particles, 0u) << "the scrape throws sparks";
  EXPECT_GT(heard(2062) + heard(7), 0u) << "the scrape is heard";

  // Hard left across the grass at full throttle: the wheels throw dust and the grass voice takes
  // over.
  // On the way the tyres slide on the tarmac and lay skid marks behind the car.
  bool on_grass = false, grass_voice = false, skid_marked = false;
  std::size_t most_particles = 0;
  for (int n = 0; n < 60 && !(on_grass && grass_voice && most_particles > 10); ++n) {
    runner_.run_ticks(25, straight(-0.6f, 1.0f));
    if (!skid_marked && game::active_skid_segment_count() >= 2) {
      skid_marked = true;
      runner_.draw_frame("newer-effects-skid-marks");
    }
    const auto& s = game::car_race_records[0].surface_code;
    on_grass = on_grass || std::count(s.begin(), s.end(), 1) >= 2;
    grass_voice = grass_voice || neov::surface_voice.state == 1;
    most_particles = std::max(most_particles, neov::live_particle_count());
  }
  EXPECT_TRUE(skid_marked) << "the sliding tyres mark the road";
  EXPECT_TRUE(on_grass);
  EXPECT_TRUE(grass_voice) << "the grass voice took over";
  EXPECT_GT(most_particles, 10u) << "the wheels throw dust";
  runner_.draw_frame("newer-effects-grass");
  EXPECT_GT(heard(0x802), 0u) << "the grass loop";

  // Straight on up a ramp: the wheels leave the ground, and the hit of their knock is heard.
  build_ramp();
  ASSERT_TRUE(runner_.run_until([&] { return heard(8) + heard(6) > 0; }, 1000, straight(0.0f, 1.0f)))
      << "the hit is heard";

  // Straight on into a wall across the way, close enough that the car meets it before anything
  // beside the road turns it. The generated car shrugs off a wall at this speed; a car built to a
  // hundredth of its strength crashes as any car does past its limit. The player's car takes its
  // strength from the game's setting on every display frame, so the script weakens it on every
  // tick.
  build_wall(15.0f, 0.0f, {3.0f, 60.0f, 60.0f});
  const auto weak_car_straight_on = [](std::uint64_t) {
    game::car_sim_records[0].crash_limit_input = static_cast<std::int16_t>(neov::player_crash_limit / 100);
    return TickInput{.steering = 0.0f, .accelerator = 1.0f};
  };
  ASSERT_TRUE(
      runner_.run_until([] { return game::car_race_records[0].crashed != 0; }, 1000, weak_car_straight_on))
      << "the weakened car crashes into the wall";
  runner_.run_ticks(150, straight(0.0f, 0.0f));
  EXPECT_EQ(neov::camera_view, neov::view_crash);
  EXPECT_NE(game::car_race_records[0].flags & 0x60u, 0u) << "a crashed car smokes";
  EXPECT_GT(neov::live_particle_count(), 10u);
  EXPECT_EQ(game::object_tree.node(row[neov::car_object_body]).model, neov::effect_models[0])
      << "the wreck wears the hulk";
  EXPECT_EQ(game::object_tree.node(vane->object).translucency, 0) << "the wreck's vane is gone";
  runner_.draw_frame("newer-effects-crash");
  // A view button pressed while the crash camera looks on: the wreck's own event sound.
  const std::size_t wreck_calls_before = heard(4117);
  runner_.run_ticks(6, [](std::uint64_t) {
    return TickInput{.actions = input_bit(static_cast<std::int32_t>(GameAction::view1))};
  });
  runner_.run_ticks(6);
  runner_.set_after_tick({});
  EXPECT_GT(heard(4117), wreck_calls_before) << "the crashed car's event sound";

  // The wreck is lifted out of the fire, glides back and blinks as a ghost; once the blink ends the
  // car is whole again: its own body, solid, with neither the hulk nor a frame of the crash's flash
  // left showing anywhere in the scene. It comes back rolling at the line's speed among the ramp
  // and walls built across the road, which may wreck it once more: the player brakes and waits.
  ASSERT_TRUE(runner_.run_until(
      [] {
        const game::CarSimRecord& sim = game::car_sim_records[0];
        return sim.crashed == 0 && sim.reset_countdown == -1 && sim.solid == 1 &&
               (game::car_race_records[0].flags & 0x18u) == 0;
      },
      6000, [](std::uint64_t) { return TickInput{.brake = 1.0f}; }))
      << "the wreck is reset and its blink ends";
  runner_.draw_frame("newer-effects-respawned");
  runner_.run_ticks(30, straight(0.0f, 1.0f));
  const game::ObjectNode& body = game::object_tree.node(row[neov::car_object_body]);
  EXPECT_NE(body.model, neov::effect_models[0]) << "the reset car wears its body again";
  EXPECT_EQ(body.translucency, 255) << "the reset car's body is solid once its blink ends";
  // The hulk (the first shared effect model) and the flash's fifteen frames (the sixth on).
  std::set<AssetHandle> wreck_models{neov::effect_models.begin() + 5, neov::effect_models.begin() + 20};
  wreck_models.insert(neov::effect_models[0]);
  std::vector<std::int32_t> left;
  for (std::int32_t n = 0; n < game::object_tree.node_count(); ++n) {
    const game::ObjectNode& node = game::object_tree.node(n);
    if (wreck_models.contains(node.model) &&
        (node.flags & (game::node_model_hidden | game::node_branch_hidden)) == 0)
      left.push_back(n);
  }
  EXPECT_TRUE(left.empty()) << left.size() << " objects still wear the crash, first "
                            << (left.empty() ? -1 : left.front()) << " (the flash's is "
                            << row[neov::car_object_first_effect] << ")";
  runner_.draw_frame("newer-effects-after-reset");

  EXPECT_GT(started.count(0x551D), 0u) << "the echo comes in with the crash";
  EXPECT_GT(started.count(0x5516), 100u) << "the engine follows the car";

  const std::filesystem::path dir = std::filesystem::path(TVL_TEST_ARTIFACT_DIR) / "neov-sounds";
  std::filesystem::create_directories(dir);
  write_wav(dir / "race-effects.wav", stereo);
  ASSERT_GT(stereo.size(), 31250u * 2u * 10u) << "over ten seconds mixed";
  // Silence mixes to 0; the race mixes to about 100 (RMS of 32767), more or less as the wall-time
  // race load places the start.
  EXPECT_GT(std::sqrt(sum / static_cast<double>(stereo.size())), 20.0) << "the race is heard";
  EXPECT_EQ(runner_.validation_errors(), 0u);
}

} // namespace
} // namespace tvl::test
