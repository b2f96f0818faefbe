// The object renderer on the software driver: a scene of generated models walked, culled, listed
// and drawn with lighting and fog, read back per pixel; and the per-node descriptor-set cache.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/gpu_model.hpp"
#include "assets/model_manager.hpp"
#include "assets/object_loader_registry.hpp"
#include "game/object_draw_lists.hpp"
#include "game/object_tree.hpp"
#include "game/vec3.hpp"
#include "quad_rig.hpp"
#include "render/object_renderer.hpp"
#include "render/gpu_image.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {
namespace {

using test::Rgb;
using test::RomGroup;
using test::RomObject;
using test::RomPart;

using test::describe;
using test::near;

// A 2 x 2 square about the origin in the z = 0 plane, wound to face a camera looking down +z.
// Texture coordinates run from 0 to st (256 spans a texture).
RomObject square(std::string name, std::uint16_t texture, std::uint16_t lod_flags = 0, float st = 1) {
  RomObject o;
  o.name = std::move(name);
  o.radius = 1.5f;
  o.draw_distance = 100.0f;
  RomPart p;
  p.flags = lod_flags;
  p.vertices = {{-1, -1, 0, 0, 0}, {1, -1, 0, st, 0}, {-1, 1, 0, 0, st}, {1, 1, 0, st, st}};
  p.triangles = {{0, 2, 1, texture}, {1, 2, 3, texture}};
  o.parts.push_back(std::move(p));
  return o;
}

// The older game's files keep 16-bit texels big-endian.
test::RomTexture solid_texture(std::string name, std::uint16_t rgb565) {
  return test::solid_rom_texture(std::move(name), 8, 8, std::uint16_t(rgb565 << 8 | rgb565 >> 8));
}

// 8 x 8 texels in four 4 x 4 blocks, so that a texture coordinate swapped or flipped shows: red
// at texel rows and columns 0-3, green at columns 4-7 of rows 0-3, blue at columns 0-3 of rows 4-7,
// white at the rest.
test::RomTexture quadrant_texture() {
  test::RomTexture t = solid_texture("QUADRANTS", 0xF800);
  const std::uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 0; x < 8; ++x) {
      const std::uint16_t c = colours[(y / 4) * 2 + x / 4];
      t.texels[2 * (y * 8 + x)] = std::uint8_t(c >> 8);
      t.texels[2 * (y * 8 + x) + 1] = std::uint8_t(c & 0xFF);
    }
  return t;
}

// Red at half alpha: its 4-bit alpha of 8 decodes to 128.
test::RomTexture half_alpha_red_texture() {
  test::RomTexture t = test::solid_rom_texture("HALF_RED", 8, 8, 0x8F00);
  t.format = 12;
  return t;
}

enum Model { red_square, green_square, blue_square, lit_square, quadrant_square, half_red_square };

// The older game's resources of a scene: the 2D rig, a model manager, the large per-frame pools
// and the object renderer over them, with a tree of its own.
class ObjectScene {
public:
  ObjectScene()
      : models(rig.context, rig.samplers, rig.deletion),
        samples(rig.manager.swapchain->sample_count()),
        renderer(rig.context, rig.manager.swapchain->render_pass, rig.scene.layout, samples, models,
                 rig.textures, rig.samplers) {
    for (auto& pool : large) {
      // Sized as the application sizes its large per-frame allocators.
      DescriptorAllocatorBuilder builder(rig.context, 4);
      builder.set_max_sets(1000);
      ObjectRenderer::add_pool_ratios(builder);
      pool = builder.build();
    }
    RomGroup group;
    group.mode = 1;
    group.textures = {solid_texture("RED", 0xF800),
                      solid_texture("GREEN", 0x07E0),
                      solid_texture("BLUE", 0x001F),
                      solid_texture("WHITE", 0xFFFF),
                      quadrant_texture(),
                      half_alpha_red_texture()};
    group.objects = {square("RED_SQUARE", 0),
                     square("GREEN_SQUARE", 1),
                     square("BLUE_SQUARE", 2),
                     square("LIT_SQUARE", 3, 0x2),
                     square("QUADRANT_SQUARE", 4, 0, 256),
                     square("HALF_RED_SQUARE", 5)};
    bank = rig.add_group("OBJECTS", group);
    const auto loader = get_object_loader(bank);
    models.upload(*loader);
    rig.textures.upload_bank(*loader);
    tree.reset();
    reset_view_projection();
    set_clear_color(0);
  }
  ~ObjectScene() { rig.context.device.waitIdle(); }

  AssetHandle model(Model m) const { return make_asset_handle(bank, m); }

  // Creates node i (the tree hands out indices in order) under parent or in the root chain.
  game::ObjectNode& place(std::int32_t i, Model m, float x, float y, float z, std::int32_t parent = -1,
                          std::uint32_t flags = 0) {
    EXPECT_EQ(tree.create_node(model(m), {x, y, z}, game::identity_matrix3, parent, flags, 0), i);
    return tree.node(i);
  }

  // One frame in the main loop's order for the older game: lists built before the render pass,
  // then list 0, the world quads and list 1.
  bool frame(bool large_reset = false) {
    const auto build = [&] {
      const std::uint32_t f = rig.manager.frame_index;
      renderer.begin_frame(f, large_reset);
      lists.clear_counts();
      if (large_reset) large[f]->reset();
      view_state.root_node = tree.root;
      FrameContext frame;
      frame.frame_index = f;
      frame.game = 1;
      frame.mirrored = rig.mirrored;
      frame.view = &view_state;
      frame.camera = &rig.camera;
      frame.large_allocator = large[f].get();
      game::build_object_draw_lists(lists, renderer, frame, rig.scene_block(), nodes);
    };
    const auto draw = [&](FrameContext& frame) {
      frame.game = 1;
      frame.large_allocator = large[frame.frame_index].get();
      game::draw_object_list(lists, renderer, frame, nodes, 0);
      rig.world_quad_renderer.draw(frame, rig.world_quads);
      game::draw_object_list(lists, renderer, frame, nodes, 1);
    };
    // Not waited for: the next frame is built while this one may still be in flight, as in the
    // program. Reading pixels waits.
    return rig.frame(build, draw);
  }

  // The window pixel of a view-space point (the viewport puts +y at the top).
  std::array<std::uint32_t, 2> pixel_of(float x, float y, float z) const {
    const SceneUniforms s = rig.scene_block();
    const float sign = rig.mirrored != 0 ? -1.0f : 1.0f;
    const float nx = sign * x * s.projection[0] / z, ny = y * s.projection[5] / z;
    return {std::uint32_t((1.0f + nx) * 0.5f * float(rig.width())),
            std::uint32_t((1.0f - ny) * 0.5f * float(rig.height()))};
  }
  std::array<std::uint8_t, 4> at(float x, float y, float z) const {
    const auto p = pixel_of(x, y, z);
    rig.context.device.waitIdle();
    return rig.pixel(p[0], p[1]);
  }

  test::QuadRig rig{320, 240};
  ModelManager models;
  vk::SampleCountFlagBits samples;
  std::array<std::unique_ptr<DescriptorAllocator>, 2> large;
  ObjectRenderer renderer;
  game::ObjectDrawLists lists;
  game::ObjectTree tree;
  std::vector<game::ObjectNode>& nodes = tree.nodes;
  int bank = -1;
};

class ObjectRendering : public testing::Test {
protected:
  void SetUp() override { errors_before = validation_error_count(); }
  void TearDown() override {
    view_state.root_node = -1;
    EXPECT_EQ(validation_error_count(), errors_before) << "validation errors reported";
  }
  std::uint64_t errors_before = 0;
};

TEST_F(ObjectRendering, SceneIsCulledListedAndDrawnWithLightingAndFog) {
  ObjectScene s;
  // White fog a quarter of the way at every depth; light straight along the squares' normals.
  s.rig.lighting.fog_enabled = true;
  s.rig.lighting.fog_color = {1.0f, 1.0f, 1.0f};
  s.rig.lighting.fog_table.fill(0.25f);
  s.rig.lighting.light_direction = {0.0f, 1.0f, 0.0f};

  s.place(0, red_square, -2, 0, 10);
  game::ObjectNode& glass = s.place(1, green_square, -0.5f, 0, 8, -1, 0x4000 | 0x2000);
  glass.translucency = 128;
  // Thirty units wide at 150: beyond its draw distance of 100 until the scale doubles it.
  game::ObjectNode& far = s.place(2, blue_square, 30, 0, 150, -1, 0x800000);
  far.scale = {15, 15, 1};
  // A hidden parent passes its place to the environment-mapped child; it is lit from along its
  // normal, so it shows at the ambient level.
  s.place(3, red_square, 0, 0, 10, -1, 0x100);
  s.place(4, lit_square, 1.5f, 2, 0, 3);
  s.place(5, red_square, -40, 0, 10);
  s.place(6, green_square, 0, -1.2f, 5, -1, 0x200);

  ASSERT_TRUE(s.frame());
  s.rig.save("object_scene.png");
  EXPECT_EQ(s.lists.counts[0], 2u); // red, lit
  EXPECT_EQ(s.lists.counts[1], 1u); // glass
  EXPECT_EQ(s.nodes[5].flags & 0x4u, 0u) << "outside the frustum";
  EXPECT_EQ(s.nodes[2].flags & 0x4u, 0u) << "beyond the draw distance";

  const Rgb fogged_red{255, 64, 64};
  const Rgb black{0, 0, 0};
  // Red alone, green over red (half translucent, drawn after the opaque list), green alone.
  EXPECT_TRUE(near(s.at(-2.8f, 0, 10), fogged_red)) << describe(s.at(-2.8f, 0, 10));
  EXPECT_TRUE(near(s.at(-1.5f, 0, 10), {159, 160, 64})) << describe(s.at(-1.5f, 0, 10));
  EXPECT_TRUE(near(s.at(0.2f, 0, 8), {32, 128, 32})) << describe(s.at(0.2f, 0, 8));
  EXPECT_TRUE(near(s.at(1.5f, 2, 10), {160, 160, 160})) << describe(s.at(1.5f, 2, 10));
  EXPECT_TRUE(near(s.at(30, 0, 150), black)) << describe(s.at(30, 0, 150));
  EXPECT_TRUE(near(s.at(0, -1.2f, 5), black)) << describe(s.at(0, -1.2f, 5));

  // Twice the draw distance brings the far square in; a mirrored frame flips the scene and culls
  // front faces, so everything still shows, on the other side.
  s.rig.camera.set_draw_distance_scale(2.0f);
  ASSERT_TRUE(s.frame());
  EXPECT_TRUE(near(s.at(30, 0, 150), {64, 64, 255})) << describe(s.at(30, 0, 150));
  s.rig.mirrored = 1;
  ASSERT_TRUE(s.frame());
  s.rig.save("object_scene_mirrored.png");
  EXPECT_TRUE(near(s.at(-2.8f, 0, 10), fogged_red)) << describe(s.at(-2.8f, 0, 10));
  EXPECT_TRUE(near(s.at(30, 0, 150), {64, 64, 255})) << describe(s.at(30, 0, 150));
  EXPECT_TRUE(near(s.at(1.5f, 2, 10), {160, 160, 160})) << describe(s.at(1.5f, 2, 10));
}

// Fog on with every level 0 leaves the picture as it is (the shaders skip the table for it): the
// same scene drawn without fog, pixel for pixel, translucent and lit squares included.
TEST_F(ObjectRendering, FogOfZeroLevelsDrawsWhatNoFogDraws) {
  ObjectScene s;
  s.rig.lighting.fog_color = {1.0f, 1.0f, 1.0f};
  s.rig.lighting.light_direction = {0.0f, 1.0f, 0.0f};
  s.place(0, red_square, -2, 0, 10);
  game::ObjectNode& glass = s.place(1, green_square, -0.5f, 0, 8, -1, 0x4000 | 0x2000);
  glass.translucency = 128;
  s.place(2, red_square, 0, 0, 10, -1, 0x100);
  s.place(3, lit_square, 1.5f, 2, 0, 2);
  const auto picture = [&] {
    EXPECT_TRUE(s.frame());
    s.rig.context.device.waitIdle();
    std::vector<std::array<std::uint8_t, 4>> pixels;
    for (std::uint32_t y = 0; y < s.rig.height(); ++y)
      for (std::uint32_t x = 0; x < s.rig.width(); ++x) pixels.push_back(s.rig.pixel(x, y));
    return pixels;
  };
  const auto without_fog = picture();
  s.rig.lighting.fog_enabled = true;
  const auto zero_levels = picture();
  ASSERT_EQ(zero_levels.size(), without_fog.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < zero_levels.size(); ++i) differing += zero_levels[i] != without_fog[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_TRUE(near(s.at(-2.8f, 0, 10), {255, 0, 0})) << describe(s.at(-2.8f, 0, 10));
}

TEST_F(ObjectRendering, DepthFlagsAndTranslucentOrder) {
  ObjectScene s;
  // In walk order: a near red square; a farther green one without depth test or write, drawn over
  // the red; a blue one behind both, hidden where the red wrote depth but shown over the green.
  s.place(0, red_square, -0.5f, 0, 5);
  s.place(1, green_square, 1, 0, 10, -1, 0x400 | 0x800);
  s.place(2, blue_square, 1, 0, 12);
  // Two translucent squares listed near first are drawn farthest first: the near one on top.
  s.place(3, red_square, -3, -2.6f, 10, -1, 0x4000 | 0x2000).translucency = 128;
  s.place(4, green_square, -3.6f, -3.12f, 12, -1, 0x4000 | 0x2000).translucency = 128;
  ASSERT_TRUE(s.frame());
  s.rig.save("object_depth_flags.png");
  EXPECT_TRUE(near(s.at(0.5f, 0, 10), {0, 255, 0})) << describe(s.at(0.5f, 0, 10));
  EXPECT_TRUE(near(s.at(1.4f, 0, 10), {0, 0, 255})) << describe(s.at(1.4f, 0, 10));
  EXPECT_TRUE(near(s.at(-3.5f, -2.6f, 10), {128, 64, 0})) << describe(s.at(-3.5f, -2.6f, 10));
}

// An object drawn at full opacity whose every texel has full alpha draws without blending (the
// software driver saves a good part of a frame by it); in the same list, one whose texture has
// partial alpha still blends over what lies behind it, and so does a translucent node.
TEST_F(ObjectRendering, OnlyObjectsOfFullAlphaAtFullOpacityDrawWithoutBlending) {
  ObjectScene s;
  s.place(0, blue_square, 0, 0, 12);
  s.place(1, half_red_square, -1, 0, 10);
  s.place(2, red_square, 2.5f, 0, 10);
  s.place(3, green_square, 1, -1.5f, 10, -1, 0x2000).translucency = 128;
  ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.lists.counts[0], 4u) << "all four in the unsorted list";
  // The rig records the frame twice, into its read-back target and on screen.
  EXPECT_EQ(s.renderer.opaque_draws, 2u * 2u) << "the blue and red squares";
  s.rig.save("object_opaque_and_blended.png");
  const struct {
    float x, y;
    Rgb rgb;
  } cases[] = {{-1.5f, 0, {120, 0, 0}}, {-0.5f, -0.5f, {120, 0, 127}}, {2.8f, 0, {255, 0, 0}},
               {0.5f, 0, {0, 0, 255}},  {0.5f, -0.7f, {0, 128, 127}},  {1.0f, -1.8f, {0, 128, 0}}};
  for (const auto& c : cases)
    EXPECT_TRUE(near(s.at(c.x, c.y, 10), c.rgb)) << c.x << "," << c.y << ": " << describe(s.at(c.x, c.y, 10));
}

TEST_F(ObjectRendering, TexturesLieOnTheModelTheRightWayRound) {
  ObjectScene s;
  // s runs along +x and t along +y of the square, texel row 0 at t = 0.
  s.place(0, quadrant_square, 0, 0, 4);
  ASSERT_TRUE(s.frame());
  s.rig.save("object_quadrants.png");
  const struct {
    float x, y;
    Rgb rgb;
  } cases[] = {{-0.5f, -0.5f, {255, 0, 0}},
               {0.5f, -0.5f, {0, 255, 0}},
               {-0.5f, 0.5f, {0, 0, 255}},
               {0.5f, 0.5f, {255, 255, 255}}};
  for (const auto& c : cases)
    EXPECT_TRUE(near(s.at(c.x, c.y, 4), c.rgb)) << c.x << "," << c.y << ": " << describe(s.at(c.x, c.y, 4));
}

// The uniform buffers the object sets of each frame slot were written with.
std::vector<VkBuffer>* written_uniform_buffers = nullptr;
PFN_vkUpdateDescriptorSets real_update_descriptor_sets = nullptr;
VKAPI_ATTR void VKAPI_CALL record_uniform_writes(VkDevice device, std::uint32_t write_count,
                                                 const VkWriteDescriptorSet* writes, std::uint32_t copy_count,
                                                 const VkCopyDescriptorSet* copies) {
  for (std::uint32_t i = 0; i < write_count; ++i)
    if (writes[i].descriptorType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
      for (std::uint32_t j = 0; j < writes[i].descriptorCount; ++j)
        written_uniform_buffers->push_back(writes[i].pBufferInfo[j].buffer);
  real_update_descriptor_sets(device, write_count, writes, copy_count, copies);
}

// The host writes each frame's node blocks while the frame before may still read its own, so the
// two frame slots never share a uniform buffer. A shared one draws right on a driver that finishes
// each frame before the next is built (as the software one here does), so the sets show it.
TEST_F(ObjectRendering, EachFrameInFlightBindsUniformBuffersOfItsOwn) {
  ObjectScene s;
  s.place(0, red_square, -1, 0, 10);
  s.place(1, green_square, 1, 0, 10);
  std::array<std::vector<VkBuffer>, 2> by_slot;
  auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
  real_update_descriptor_sets = d.vkUpdateDescriptorSets;
  d.vkUpdateDescriptorSets = record_uniform_writes;
  for (int i = 0; i < 2; ++i) {
    written_uniform_buffers = &by_slot[s.rig.manager.frame_index];
    ASSERT_TRUE(s.frame());
  }
  d.vkUpdateDescriptorSets = real_update_descriptor_sets;
  written_uniform_buffers = nullptr;
  ASSERT_EQ(by_slot[0].size(), 2u);
  ASSERT_EQ(by_slot[1].size(), 2u);
  for (const VkBuffer b : by_slot[0]) {
    EXPECT_EQ(b, by_slot[0][0]) << "one buffer per slot";
    EXPECT_EQ(std::count(by_slot[1].begin(), by_slot[1].end(), b), 0) << "slot 1 binds slot 0's buffer";
  }
  EXPECT_TRUE(near(s.at(1, 0, 10), {0, 255, 0}));
}

TEST_F(ObjectRendering, DescriptorSetsAreRewrittenOnlyWhenTheChangeCountMoves) {
  ObjectScene s;
  s.place(0, red_square, -1, 0, 10);
  s.place(1, green_square, 1, 0, 10);
  // Both frames in flight write both nodes' sets once; later frames bind what they wrote.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.renderer.sets_written, 4u);
  EXPECT_TRUE(near(s.at(1, 0, 10), {0, 255, 0}));

  // A texture override without a new change count keeps the old set: still green.
  s.nodes[1].texture_override = 2;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.renderer.sets_written, 4u);
  EXPECT_TRUE(near(s.at(1, 0, 10), {0, 255, 0})) << describe(s.at(1, 0, 10));
  // With it, each frame in flight rewrites that node's set once: now blue.
  ++s.nodes[1].change_count;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.renderer.sets_written, 6u);
  EXPECT_TRUE(near(s.at(1, 0, 10), {0, 0, 255})) << describe(s.at(1, 0, 10));

  // Another model at the same node index gets its own set.
  s.nodes[1].model = s.model(red_square);
  s.nodes[1].texture_override = -1;
  ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.renderer.sets_written, 7u);

  // After the frame's large pool is reset, every drawn node's set is written anew.
  ASSERT_TRUE(s.frame(true));
  EXPECT_EQ(s.renderer.sets_written, 9u);
  EXPECT_TRUE(near(s.at(1, 0, 10), {255, 0, 0})) << describe(s.at(1, 0, 10));
}

TEST_F(ObjectRendering, ObjectSetsFillTheFirstPoolOfTheFrameAllocator) {
  ObjectScene s;
  // Forty squares, each with a set of its own, all from the first pool of 1000 sets.
  for (std::int32_t i = 0; i < 40; ++i)
    s.place(i, Model(i % 3), float(i % 8) - 4.0f, float(i / 8) - 2.0f, 20);
  ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.renderer.sets_written, 40u);
  const DescriptorAllocator& pool = *s.large[0];
  EXPECT_TRUE(pool.full_pools.empty());
  EXPECT_EQ(pool.ready_pools.size(), 1u);
}

TEST_F(ObjectRendering, CachedSetsFollowReplacedTexturesAndModels) {
  ObjectScene s;
  s.place(0, red_square, -1, 0, 10);
  s.place(1, green_square, 1, 0, 10);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(s.frame());
  ASSERT_TRUE(near(s.at(1, 0, 10), {0, 255, 0}));

  // A streamed frame or a reload replaces the image in the live bank; the old one goes to the
  // deletion queue and is destroyed once no frame in flight uses it. The node's change count
  // stays, yet every frame from now on samples the new image.
  const AssetHandle green = make_asset_handle(s.bank, 1), blue = make_asset_handle(s.bank, 2);
  s.rig.textures.put_image(green, s.rig.textures.take_image(blue));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(s.frame());
    EXPECT_TRUE(near(s.at(1, 0, 10), {0, 0, 255})) << i << ": " << describe(s.at(1, 0, 10));
  }

  // The same holds for a model bank reloaded in place: the new models' slot tables are bound.
  s.models.upload(*get_object_loader(s.bank));
  const std::uint64_t written = s.renderer.sets_written;
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(s.frame());
  EXPECT_EQ(s.renderer.sets_written, written + 4);
}

} // namespace
} // namespace tvl
