// The older game's car-select room (rotor, pads, cars, posts, level sign, door and cage under a
// scripted camera) and the selection panel of sprites laid over it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/hud_sprite.hpp"

namespace tvl::game {
class Runtime;
}

namespace tvl::cgm {

// Object-tree indices of the room's objects, -1 none; main thread.
struct SelectRoom {
  std::int32_t screen = -1;
  std::int32_t rotor = -1;
  std::int32_t door = -1;
  std::int32_t posts = -1;
  std::int32_t car_level = -1;
  std::int32_t screen_back = -1;
  std::int32_t cage = -1;
};
extern SelectRoom select_room;
extern std::array<std::int32_t, 4> select_pads;
// Pads in use on the rotor: 0 after the room is created, 4 from the join step on.
extern std::int16_t rotor_choices;
extern std::int16_t highlighted_pad;
extern std::int16_t rotor_target_pad;
extern std::uint8_t rotor_moving;
// When the car was confirmed, 0 before.
extern std::uint32_t spin_started_at;
extern float pad_tilt;
// 0 idle, 1..5 the chosen car's drive-out, 6 done.
extern std::int32_t launch_state;
extern std::shared_ptr<game::HudSprite> select_panel;

void create_car_select_room();
void create_car_select_pads();
void apply_car_colour_bank(std::int32_t car, std::int32_t bank);
// Every car takes the colour bank of select_colour.
void apply_select_colour();
// Every car's root at its place on its pad.
void place_select_cars();
// Hides the four cars of the old page and shows those of the new one.
void show_select_page(std::int16_t old_page, std::int16_t new_page);
void show_select_panel(game::Runtime& app, bool show);

// The rotor's acceleration toward d (pad units) at velocity v, per arcade frame.
float rotor_acceleration(float d, float v);
// d folded into [-n, n].
float fold_rotor_distance(float d, std::int32_t n);

class CarSelectScreenBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;

  float position = 0.0f;
  float velocity = 0.0f;
  float angle = 0.0f;
  float bob_phase = 0.0f;
  float blend = 1.0f;
  bool first_frame = false;
  std::int32_t steps = 0;
  float speed = 0.0f;
  float distance = 0.0f;
};

class CarSelectItemBehaviour : public game::HudSpriteBehaviour {
public:
  void attach(game::HudSprite& sprite) override;
  void relayout(game::HudSprite& sprite) override;
  bool update(game::HudSprite& sprite) override;

  std::array<float, 8> targets{};
};

class TransmissionChoiceBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;

  float speed = 0.0f;
  bool placed = false;
};

class DronesOptionBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

class FeedbackOptionBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

class DangerBlinkBehaviour : public game::HudSpriteBehaviour {
public:
  bool update(game::HudSprite& sprite) override;
};

} // namespace tvl::cgm
