// The object renderer's per-frame tree walk over a full tree of 4096 nodes: transforms, culling,
// level of detail, list choice and uniform blocks, without the GPU.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "core/app_globals.hpp"
#include "app/application.hpp"
#include "core/asset_store.hpp"
#include "core/config.hpp"
#include "assets/object_loader_registry.hpp"
#include "game/object_tree.hpp"
#include "game/object_draw_lists.hpp"
#include "render/render_camera.hpp"
#include "render/scene_uniforms.hpp"
#include "support/asset_rom_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace tvl;

constexpr int node_count = 4096;

// 64 parents in the root chain, each with 63 children scattered around the camera, so that
// about half the nodes are in view and the rest fall to the distance and frustum tests.
struct WalkScene {
  WalkScene() {
    std::ofstream(dir.path() / "tarnvale.toml") << "[display]\n";
    config = std::make_unique<Config>(dir.path() / "tarnvale.toml", false);
    config->set_asset_folder(dir.path());
    store = std::make_unique<AssetStore>(config.get());
    test::RomGroup group;
    group.mode = 2;
    for (int i = 0; i < 4; ++i) {
      test::RomObject o = test::make_triangle_object("OBJ" + std::to_string(i));
      o.draw_distance = 400.0f;
      // The second part starts as a copy of the first, 2500 included, and then gets its own
      // distance of 0.
      o.parts[0].switch_distance = 2500.0f;
      o.parts.push_back(o.parts[0]);
      o.parts[1].switch_distance = 0.0f;
      group.objects.push_back(o);
    }
    test::write_group(dir.path(), "WALK", group);
    const int bank = load_asset_group("WALK", false);

    // The fixed seed gives the same scene on each run, so timings can be compared. The three draws
    // per node below are taken in order; adding or swapping one changes every later position.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> spread(-300.0f, 300.0f);
    nodes.resize(node_count);
    for (int i = 0; i < node_count; ++i) {
      game::ObjectNode& n = nodes[std::size_t(i)];
      n.own_index = i;
      n.matrix = identity_matrix;
      n.model = make_asset_handle(bank, i % 4);
      const bool parent = i % 64 == 0;
      // With spread giving -300 to 300, parents land at x within 300 of the centre and z from 0 to
      // 300, while children stay within 30 of their parent on both axes.
      n.matrix[12] = spread(rng) * (parent ? 1.0f : 0.1f);
      n.matrix[13] = spread(rng) * 0.05f;
      n.matrix[14] = parent ? 150.0f + spread(rng) * 0.5f : spread(rng) * 0.1f;
      // Rounds down to the group's first node: node 130 has parent 128.
      n.parent = parent ? -1 : i / 64 * 64;
      n.first_child = parent ? i + 1 : -1;
      // Parents are chained 64 apart and the last, 4032, ends the chain with -1. Children link to
      // the next index until the 64th node of the group: 62 leads to 63, and 63 ends its list.
      n.next_sibling = parent ? (i + 64 < node_count ? i + 64 : -1) : (i % 64 != 63 ? i + 1 : -1);
      n.flags = i % 5 == 0 ? 0x4000000u : 0u;
    }
    view.near_plane = 1.0f;
    // A 45 degree horizontal field of view: these are the tangent and cosine of 22.5 degrees. The
    // vertical tangent is three quarters of the horizontal one, a 4:3 picture. Each tangent and
    // cosine pair must describe the same angle.
    view.tan_half_horizontal_fov = 0.414214f;
    view.cos_half_horizontal_fov = 0.92388f;
    view.tan_half_vertical_fov = 0.31066021f;
    view.cos_half_vertical_fov = 0.95497882f;
    scene.view = identity_matrix;
    scene.camera = identity_matrix;
    // One uniform block per node, enough even if the walk wrote all 4096.
    uniforms.resize(node_count);
  }
  ~WalkScene() {
    unload_all_asset_groups(app);
    AssetStore::clear_instance();
  }

  // Declared first and so destroyed last, after the store and the configuration made from its
  // files.
  test::TempDir dir{"tvl-bench-walk"};
  std::unique_ptr<Config> config;
  std::unique_ptr<AssetStore> store;
  ApplicationFrameState app;
  std::vector<game::ObjectNode> nodes;
  ViewState view;
  SceneUniforms scene{};
  RenderCamera camera{1.0f};
  std::vector<ObjectUniforms> uniforms;
};

void BM_ObjectTreeWalk(benchmark::State& state) {
  WalkScene s;
  game::ObjectDrawLists lists;
  const game::ObjectWalkFrame frame{&s.scene, &s.camera, &s.view, std::uint8_t(state.range(0))};
  const ObjectUniformTarget target{reinterpret_cast<std::byte*>(s.uniforms.data()), sizeof(ObjectUniforms),
                                   s.uniforms.size()};
  for (auto _ : state) {
    // Without this the counts could carry over between walks; the total after the loop is meant to
    // describe one walk.
    lists.clear_counts();
    benchmark::DoNotOptimize(lists.build(frame, s.nodes, 0, target));
  }
  std::uint64_t listed = 0;
  for (auto c : lists.counts) listed += c;
  state.counters["listed"] = double(listed);
  // Credits the whole tree to each iteration, including nodes that were culled.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * node_count);
}
BENCHMARK(BM_ObjectTreeWalk)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
