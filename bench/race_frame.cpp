// One race-like frame on the main thread: a generated track of road segments and scenery, eight
// cars with four wheels each driving along it, and a race HUD of overlay sprites, recorded and
// presented with vsync off in the main loop's order. The CPU time is the main thread's own (the
// GPU, a software one included, runs elsewhere); the budget counter puts it beside a 60 Hz frame.
//
// Run it under a display with a Vulkan driver, for instance:
//   bash scripts/with-test-env.sh env TARNVALE_VALIDATION=0 build-test/bench/tvl_benchmarks
//   --benchmark_filter=BM_RaceFrame
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include "assets/model_manager.hpp"
#include "assets/object_loader_registry.hpp"
#include "assets/texture_manager.hpp"
#include "core/app_globals.hpp"
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "core/settings_records.hpp"
#include "game/camera_control.hpp"
#include "game/object_draw_lists.hpp"
#include "game/object_tree.hpp"
#include "game/render_state.hpp"
#include "game/scene_lighting.hpp"
#include "render/deletion_queue.hpp"
#include "render/descriptor_allocator.hpp"
#include "render/frame_context.hpp"
#include "render/object_renderer.hpp"
#include "render/overlay_image_renderer.hpp"
#include "render/quad_batcher.hpp"
#include "render/quad_renderer.hpp"
#include "render/render_camera.hpp"
#include "render/sampler_cache.hpp"
#include "render/scene_buffers.hpp"
#include "render/scene_uniforms.hpp"
#include "render/swapchain.hpp"
#include "render/swapchain_manager.hpp"
#include "render/view_state.hpp"
#include "render/vulkan_context.hpp"
#include "render/world_quad_batcher.hpp"
#include "render/world_quad_renderer.hpp"
#include "support/asset_rom_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tvl;

constexpr int window_width = 1280;
constexpr int window_height = 720;
constexpr int car_count = 8;
constexpr int segment_count = 600;
constexpr int scenery_count = 400;
constexpr float segment_length = 20.0f;
// A frame that takes 4 ms of CPU time is 4 / 16.667 = 0.24 of this.
constexpr double frame_budget_ms = 1000.0 / 60.0;

// Texels that differ per texel (a checker of two colours), as real textures do.
test::RomTexture checker(std::string name, std::uint16_t size, std::uint16_t a, std::uint16_t b) {
  test::RomTexture t;
  t.name = std::move(name);
  t.width = size;
  t.height = size;
  t.format = 10;
  for (std::uint16_t y = 0; y < size; ++y)
    for (std::uint16_t x = 0; x < size; ++x) {
      // Cells are 4 x 4 texels, so a 64-texel texture has 16 x 16 of them. Texel (4, 0) gives 1 +
      // 0, odd, and takes a; (4, 4) gives 1 + 1, even, and takes b.
      const std::uint16_t texel = ((x / 4 + y / 4) & 1) != 0 ? a : b;
      // Low byte first: 0x4208 is stored as 08, 42.
      t.texels.push_back(std::uint8_t(texel & 0xFF));
      t.texels.push_back(std::uint8_t(texel >> 8));
    }
  return t;
}

// A box of six textured faces (twelve triangles), faces using textures first..first+2.
test::RomObject box(std::string name, float w, float h, float l, std::uint16_t first, float radius) {
  test::RomObject o;
  o.name = std::move(name);
  o.radius = radius;
  o.draw_distance = 3000.0f;
  test::RomPart p;
  // The box is centred on its origin in x and z but stands on y = 0, so a node's position is the
  // middle of its base.
  const float x = w / 2, z = l / 2;
  // The vertex index works as three bits: 1 picks the +x side, 2 the top and 4 the +z end. Vertex
  // 6 is therefore (-x, h, z). The face table below relies on this order.
  p.vertices = {{-x, 0, -z, 0, 0}, {x, 0, -z, 1, 0}, {-x, h, -z, 0, 1}, {x, h, -z, 1, 1},
                {-x, 0, z, 0, 0},  {x, 0, z, 1, 0},  {-x, h, z, 0, 1},  {x, h, z, 1, 1}};
  const std::uint16_t faces[6][4] = {{0, 2, 1, 3}, {5, 7, 4, 6}, {4, 6, 0, 2},
                                     {1, 3, 5, 7}, {2, 6, 3, 7}, {4, 0, 5, 1}};
  // Each face a, b, c, d becomes triangles a-b-c and c-b-d, which share the edge b-c and wind the
  // same way. The texture repeats every three faces, so the group must hold textures first to
  // first + 2: the tree with first = 1 uses 1, 2 and 3 of the track's four.
  for (int f = 0; f < 6; ++f) {
    const auto t = std::uint16_t(first + f % 3);
    p.triangles.push_back({faces[f][0], faces[f][1], faces[f][2], t});
    p.triangles.push_back({faces[f][2], faces[f][1], faces[f][3], t});
  }
  o.parts.push_back(p);
  // A coarser level past 400 units: the same box.
  o.parts[0].switch_distance = 400.0f;
  // The distance was set on the copy in parts[0], not on p, so this second part keeps the default
  // switch distance.
  o.parts.push_back(p);
  return o;
}

// A flat road segment of 8 x 4 quads.
test::RomObject road(std::string name, std::uint16_t texture) {
  // The strip is 16 wide, centred in x, and runs from z = 0 to segment_length, so segments placed
  // one length apart meet without a gap.
  test::RomObject o;
  o.name = std::move(name);
  o.radius = segment_length;
  o.draw_distance = 3000.0f;
  test::RomPart p;
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 8; ++i)
      p.vertices.push_back(
          {float(i) * 2.0f - 8.0f, 0.0f, float(j) * segment_length / 4, float(i) / 8.0f, float(j) / 4.0f});
  for (std::uint16_t j = 0; j < 4; ++j)
    for (std::uint16_t i = 0; i < 8; ++i) {
      // Rows hold 9 vertices, one more than the 8 quads, hence the stride of 9. The last quad (j =
      // 3, i = 7) starts at 34 and ends at 44, the last of the 45 vertices.
      const auto v = std::uint16_t(j * 9 + i);
      p.triangles.push_back({v, std::uint16_t(v + 9), std::uint16_t(v + 1), texture});
      p.triangles.push_back({std::uint16_t(v + 1), std::uint16_t(v + 9), std::uint16_t(v + 10), texture});
    }
  o.parts.push_back(p);
  return o;
}

// The window, the renderers and the scene; everything the main loop holds for a race.
struct RaceFrame {
  // Each step needs the ones before it: the settings file before the configuration, the window
  // before the context, the swapchain before the renderers that take its render pass and sample
  // count, and all of them before the scene, whose models and textures are uploaded through the
  // managers.
  RaceFrame() {
    std::ofstream(dir.path() / "tarnvale.toml") << "[display]\n";
    config = std::make_unique<Config>(dir.path() / "tarnvale.toml", false);
    config->set_asset_folder(dir.path());
    store = std::make_unique<AssetStore>(config.get());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
    window = SDL_CreateWindow("race frame", 0, 0, window_width, window_height, SDL_WINDOW_VULKAN);
    if (window == nullptr) throw std::runtime_error(SDL_GetError());
    context = std::make_unique<VulkanContext>(window);
    manager = std::make_unique<SwapchainManager>(window, &resized, *context, display);
    // Vsync off: the frame rate is what the CPU and the GPU make of it.
    manager->settings.present_mode = vk::PresentModeKHR::eImmediate;
    // Must follow the change of present mode, which this call is to pick up, and come before the
    // render pass and sample count are read below.
    manager->recreate_swapchain();
    deletion = std::make_unique<DeletionQueues>(manager.get());
    samplers = std::make_unique<SamplerCache>(*context, display);
    textures = std::make_unique<TextureManager>(*context, *samplers, *deletion);
    models = std::make_unique<ModelManager>(*context, *samplers, *deletion);
    scene = std::make_unique<SceneBuffers>(*context);
    // Needs the scene buffers, whose layout and uniform buffers the scene sets use.
    build_allocators();
    quads = std::make_unique<QuadBatcher>(*context, *deletion);
    world_quads = std::make_unique<WorldQuadBatcher>(*context, *deletion);
    const vk::RenderPass pass = manager->swapchain->render_pass;
    samples = manager->swapchain->sample_count();
    overlay =
        std::make_unique<OverlayImageRenderer>(*context, pass, scene->layout, samples, *textures, *samplers);
    quad_renderer =
        std::make_unique<QuadRenderer>(*context, pass, scene->layout, samples, *textures, *samplers);
    world_quad_renderer =
        std::make_unique<WorldQuadRenderer>(*context, pass, scene->layout, samples, *textures);
    objects = std::make_unique<ObjectRenderer>(*context, pass, scene->layout, samples, *models, *textures,
                                               *samplers);
    active_game = 1;
    build_scene();
  }

  ~RaceFrame() {
    // The GPU may still be working on the last frames; nothing they use can be destroyed before
    // this returns.
    context->wait_idle();
    game::clear_overlay_images();
    game::object_tree.reset();
    unload_all_asset_groups(app);
    objects.reset();
    world_quad_renderer.reset();
    quad_renderer.reset();
    overlay.reset();
    world_quads.reset();
    quads.reset();
    small = {};
    large = {};
    global.reset();
    scene.reset();
    models.reset();
    textures.reset();
    samplers.reset();
    // Runs after the renderers, batchers and managers are gone, so that whatever they queued for
    // deletion is also released, and while the context that owns the device still exists.
    deletion->flush_all();
    deletion.reset();
    // The deletion queues were given a pointer to this manager, so it goes after them; the context
    // it was built on goes after it, and the window last.
    manager.reset();
    context.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    AssetStore::clear_instance();
    active_game = 0;
  }

  void build_allocators() {
    DescriptorAllocatorBuilder scene_builder(*context, 2);
    scene_builder.set_max_sets(4);
    scene_builder.add_ratio(vk::DescriptorType::eUniformBuffer, 1.0f);
    global = scene_builder.build();
    // One scene set per frame slot, so the block for one frame can be written while the GPU may
    // still read the other's.
    for (auto& set : scene_sets) global->allocate(scene->layout, 0, set);
    scene->write_sets(scene_sets);
    // One pool per frame slot, with one image and one uniform buffer descriptor per set on
    // average. frame() empties the slot's pool before using it again.
    for (auto& pool : small) {
      DescriptorAllocatorBuilder builder(*context, 2);
      builder.set_max_sets(1000);
      builder.add_ratio(vk::DescriptorType::eCombinedImageSampler, 1.0f);
      builder.add_ratio(vk::DescriptorType::eUniformBuffer, 1.0f);
      pool = builder.build();
    }
    // Also one per frame slot, but frame() does not reset these: the sets written for the nodes in
    // the first frames stay in use. The object renderer supplies the ratios itself, so they follow
    // its own set layout.
    for (auto& pool : large) {
      DescriptorAllocatorBuilder builder(*context, 4);
      builder.set_max_sets(1000);
      ObjectRenderer::add_pool_ratios(builder);
      pool = builder.build();
    }
  }

  void build_scene() {
    test::RomGroup track;
    track.mode = 1;
    track.textures = {checker("ASPHALT", 64, 0x4208, 0x630C), checker("KERB", 32, 0xF800, 0xFFFF),
                      checker("GRASS", 64, 0x03E0, 0x0400), checker("ROCK", 32, 0x8410, 0x6B4D)};
    // The order gives the model indices used below: 0 and 1 are the roads, 2 the tree and 3 the
    // rock.
    track.objects = {road("ROAD_A", 0), road("ROAD_B", 1), box("TREE", 3, 8, 3, 1, 6),
                     box("ROCK", 6, 3, 5, 1, 5)};
    test::write_group(dir.path(), "TRACK", track);
    test::RomGroup cars;
    cars.mode = 1;
    // Each paint shifts the same five bits into another place: 0x001F, 0x03E0, 0x7C00.
    for (int i = 0; i < 3; ++i)
      cars.textures.push_back(
          checker("PAINT" + std::to_string(i), 32, std::uint16_t(0x1F << (i * 5)), 0xFFFF));
    cars.objects = {box("BODY", 2, 1.2f, 4.5f, 0, 3), box("WHEEL", 0.4f, 0.7f, 0.7f, 0, 0.6f)};
    test::write_group(dir.path(), "CARS", cars);
    test::RomGroup hud;
    hud.mode = 1;
    // The digits differ by one in their first colour, from 0xFFE0 down to 0xFFD7, so no two
    // textures have the same contents.
    for (int i = 0; i < 10; ++i)
      hud.textures.push_back(checker("DIGIT" + std::to_string(i), 16, std::uint16_t(0xFFE0 - i), 0x0000));
    hud.textures.push_back(checker("SPEEDO", 64, 0xFFFF, 0x001F));
    hud.textures.push_back(checker("MAP", 64, 0x07E0, 0x0000));
    test::write_group(dir.path(), "HUD", hud);

    const int track_bank = load_asset_group("TRACK", false);
    const int car_bank = load_asset_group("CARS", false);
    load_asset_group("HUD", false);
    // The HUD bank is left out: its textures are uploaded by the warm-up frames instead.
    for (const int bank : {track_bank, car_bank}) {
      models->upload(*get_object_loader(bank));
      textures->upload_bank(*get_object_loader(bank));
    }

    game::object_tree.reset();
    reset_view_projection();
    // 600 segments of 20 make a road 12000 long, alternating between the two road models.
    for (int i = 0; i < segment_count; ++i)
      game::object_tree.create_node(make_asset_handle(track_bank, i % 2), {0, 0, float(i) * segment_length},
                                    game::identity_matrix3, -1, 0, 0);
    // Pieces stand 30 apart, so 400 of them cover the same 12000 as the road. They lie 14 to 32
    // from the centre, clear of the road's half width of 8. The model follows i / 2 because the
    // side already follows i & 1; using i % 2 for both would put every tree on one side. Piece 5
    // is a tree at x = 29, z = 150.
    for (int i = 0; i < scenery_count; ++i) {
      const float side = (i & 1) != 0 ? 1.0f : -1.0f;
      game::object_tree.create_node(
          make_asset_handle(track_bank, 2 + (i / 2) % 2),
          {side * (14.0f + float(i % 7) * 3.0f), 0, float(i) * segment_length * 1.5f}, game::identity_matrix3,
          -1, 0, 0);
    }
    for (int c = 0; c < car_count; ++c) {
      const std::int32_t body = game::object_tree.create_node(
          make_asset_handle(car_bank, 0), car_position(c, 0), game::identity_matrix3, -1, 0, 0);
      // Only the body is remembered. The wheels are its children with positions relative to it, so
      // moving the body is enough to carry them along.
      car_nodes.push_back(body);
      // Bit 0 of w picks the side and bit 1 the end: wheel 3 sits at (1.1, 0, 1.5).
      for (int w = 0; w < 4; ++w)
        game::object_tree.create_node(make_asset_handle(car_bank, 1),
                                      {(w & 1) != 0 ? 1.1f : -1.1f, 0.0f, (w & 2) != 0 ? 1.5f : -1.5f},
                                      game::identity_matrix3, body, 0, 0);
    }

    // The race HUD: speed, lap time, position and lap digits, the speedometer and the map.
    game::add_overlay_image("SPEEDO", 1100, 560);
    game::add_overlay_image("MAP", 40, 520);
    // Three rows of twelve digits, 18 pixels apart across and 24 down. Sprite 25 shows digit 5 at
    // (58, 78).
    for (int i = 0; i < 36; ++i)
      game::add_overlay_image("DIGIT" + std::to_string(i % 10), 40 + (i % 12) * 18, 30 + (i / 12) * 24);
  }

  // Cars in two columns, moving along the road at slightly different speeds.
  static game::Vec3 car_position(int car, int frame) {
    // The position depends on the car and frame number alone, so no error builds up and any frame
    // can be asked for directly.
    const float lane = (car & 1) != 0 ? 3.0f : -3.0f;
    const float speed = 1.5f + 0.05f * float(car);
    // Pairs start 9 apart, and after 2000 frames all cars jump back to the start. Car 7 gets
    // furthest, 40 + 27 + 1999 * 1.85 = 3765.15, well short of the road's end.
    return {lane, 0.0f, 40.0f + float(car / 2) * 9.0f + float(frame % 2000) * speed};
  }

  void move_cars(int frame) {
    for (int c = 0; c < car_count; ++c) {
      game::ObjectNode& n = game::object_tree.node(car_nodes[std::size_t(c)]);
      const game::Vec3 p = car_position(c, frame);
      // Elements 12 to 14 hold the translation; the rotation set at creation stays as it is.
      n.matrix[12] = p.x;
      n.matrix[13] = p.y;
      n.matrix[14] = p.z;
    }
    // Car 0 starts in the rear pair and is the slowest, so a camera 12 behind it keeps all eight
    // cars ahead. By frame 1999 car 7 is about 727 in front of it, past the 400 where the coarser
    // box takes over.
    const game::Vec3 lead = car_position(0, frame);
    game::set_camera({lead.x, 4.0f, lead.z - 12.0f}, game::identity_matrix3);
  }

  // The main loop's frame for the older game, without the shell's UI.
  bool frame(int number) {
    vk::CommandBuffer cb;
    manager->begin_frame(cb);
    // No command buffer means there is nothing to record into, so the frame ends before any batch
    // or pool is touched.
    if (!cb) return false;
    quads->begin_frame();
    // Also places the camera, so it has to come before the view is updated from it.
    move_cars(number);
    world_quads->build_batches(game::world_quads, 0);
    // Both uploads record copies, which Vulkan does not allow inside a render pass, so they come
    // before the pass begins.
    world_quads->upload(cb);
    quads->build_batches();
    quads->upload(cb);
    game::update_view_from_camera();
    const vk::Extent2D extent = manager->swapchain->extent;
    // The max keeps the aspect ratio from dividing by zero when the swapchain has no height.
    camera.set_perspective(view_state.vertical_fov, float(extent.width) / float(std::max(1u, extent.height)),
                           view_state.near_plane, view_state.far_plane);
    camera.update_from_game();

    // Picks this frame's half of everything kept twice: pools, scene sets, uniform blocks and
    // deletion queue. It must stay 0 or 1 to fit the arrays, and one frame must use the same value
    // throughout.
    const std::uint32_t f = manager->frame_index;
    small[f]->reset();
    quad_renderer->begin_frame(f);
    world_quad_renderer->begin_frame(f);
    FrameContext frame;
    frame.frame_index = f;
    frame.game = 1;
    frame.deletion_queue = &deletion->frames[f];
    frame.command_buffer = cb;
    frame.view = &view_state;
    frame.camera = &camera;
    frame.scene_set = scene_sets[f];
    frame.small_allocator = small[f].get();
    frame.large_allocator = large[f].get();
    objects->begin_frame(f, false);
    // The lists live as long as the scene, so last frame's entries are dropped before this frame's
    // are added.
    object_lists.clear_counts();
    view_state.root_node = game::object_tree.root;
    const SceneUniforms block =
        make_scene_uniforms(camera, view_state, game::scene_lighting(), std::int32_t(extent.width),
                            std::int32_t(extent.height), 1.0f, false);
    // The same block goes to the GPU buffer and to the list building below, so culling and shading
    // work from one camera.
    scene->write(f, block);
    game::build_object_draw_lists(object_lists, *objects, frame, block, game::object_tree.nodes);
    game::list_overlay_images(overlay_images);
    overlay->upload(f, overlay_images);
    quad_renderer->upload_texture_info(f, *quads);

    manager->swapchain->begin_render_pass(manager->image_index, cb);
    // List 0 goes before the world quads and list 1 after them; the HUD sprites and screen quads
    // are recorded last, over the finished scene.
    game::draw_object_list(object_lists, *objects, frame, game::object_tree.nodes, 0);
    world_quad_renderer->draw(frame, *world_quads);
    game::draw_object_list(object_lists, *objects, frame, game::object_tree.nodes, 1);
    overlay->draw(frame);
    quad_renderer->draw(frame, *quads);
    manager->swapchain->end_render_pass(cb);
    manager->end_frame();

    // Emptied only after the draws have been recorded from them; otherwise the next frame would
    // draw these quads again.
    world_quads->clear_batches();
    quads->clear_quads();
    quads->end_frame();
    frame.deletion_queue->flush();
    return true;
  }

  // Being the first member it is destroyed last, when the store and configuration that use its
  // files are gone.
  test::TempDir dir{"tvl-race-frame"};
  std::unique_ptr<Config> config;
  std::unique_ptr<AssetStore> store;
  ApplicationFrameState app;
  DisplaySettings display;
  SDL_Window* window = nullptr;
  // The swapchain manager holds the address of this flag, so the destructor releases the manager
  // while the flag still exists.
  std::uint8_t resized = 0;
  std::unique_ptr<VulkanContext> context;
  std::unique_ptr<SwapchainManager> manager;
  std::unique_ptr<DeletionQueues> deletion;
  std::unique_ptr<SamplerCache> samplers;
  std::unique_ptr<TextureManager> textures;
  std::unique_ptr<ModelManager> models;
  std::unique_ptr<SceneBuffers> scene;
  std::unique_ptr<DescriptorAllocator> global;
  std::array<std::unique_ptr<DescriptorAllocator>, 2> small;
  std::array<std::unique_ptr<DescriptorAllocator>, 2> large;
  std::array<vk::DescriptorSet, 2> scene_sets;
  std::unique_ptr<QuadBatcher> quads;
  std::unique_ptr<WorldQuadBatcher> world_quads;
  vk::SampleCountFlagBits samples = vk::SampleCountFlagBits::e1;
  std::unique_ptr<OverlayImageRenderer> overlay;
  std::vector<OverlayImage> overlay_images;
  std::unique_ptr<QuadRenderer> quad_renderer;
  std::unique_ptr<WorldQuadRenderer> world_quad_renderer;
  std::unique_ptr<ObjectRenderer> objects;
  game::ObjectDrawLists object_lists;
  RenderCamera camera{1.0f};
  std::vector<std::int32_t> car_nodes;
};

// This clock runs only while the calling thread is executing, so time spent blocked on the GPU or
// display, and the work of driver threads, is not counted.
double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_RaceFrame(benchmark::State& state) {
  // Google Benchmark may call this function several times while it settles on an iteration count.
  // Each call builds and tears down the whole scene, outside the timed loop.
  RaceFrame race;
  int number = 0;
  // The first frames upload the HUD's textures and write every node's sets once per frame slot.
  for (; number < 4; ++number) race.frame(number);
  const double cpu_start = thread_cpu_seconds();
  // The number goes on from the warm-up's 4, so the cars keep moving smoothly into the measured
  // frames.
  for (auto _ : state) benchmark::DoNotOptimize(race.frame(number++));
  // Averages over the measured frames; the warm-up came before cpu_start and is left out.
  const double cpu_ms =
      (thread_cpu_seconds() - cpu_start) * 1000.0 / double(std::max<std::int64_t>(1, state.iterations()));
  std::size_t drawn = 0;
  // Reads the flags as the last frame left them, so the count describes that one frame and not an
  // average.
  for (const game::ObjectNode& n : game::object_tree.nodes)
    drawn += (n.in_tree == 1 && (n.flags & 0x4u) != 0) ? 1 : 0;
  state.counters["nodes_drawn"] = double(drawn);
  state.counters["overlay_sprites"] = double(game::overlay_images.size());
  state.counters["main_thread_cpu_ms"] = cpu_ms;
  // 0 where the surface offers no immediate mode and the frames wait for vsync after all.
  const auto modes =
      query_swapchain_support(race.context->physical_device, race.context->surface).present_modes;
  state.counters["vsync_off"] = std::count(modes.begin(), modes.end(), vk::PresentModeKHR::eImmediate) != 0;
  // Against a 60 Hz frame: 1.0 spends the whole 16.7 ms on the main thread.
  state.counters["of_16_7_ms"] = cpu_ms / frame_budget_ms;
}
// At least three seconds of measuring spreads the average over many frames and camera positions.
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
