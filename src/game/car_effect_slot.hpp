// One per-frame effect callback slot of a car's race record (wheel spin, smoke, skid marks...).
#pragma once

#include "assets/asset_handle.hpp"
#include "game/vec3.hpp"

#include <cstddef>
#include <cstdint>

namespace tvl::game {

struct CarEffectSlot;
// Called with run 1 every frame and run 0 to release the slot.
using CarEffectCallback = void (*)(CarEffectSlot& slot, std::int32_t run);

struct CarEffectSlot {
  float value = 0.0f;
  std::int32_t start_time = 0;
  std::int16_t car_index = 0;
  // Object-tree index of the effect's render object, -1 none.
  std::int32_t render_object = -1;
  std::uint64_t parameter = 0;
  CarEffectCallback callback = nullptr;
  std::uint64_t extra = 0;
};

// The crash flash of both games runs in a car's first effect slot: a flipbook of frames 40 ms
// apart, the wrecked model from the seventh, hidden after the sixteenth. The slot's parameter
// counts the frames and its extra word holds the last frame's time.
inline constexpr std::int32_t crash_flash_frames = 16;
inline constexpr std::int32_t crash_flash_wreck_frame = 7;

inline void arm_crash_flash(CarEffectSlot& slot, std::int16_t car, std::int32_t object, std::int32_t now,
                            CarEffectCallback step) {
  slot.start_time = now;
  slot.value = 0.0f;
  slot.car_index = car;
  slot.render_object = object;
  slot.parameter = 0;
  slot.extra = static_cast<std::uint64_t>(static_cast<std::uint32_t>(now));
  slot.callback = step;
}

// The frame count the flash steps to once more than 40 ms have passed since its last frame, or 0.
inline std::int32_t next_crash_flash_frame(CarEffectSlot& slot, std::int32_t now) {
  const auto last = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot.extra));
  if (now - last <= 40) return 0;
  slot.extra = static_cast<std::uint64_t>(static_cast<std::uint32_t>(now));
  return static_cast<std::int32_t>(++slot.parameter);
}

// The rules both games' car-part callbacks share. Main thread, within the frame step.

// A slot holding `node` for `car`, started now; the previous content goes.
CarEffectSlot& install_effect_slot(CarEffectSlot& slot, std::int32_t car, std::int32_t node,
                                   std::uint64_t parameter, CarEffectCallback callback);
// Its object hidden, the slot emptied.
void release_effect_slot(CarEffectSlot& slot);
// Shows or hides the node's branch, touching it only when its state differs; nothing for an
// index that names no node.
void set_node_shown(std::int32_t node, bool shown);
// The node's model, its change counted only when it differs.
void set_node_model(std::int32_t node, AssetHandle model);

// The translucency of a car's object while its ghost bit (flags bit 3) is set: n for the viewed car
// and a car not gliding back, 0 for another car in its glide; off (255) otherwise.
void apply_reset_translucency(std::int32_t node, std::int32_t car, std::uint8_t n);
// Wheel height above its suspension: on bumpy ground (surface 1) a random jolt that grows with
// speed.
float wheel_bump(std::size_t car, std::size_t wheel);
// The viewed car's wheels shake the sway camera (road_shake).
void shake_viewed_car(std::size_t car, std::size_t wheel);
// The wheel's spin angle advanced by `rate` over `elapsed_ms`, the left-hand (even) wheels turning
// the other way; no spin below a rate of 0.015, kept within plus or minus two pi.
float step_wheel_spin(float angle, float rate, float elapsed_ms, bool even);
// The wheel's turn about its axle and, for the front wheels, the steering; the left-hand (even)
// wheels face the other way.
Matrix3 wheel_orientation(float spin, float steer, bool turned);
// A wheel slot's frame: the wheel's height above its suspension with the bump (the viewed car's
// wheels shaking the camera), its spin advanced since the slot's last frame and steered, and its
// spin rate. The hub's place in the model's axes is each game's own.
struct WheelFrame {
  float height = 0.0f;
  Matrix3 turn{};
  float rate = 0.0f;
};
WheelFrame step_wheel_slot(CarEffectSlot& slot, std::size_t car, std::size_t wheel);
// The spin rate from which a wheel wears its blurred model.
inline constexpr float wheel_blur_rate = 50.0f;

} // namespace tvl::game
