// Small race-time effects between the world, the link and the sound: scene events replayed on the
// linked cabinets, the sound board's effect that fades with a state of the viewed car, every race
// car's shadow on the road, the part of a car's dynamic state its reset clears, and the finish
// banners that turn to FINISH in the last lap (kept in the shared runtime's list,
// game/finish_lines). Main thread only.
#pragma once

#include "assets/object_loader_registry.hpp"
#include "game/car_shadow.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tvl::game {
struct CarEffectSlot;
struct CarSimRecord;
} // namespace tvl::game

namespace tvl::neov {

inline constexpr std::uint16_t scene_event_message = 794;
// The track-object handler that marks a finish banner; its record's b selects the polygons.
inline constexpr std::size_t finish_line_handler = 21;
// Header word, a zero byte and the sender's link number, then the event's fixed fields.
inline constexpr std::size_t scene_event_header_size = 4;
inline constexpr std::size_t scene_event_fixed_size = 16;
inline constexpr std::uint8_t last_scene_event_kind = 8;
// A peer's clock runs near ours: an event older than this is replayed at once, not later.
inline constexpr std::int32_t max_scene_event_delay = 100000;

struct SceneEventFields {
  std::int32_t time = 0;
  std::uint8_t kind = 0;
  std::int16_t a = 0;
  std::int16_t b = 0;
};
// The message a cabinet sends for a scene event it started.
std::vector<std::uint8_t> scene_event_bytes(const SceneEventFields& event, std::uint8_t link_number,
                                            std::span<const std::uint8_t> data = {});
void send_scene_event(const SceneEventFields& event, std::span<const std::uint8_t> data = {});
// A scene event message (header first) of a linked cabinet; false when it is refused.
bool receive_scene_event(std::uint8_t sender, std::span<const std::uint8_t> message);

// 0 off; rises by 0.04 a frame to just above 1 while the viewed car's state wants it.
extern float effect_level;
void update_effect_fade();
void send_effect_level(float x);
void send_effect_switch(bool on);

extern const std::array<game::CarShadowShape, 12> car_shadow_shapes;
// Each race car's shadow quad (-1 none), kept beside its effect slot.
extern std::array<std::int32_t, 8> car_shadow_quads;
inline constexpr std::size_t car_shadow_slot = 19;
void add_car_shadow(std::int32_t car);
void update_car_shadow(game::CarEffectSlot& slot, std::int32_t active);
// Runs the car's effect callbacks for this frame.
void update_car_effect_slots(std::size_t car);

// The car reset's clearing of the force and acceleration sums and the collision forces, so a car
// put back on the road carries nothing of the moment it left it.
void clear_car_motion(game::CarSimRecord& car);

// Handler 21 of the track objects: the banner joins the finish-line list as its object is made.
void register_finish_line(AssetHandle object, int node, const ObjectHandlerRecord& record);
// The newer game's track-object handlers, which its world builder runs for each object it makes:
// only the finish banners have one.
extern const std::array<ObjectHandlerFn, finish_line_handler + 1> track_object_handlers;
// Car 0 passed the track's finish-notice checkpoint in its last lap: the banners show FINISH.
void show_finish_texture();

} // namespace tvl::neov
