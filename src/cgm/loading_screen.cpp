// The older game's loading screen.
#include "cgm/loading_screen.hpp"

#include "assets/asset_loader.hpp"
#include "assets/object_loader_registry.hpp"
#include "cgm/car_select.hpp"
#include "cgm/game_boot.hpp"
#include "cgm/game_mode_machine.hpp"
#include "cgm/race_screens.hpp"
#include "cgm/race_setup.hpp"
#include "game/boot_reset.hpp"
#include "game/game_clock.hpp"
#include "game/hud_text.hpp"
#include "game/loading_screen_timer.hpp"
#include "game/object_tree.hpp"
#include "game/render_state.hpp"
#include "game/runtime.hpp"
#include "game/screen_layout.hpp"
#include "game/standing_screens.hpp"
#include "game/shared_math.hpp"

#include <spdlog/spdlog.h>

namespace tvl::cgm {

std::array<std::int32_t, 4> logo_letters{-1, -1, -1, -1};
std::shared_ptr<game::HudSprite> loading_screen;

namespace {
// The letters' group in the asset loader, -1 when none is asked for.
std::int32_t logo_request = -1;
} // namespace

const game::BootValues loading_screen_boot_values{boot_resets(), logo_letters, loading_screen, logo_request};

namespace {

constexpr std::string_view logo_group = "LANG/LANG7";
constexpr std::array<std::string_view, 4> letter_names = {"LOGOV", "LOGOE", "LOGOX", "LOGOO"};
constexpr std::array<float, 4> letter_phases = {0.0f, 0.7853982f, 1.5707964f, 2.3561945f};

// The first node of an emptied tree is 0, so -1 marks a letter that is not there.
bool letter_valid(std::int32_t node) { return node >= 0 && node < game::object_tree.node_count(); }

std::span<float, 12> basis_rows(std::int32_t node) {
  return std::span<float, 12>(game::object_tree.node(node).matrix.data(), 12);
}

// The letters' group is in: create and pose them. The backdrop's next update sets their depth from
// the screen's own time, so letters that came in late stand where they would have been.
void create_logo_letters() {
  for (std::size_t k = 0; k < 4; ++k) {
    AssetHandle model = no_asset;
    find_object_handle(model, letter_names[k]);
    logo_letters[k] = game::create_object_at(model, {0.0f, 0.0f, 0.0f}, game::identity_matrix3, -1, 0, 0);
    if (!letter_valid(logo_letters[k])) continue;
    game::rotate_matrix4_y(basis_rows(logo_letters[k]), -1.5707964f);
    game::rotate_matrix4_z(basis_rows(logo_letters[k]), letter_phases[k]);
    Matrix4& m = game::object_tree.node(logo_letters[k]).matrix;
    m[12] = -0.35f;
    m[14] = 75.0f;
  }
}

} // namespace

float logo_letter_depth(double seconds) { return static_cast<float>(75.0 - 30.0 * seconds); }

bool loading_screen_shown() { return loading_screen != nullptr; }

void show_loading_screen(game::Runtime& app, bool show, bool race) {
  if (show) {
    if (loading_screen) return;
    prepare_mode_assets(app, race ? 2 : 1);
    // The mode's assets dropped the scene's groups, the letters' among them. Their files are read
    // on the upload thread like the assets queued behind them, not in this frame: the screen
    // comes up black and the letters join it a few frames later.
    if (logo_request < 0)
      logo_request =
          app.asset_loader.queue_request({std::string(logo_group)}, asset_load_textures | asset_load_models);
    loading_screen = game::build_standing_screen([] {
      const game::ScreenLayout& l = game::screen_layout;
      return std::vector<game::HudSpriteDesc>{{"BLACK2", static_cast<std::int32_t>(l.left),
                                               static_cast<std::int32_t>(l.top), 0, 0,
                                               game::make_behaviour<BackdropFadeBehaviour>}};
    });
    race_screens.loading_screen_shown = 1;
    game::start_loading_screen_timer();
    if (race) {
      load_race_assets(app);
    } else {
      load_car_select_assets(app);
    }
    return;
  }
  if (loading_screen) remove_loading_screen();
}

void poll_logo_letters(game::Runtime& app) {
  if (logo_request < 0) return;
  if (!loading_screen) {
    app.asset_loader.abandon_request(logo_request);
    logo_request = -1;
    return;
  }
  if (!app.asset_loader.is_request_done(logo_request)) return;
  std::unique_ptr<AssetLoadResult> result = app.asset_loader.take_result(logo_request);
  logo_request = -1;
  if (!result || result->failed()) {
    // The screen stays up without its letters; the load behind it decides what comes next.
    spdlog::error("Cragmoor: cannot load the loading screen's letters: {}",
                  result ? result->error : "no result");
    return;
  }
  install_loaded_asset_groups(*result);
  create_logo_letters();
}

void remove_loading_screen() {
  if (!loading_screen) race_screens.loading_screen_shown = 0;
  for (std::int32_t& letter : logo_letters) {
    if (letter_valid(letter)) game::object_tree.remove(letter, false);
    letter = -1;
  }
  game::clear_hud_text();
  if (loading_screen) game::remove_overlay_image(loading_screen);
  loading_screen.reset();
  race_screens.loading_screen_shown = 0;
  game::clear_loading_screen_timer();
}

void BackdropFadeBehaviour::attach(game::HudSprite& sprite) {
  last_update_ms = game::millisecond_clock.load();
  total_s = 0.0;
  sprite.hidden = 1;
  sprite.depth = 60.0f;
  sprite.update_draw_state();
}

bool BackdropFadeBehaviour::update(game::HudSprite&) {
  const std::int64_t now = game::millisecond_clock.load();
  const double dt = static_cast<double>(now - last_update_ms) / 1000.0;
  last_update_ms = now;
  total_s += dt;
  for (const std::int32_t letter : logo_letters) {
    if (!letter_valid(letter)) continue;
    game::rotate_matrix4_z(basis_rows(letter), static_cast<float>(10.0 * dt));
    game::object_tree.node(letter).matrix[14] = logo_letter_depth(total_s);
  }
  return true;
}

} // namespace tvl::cgm
