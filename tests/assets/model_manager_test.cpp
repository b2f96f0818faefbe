// Model manager and geometry conversion: a hand-worked model read back from its GPU buffers, models
// without parts or with short parts, damaged geometry, updates and releases.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "assets/gpu_model.hpp"
#include "assets/object_loader.hpp"
#include "gpu_asset_fixture.hpp"
#include "render/deferred_submissions.hpp"
#include "render/gpu_buffer.hpp"
#include "render/vulkan_context.hpp"

namespace tvl {
namespace {

using test::GpuAssetTest;
using test::RomGroup;
using test::RomObject;
using test::RomPart;
using test::RomTexture;
using test::RomTriangle;

using ModelManagerTest = GpuAssetTest;

RomTexture plain_texture(std::string name, std::uint16_t width, std::int32_t flags) {
  RomTexture t;
  t.name = std::move(name);
  t.width = width;
  t.format = 3;
  t.sampler_flags = flags;
  t.texels.assign(std::size_t(width) * t.height, 0x80);
  return t;
}

// Level of detail 0: a triangle of texture 0 and one of texture 1 sharing two corners, and a vertex linked to
// the one before it. Level of detail 1: a triangle of texture 1 without normals.
RomObject worked_object() {
  RomObject o;
  o.name = "WORKED";
  RomPart p0;
  p0.vertices = {
      {0, 0, 0, 16, 32, 0, 0}, {1, 0, 0, 32, 0, 0, 55}, {0, 1, 0, 0, 64, 0, 0}, {9, 9, 9, 8, 8, 0xFFFF, 100}};
  p0.normals = {{0, 1, 0}, {0, 0.5f, 0}, {0, 0.25f, 0}, {0, 2, 0}};
  p0.triangles = {{0, 1, 2, 0}, {1, 2, 3, 1}};
  RomPart p1;
  p1.vertices = {{0, 0, 1, 256, 128, 0, 0}, {1, 0, 1, 0, 0, 0, 0}, {0, 1, 1, 128, 0, 0, 0}};
  p1.triangles = {{0, 1, 2, 1}};
  o.parts = {p0, p1};
  return o;
}

ObjectVertex vertex(std::array<float, 3> p, float ny, std::array<float, 2> tc, int slot, float shade,
                    std::uint32_t colour) {
  ObjectVertex v;
  std::memcpy(v.position, p.data(), sizeof v.position);
  v.normal[1] = ny;
  std::memcpy(v.texcoord, tc.data(), sizeof v.texcoord);
  v.texture_slot = slot;
  v.sampler_slot = slot;
  v.shade = shade;
  v.colour = colour;
  return v;
}

template <class T>
std::vector<T> read_back(VulkanContext& context, const GpuBuffer& buffer, std::size_t count) {
  const std::vector<std::uint8_t> bytes = test::read_buffer(context, buffer.buffer, count * sizeof(T));
  std::vector<T> out(count);
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

bool same_bytes(const std::vector<ObjectVertex>& a, const std::vector<ObjectVertex>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ObjectVertex)) == 0;
}

TEST_F(ModelManagerTest, WorkedConversionReachesTheGpuBuffers) {
  RomGroup group;
  group.mode = 1;
  group.textures = {plain_texture("A", 8, 0), plain_texture("B", 16, 2)};
  group.objects = {worked_object()};
  write("WORKED", group);
  // A group's batched upload is submitted ahead of the frames that draw it, never waited for.
  const std::uint64_t waits = upload_host_waits();
  const int index = load_asset_group("WORKED", true);
  EXPECT_EQ(upload_host_waits(), waits);
  EXPECT_GT(context->uploads().pending(), 0u);

  const GpuModel* model = models->get_model(make_asset_handle(index, 0));
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(model->vertex_buffer && model->index_buffer);
  // Colours are 255 - shade in bytes 0 to 2; texture 0 scales by 1/256, texture 1 (2:1) by 1/256 and 1/128.
  const std::vector<ObjectVertex> want = {
      vertex({0, 0, 0}, 1.0f, {0.0625f, 0.125f}, 0, 1.75f, 0x00FFFFFF),
      vertex({1, 0, 0}, 0.5f, {0.125f, 0}, 0, 1.75f, 0x00C8C8C8),
      vertex({0, 1, 0}, 0.25f, {0, 0.25f}, 0, 1.75f, 0x00FFFFFF),
      // Linked to vertex 2: its position and normal, its own colour and coordinates.
      vertex({0, 1, 0}, 0.25f, {0.03125f, 0.0625f}, 1, 1.0f, 0x009B9B9B),
      // Copies of vertices 1 and 2 for texture 1.
      vertex({1, 0, 0}, 0.5f, {0.125f, 0}, 1, 1.0f, 0x00C8C8C8),
      vertex({0, 1, 0}, 0.25f, {0, 0.5f}, 1, 1.0f, 0x00FFFFFF),
      // Level of detail 1 has no normals: normal (0, 1, 0), shade 3.
      vertex({0, 0, 1}, 1.0f, {1, 1}, 1, 3.0f, 0x00FFFFFF),
      vertex({1, 0, 1}, 1.0f, {0, 0}, 1, 3.0f, 0x00FFFFFF),
      vertex({0, 1, 1}, 1.0f, {0.5f, 0}, 1, 3.0f, 0x00FFFFFF),
  };
  const std::vector<std::uint16_t> want_indices = {0, 1, 2, 4, 5, 3, 0, 1, 2};
  EXPECT_TRUE(same_bytes(read_back<ObjectVertex>(*context, *model->vertex_buffer, want.size()), want));
  EXPECT_EQ(read_back<std::uint16_t>(*context, *model->index_buffer, want_indices.size()), want_indices);
  ASSERT_EQ(model->parts.size(), 2u);
  EXPECT_EQ(model->parts[0].first_vertex, 0u);
  EXPECT_EQ(model->parts[0].vertex_count, 6u);
  EXPECT_EQ(model->parts[1].first_vertex, 6u);
  EXPECT_EQ(model->parts[1].first_index, 6u);
  EXPECT_EQ(model->parts[1].index_count, 3u);
  EXPECT_TRUE(model->indexed);
  EXPECT_EQ(model->texture_slots, (std::vector<std::uint16_t>{0, 1}));
  const std::uint16_t aniso = std::uint16_t(samplers->anisotropy_enable << 6);
  EXPECT_EQ(model->sampler_slots, (std::vector<std::uint16_t>{aniso, std::uint16_t(aniso | 8)}));
  EXPECT_EQ(model->loader_index, index);
  EXPECT_EQ(model->vertex_hash, hash_vertices(want));
  EXPECT_EQ(model->index_hash, hash_indices(want_indices));
  EXPECT_EQ(hash_indices({}), 0u);
}

TEST_F(ModelManagerTest, ModelsWithoutPartsHaveNoBuffersAndShortPartsNoModel) {
  RomGroup group;
  group.textures = {plain_texture("A", 8, 0)};
  RomObject empty;
  empty.name = "EMPTY";
  RomObject two = test::make_triangle_object("TWO");
  two.parts[0].vertices.pop_back();
  two.parts[0].triangles.clear();
  group.objects = {empty, two, test::make_triangle_object("TRI")};
  write("MIXED", group);
  const int index = load_asset_group("MIXED", true);

  const GpuModel* none = models->get_model(make_asset_handle(index, 0));
  ASSERT_NE(none, nullptr) << "a model without parts is uploaded, as a model without buffers";
  EXPECT_FALSE(none->vertex_buffer);
  EXPECT_FALSE(none->index_buffer);
  EXPECT_TRUE(none->parts.empty());
  EXPECT_EQ(models->get_model(make_asset_handle(index, 1)), nullptr);
  EXPECT_TRUE(models->get_model(make_asset_handle(index, 2))->vertex_buffer);
  for (const AssetHandle h : {make_asset_handle(index, 3), make_asset_handle(index, 1 << 20),
                              make_asset_handle(-1, 0), make_asset_handle(300, 0)})
    EXPECT_EQ(models->get_model(h), nullptr);

  // Once the bank's upload is done, a release waits only for the frames in flight.
  context->device.waitIdle();
  context->collect_finished_uploads();
  models->release_bank(index);
  EXPECT_TRUE(models->models[std::size_t(index)].empty());
  EXPECT_EQ(release_queue().buffers.size(), 2u) << "the triangle's two buffers, released not destroyed";
  models->release_bank(index);
  EXPECT_EQ(release_queue().buffers.size(), 2u);
  release_queue().flush();
}

TEST_F(ModelManagerTest, ModelBuffersShareDeviceAllocations) {
  RomGroup group;
  group.textures = {plain_texture("A", 8, 0)};
  for (int i = 0; i < 32; ++i) group.objects.push_back(test::make_triangle_object("M" + std::to_string(i)));
  write("MANY", group);
  const std::size_t before = context->allocator->device_allocation_count();
  const int index = load_asset_group("MANY", true);
  ASSERT_NE(models->get_model(make_asset_handle(index, 31)), nullptr);
  // Thirty-two vertex buffers come out of a block or two, not one device allocation each.
  EXPECT_LE(context->allocator->device_allocation_count() - before, 4u);
}

TEST_F(ModelManagerTest, DamagedGeometryFailsTheUploadAndLeavesTheBank) {
  struct Case {
    const char* name;
    RomTriangle triangle;
    std::uint16_t link;
    const char* message;
  };
  const Case cases[] = {
      {"TEXTURE", {0, 1, 2, 5}, 0, "Object model \"BAD\" part 0: triangle 0 names texture 5 of 1"},
      {"LINK", {0, 1, 2, 0}, 1, "Object model \"BAD\" part 0: vertex 0 links to 1, not an earlier vertex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RomGroup group;
    group.textures = {plain_texture("A", 8, 0)};
    RomObject bad = test::make_triangle_object("BAD");
    bad.parts[0].triangles = {c.triangle};
    bad.parts[0].vertices[0].link = c.link;
    group.objects = {test::make_triangle_object("GOOD"), bad};
    write(c.name, group);
    test::expect_runtime_error([&] { load_asset_group(c.name, true); }, c.message);
    const int index = get_or_create_object_loader(c.name)->index();
    EXPECT_EQ(models->get_model(make_asset_handle(index, 0)), nullptr) << "the bank is left as it was";
  }

  // A model naming more textures than one draw binds is refused, not drawn past the arrays.
  {
    RomGroup wide;
    RomObject o = test::make_triangle_object("WIDE");
    for (std::uint16_t t = 0; t < 46; ++t) {
      wide.textures.push_back(plain_texture("T" + std::to_string(t), 8, 0));
      o.parts[0].triangles.push_back({0, 1, 2, t});
    }
    o.parts[0].triangles.erase(o.parts[0].triangles.begin());
    wide.objects = {o};
    write("WIDE", wide);
    test::expect_runtime_error([&] { load_asset_group("WIDE", true); },
                               "Object model \"WIDE\": 46 textures, more than the 45 one draw binds");
  }

  // objects.rom's corners are checked as it is read; game code can still damage a model in place.
  RomGroup group;
  group.textures = {plain_texture("A", 8, 0)};
  group.objects = {test::make_triangle_object("BAD")};
  write("CORNER", group);
  const int index = load_asset_group("CORNER", true);
  ObjectModel& model = *get_model_by_handle(make_asset_handle(index, 0));
  const std::uint64_t hash = models->get_model(model.handle)->vertex_hash;
  model.parts[0].triangles[0].v[2] = 7;
  test::expect_runtime_error([&] { models->update(model); },
                             "Object model \"BAD\" part 0: triangle 0 names vertex 7 of 3");
  EXPECT_EQ(models->get_model(model.handle)->vertex_hash, hash);
  EXPECT_TRUE(release_queue().empty());
}

TEST_F(ModelManagerTest, UpdatesReuploadOnlyWhatChanged) {
  RomGroup group;
  group.textures = {plain_texture("A", 8, 0)};
  group.objects = {test::make_triangle_object("TRI")};
  write("UPD", group);
  const int index = load_asset_group("UPD", true);
  const AssetHandle handle = make_asset_handle(index, 0);
  ObjectModel& model = *get_model_by_handle(handle);
  GpuModel& gpu_model = *models->get_model(handle);
  const GpuBuffer* vertices = gpu_model.vertex_buffer.get();
  const GpuBuffer* indices = gpu_model.index_buffer.get();

  models->update(model);
  EXPECT_TRUE(release_queue().empty()) << "unchanged geometry records nothing";

  model.parts[0].vertices[0].x = 5.0f;
  models->update(model);
  EXPECT_EQ(gpu_model.vertex_buffer.get(), vertices) << "a buffer large enough is rewritten";
  EXPECT_EQ(gpu_model.index_buffer.get(), indices);
  EXPECT_TRUE(release_queue().empty()) << "the staging buffer stays with its upload";
  EXPECT_GE(context->uploads().pending(), 1u);
  EXPECT_EQ(read_back<ObjectVertex>(*context, *vertices, 1)[0].position[0], 5.0f);

  // More vertices than the buffer holds: a new buffer, the old one released.
  model.parts[0].vertices.push_back(model.parts[0].vertices[2]);
  model.parts[0].triangles.push_back({{1, 2, 3}, 0});
  models->update(model);
  EXPECT_NE(gpu_model.vertex_buffer.get(), vertices);
  EXPECT_EQ(gpu_model.parts[0].vertex_count, 4u);
  // Held past the pending upload too while it runs: as buffers or as callbacks holding them.
  EXPECT_EQ(release_queue().buffers.size() + release_queue().callbacks.size(), 2u)
      << "the old vertex and index buffers";

  ObjectModel stranger = model;
  stranger.handle = make_asset_handle(index + 1, 0);
  std::vector<std::unique_ptr<GpuBuffer>> retired;
  EXPECT_THROW(gpu_model.update(*get_object_loader(index), stranger, *samplers, retired),
               std::invalid_argument);

  // A model beyond the bank grows it to exactly its index + 1.
  ObjectModel extra = model;
  extra.handle = make_asset_handle(index, 4);
  models->update(extra);
  EXPECT_EQ(models->models[std::size_t(index)].size(), 5u);
  EXPECT_TRUE(models->get_model(extra.handle)->vertex_buffer);
  context->device.waitIdle();
  release_queue().flush();
}

// A game that changes a model in place (a triangle's texture, say) or makes a model of an empty
// slot goes on drawing meanwhile: the upload is submitted, never waited for, and the next thing
// submitted on the queue (a frame, here a read-back) already sees it.
TEST_F(ModelManagerTest, ModelCreatesAndUpdatesReachTheGpuWithoutAWait) {
  RomGroup group;
  group.textures = {plain_texture("A", 8, 0)};
  group.objects = {test::make_triangle_object("TRI")};
  write("NOWAIT", group);
  const int index = load_asset_group("NOWAIT", true);
  ObjectModel& model = *get_model_by_handle(make_asset_handle(index, 0));
  ObjectModel fresh = model;
  fresh.handle = make_asset_handle(index, 2);
  fresh.parts[0].vertices[1].y = -3.0f;

  const std::uint64_t waits = upload_host_waits();
  model.parts[0].vertices[0].x = 7.0f;
  models->update(model);
  models->update(fresh);
  EXPECT_EQ(upload_host_waits(), waits) << "an update or create waited for the GPU";
  EXPECT_GE(context->uploads().pending(), 1u);

  EXPECT_EQ(
      read_back<ObjectVertex>(*context, *models->get_model(model.handle)->vertex_buffer, 1)[0].position[0],
      7.0f);
  EXPECT_EQ(
      read_back<ObjectVertex>(*context, *models->get_model(fresh.handle)->vertex_buffer, 2)[1].position[1],
      -3.0f);
  // Their fences have signalled by now (the read-backs came later on the queue): the staging goes.
  context->collect_finished_uploads();
  EXPECT_EQ(context->uploads().pending(), 0u);
}

// A model released while its upload is still pending is destroyed only after that upload, even
// when the frame's deletion queue is emptied first (the validation layer reports a buffer
// destroyed while a submission uses it).
TEST_F(ModelManagerTest, AModelReleasedBeforeItsUploadIsDoneOutlivesIt) {
  RomGroup group;
  group.textures = {plain_texture("A", 8, 0)};
  group.objects = {test::make_triangle_object("TRI")};
  write("EARLY", group);
  const int index = load_asset_group("EARLY", false);
  ObjectModel& model = get_object_loader(index)->get_model(0);
  models->update(model);
  ASSERT_EQ(context->uploads().pending(), 1u);
  models->release_bank(index);
  release_queue().flush();
  context->device.waitIdle();
  context->collect_finished_uploads();
  EXPECT_EQ(context->uploads().pending(), 0u);
}

} // namespace
} // namespace tvl
