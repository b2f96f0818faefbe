// The older-game race rig.
#include "cgm/race_rig.hpp"

#include "cgm/game_boot.hpp"
#include "cgm/simulation_tick.hpp"
#include "core/app_globals.hpp"
#include "core/asset_types.hpp"
#include "core/config.hpp"
#include "game/game_clock.hpp"
#include "game/race_state.hpp"
#include "support/road_file_writer.hpp"
#include "input/input_manager.hpp"
#include "support/asset_rom_writer.hpp"
#include "support/cgm_race_start.hpp"
#include "support/shared_display_focus.hpp"
#include "support/world_file_writer.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace tvl::test {

namespace {

constexpr std::int32_t tick_ms = 5;
constexpr std::int32_t frame_ms = 20;

// A level road of polygons over +-half road units, with a section at x = 0 and two far behind it
// at x = -5000 and -5050 ft. The race route's checkpoints snap to the nearest sections but the
// last: the grid's and the next two to the first, the fourth out of reach behind, so a race here
// never reaches its lap checkpoint and runs until its time is out.
RoadBlock big_flat_road() {
  RoadBlock b;
  set_block_name(b, "RACE");
  constexpr std::int32_t half = 40000;
  add_root_with_shared_list(b, half, {0});
  b.polygons.push_back(level_polygon(0x0002, add_rect_outline(b, {-half, -half, 0}, 2 * half, 2 * half)));
  for (const float x : {0.0f, -5000.0f, -5050.0f}) {
    RoadSection s;
    s.position = {x, 0.0f, 0.0f};
    s.basis = game::identity_matrix3;
    s.lateral_axis = {0.0f, 1.0f, 0.0f};
    s.width = 40.0f;
    s.length = 50.0f;
    s.left_half_width = -20.0f;
    s.right_half_width = 20.0f;
    s.road_x = static_cast<std::int32_t>(x * 40.0f);
    b.sections.push_back(s);
  }
  b.header.first_section = 0;
  b.header.last_section = 2;
  b.header.wrap_section = 0;
  return b;
}

RomTexture solid_texture(std::string name, std::uint16_t rgb565) {
  return solid_rom_texture(std::move(name), 8, 8, rgb565);
}

// A box from lo to hi in the model's axes (X right, Y up, Z forward), one texture.
RomObject box_object(std::string name, game::Vec3 lo, game::Vec3 hi, std::uint16_t texture) {
  RomObject o;
  o.name = std::move(name);
  const game::Vec3 extent = hi - lo;
  o.radius = std::sqrt(game::dot(extent, extent)) * 0.5f + std::fmax(std::fabs(lo.z), std::fabs(hi.z));
  o.draw_distance = 100000.0f;
  RomPart p;
  p.switch_distance = 100000.0f;
  for (int i = 0; i < 8; ++i) {
    const float x = (i & 1) ? hi.x : lo.x, y = (i & 2) ? hi.y : lo.y, z = (i & 4) ? hi.z : lo.z;
    p.vertices.push_back({x, y, z, float(i & 1), float((i >> 1) & 1), 0, 200, 0xFFFFFFFF});
  }
  constexpr std::uint16_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& f : faces) {
    p.triangles.push_back({f[0], f[1], f[2], texture});
    p.triangles.push_back({f[0], f[2], f[3], texture});
  }
  o.parts.push_back(std::move(p));
  return o;
}

} // namespace

void write_race_data(const std::filesystem::path& root) {
  const std::filesystem::path track = root / "unknown" / "TRACKS" / "TRACK1";
  std::filesystem::create_directories(track);
  write_file(track / "roaddat.rom", road_block_bytes(big_flat_road()));
  write_file(track / "dpath.rom", std::vector<std::uint8_t>(game::drone_path_file_size, 0));
  // The track: a grey road along world x (scene Z) between white posts every 50 ft.
  RomGroup scenery;
  scenery.mode = 1;
  scenery.textures = {solid_texture("ROADGREY", 0x8410), solid_texture("POSTWHITE", 0xFFFF),
                      solid_texture("GRASS", 0x07E0)};
  scenery.objects = {box_object("ROAD", {-20.0f, -0.2f, -1000.0f}, {20.0f, 0.0f, 1000.0f}, 0),
                     box_object("POST", {-0.5f, 0.0f, -0.5f}, {0.5f, 8.0f, 0.5f}, 1),
                     box_object("FIELD", {-1000.0f, -0.6f, -1000.0f}, {1000.0f, -0.4f, 1000.0f}, 2)};
  write_group(root, "TRACKS/TRACK1", scenery);
  std::vector<WorldRecordSpec> world{{"FIELD", {}}, {"ROAD", {}}};
  for (int k = -20; k <= 20; ++k) {
    for (const float side : {-25.0f, 25.0f}) world.push_back({"POST", {side, 0.0f, 50.0f * float(k)}});
  }
  write_worlds_rom(root, "TRACKS/TRACK1", build_worlds_rom(world));
  // The resident screens: a sprite whose texture is missing shows the first of them.
  RomGroup screens;
  screens.mode = 1;
  screens.textures = {solid_texture("BLACK2", 0x0000)};
  write_group(root, "STATIC", screens);
  write_model_group(root, "HUD", {"HUDDUMMY"}, 1);
  write_model_group(root, "REFLECT", {"REFDUMMY"}, 1);
  std::vector<std::string> parts;
  for (const char* part :
       {"FRAME1", "WHEEL0", "WBLUR0", "BRAKES1", "D0_WD1", "D0_WF1", "D0_WP1",  "D0_WB1",  "H0_L",   "H0_R",
        "H1_L",   "H1_R",   "H2_L",   "H2_R",    "D0_FR1", "D1_FR1", "D2_FR1",  "D0_FL1",  "D1_FL1", "D2_FL1",
        "D0_RR1", "D1_RR1", "D2_RR1", "D0_RL1",  "D1_RL1", "D2_RL1", "D0_TOP1", "D1_TOP1", "D2_TOP1"})
    parts.push_back(std::string("TEMP") + part);
  // A red body with dark wheels; the other parts are small boxes inside the body.
  RomGroup car;
  car.mode = 1;
  car.textures = {solid_texture("CARRED", 0x001F), solid_texture("TYRE", 0x2104)};
  for (const std::string& name : parts) {
    if (name == "TEMPFRAME1" || name == "TEMPH0_L" || name == "TEMPH1_L" || name == "TEMPH2_L") {
      car.objects.push_back(box_object(name, {-3.0f, 0.6f, -7.0f}, {3.0f, 4.0f, 7.0f}, 0));
    } else if (name == "TEMPWHEEL0") {
      car.objects.push_back(box_object(name, {-0.6f, -1.1f, -1.1f}, {0.6f, 1.1f, 1.1f}, 1));
    } else {
      car.objects.push_back(box_object(name, {-0.2f, 1.0f, -0.2f}, {0.2f, 1.4f, 0.2f}, 0));
    }
  }
  const std::filesystem::path body = write_group(root, "CARS/CAR1/COL1", car);
  // A race loads a folder for every entry, and the computer cars' bodies are drawn at random:
  // every body in every paint is this one.
  for (std::uint8_t model = 0; model < 12; ++model) {
    for (std::int8_t paint = 0; paint < 9; ++paint) {
      const std::filesystem::path folder = root / "unknown" / car_model_folder(model, paint);
      if (std::filesystem::exists(folder)) continue;
      std::filesystem::create_directories(folder);
      std::filesystem::copy(body, folder, std::filesystem::copy_options::recursive);
    }
  }
}

std::int32_t race_key(GameAction action) { return SDLK_a + static_cast<SDL_Keycode>(action); }

void bind_race_keys(Config& config) {
  for (const GameAction a : {GameAction::accelerator, GameAction::brake, GameAction::steer_left,
                             GameAction::steer_right, GameAction::start, GameAction::abort, GameAction::view1,
                             GameAction::view2, GameAction::view3, GameAction::radio})
    config.keyboard_mouse_mapping().bind_key(race_key(a), a);
}

void add_computer_cars_behind_player(std::uint8_t count) {
  for (std::uint8_t i = 1; i <= count; ++i) {
    game::RaceEntry& e = game::race_entries[i];
    e = game::race_entries[0];
    e.flags = 0;
    e.simulating_cabinet = 0;
    e.car_model = i;
    e.grid_position = i;
  }
}

void RaceRig::init_sdl() {
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER |
                     SDL_INIT_EVENTS),
            0)
      << SDL_GetError();
  ignore_display_focus_changes();
}

RaceRig::RaceRig() : data_root_(dir_ / "assets") {
  write_race_data(data_root_);
  auto config = std::make_unique<Config>(dir_ / "tarnvale.toml", true);
  config->display.mode = WindowMode::windowed;
  config->display.width = 640;
  config->display.height = 480;
  config->display.size_set = 1;
  config->set_asset_folder(data_root_);
  bind_race_keys(*config);
  app_ = std::make_unique<Application>(std::move(config));
  app_->input.refresh_device_mappings();
}

RaceRig::~RaceRig() {
  active_game = 0;
  app_.reset();
}

void RaceRig::boot() {
  active_game = 1;
  // The rig's data holds the first car's folder and the first track only (an earlier attract
  // demo race may have picked another).
  game::chosen_car = 0;
  game::current_track = 0;
  cgm::boot_game(*app_);
  game::advance_clocks();
}

void RaceRig::frame() {
  app_->input.merge_device_states();
  cgm::tick_frame(*app_);
  app_->input.begin_frame();
}

void RaceRig::tick() {
  const std::lock_guard lock(app_->simulation_mutex);
  cgm::simulation_tick(*app_);
}

void RaceRig::run_ms(std::int32_t ms) {
  for (std::int32_t t = 0; t < ms; t += tick_ms) {
    clock_.advance_ms(tick_ms);
    game::advance_clocks();
    tick();
    since_frame_ms_ += tick_ms;
    if (since_frame_ms_ >= frame_ms) {
      since_frame_ms_ = 0;
      frame();
    }
  }
}

bool RaceRig::start_race() {
  return start_race_from_car_select(*app_, [this] { run_ms(frame_ms); });
}

void RaceRig::key(GameAction action, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.type = e.type;
  e.key.keysym.sym = race_key(action);
  app_->input.handle_event(e);
}

void RaceRig::press(GameAction action) {
  key(action, true);
  key(action, false);
}

} // namespace tvl::test
