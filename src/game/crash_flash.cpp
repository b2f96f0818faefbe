// The crash flash's frames.
#include "game/crash_flash.hpp"

#include "game/object_tree.hpp"

namespace tvl::game {

// Moves one effect slot on by its frame count: next_crash_flash_frame decides whether this call
// waits, wrecks the car, shows a frame or finishes. Clearing the callback is what ends the effect,
// and a slot without a valid object still counts through and wrecks its car.
void step_crash_flash(CarEffectSlot& slot, std::int32_t run, std::int32_t now,
                      void (*wreck)(std::int16_t car),
                      void (*show_frame)(std::int32_t object, std::int32_t frame)) {
  const std::int32_t object = slot.render_object;
  const bool valid = object > 0 && object < object_tree.node_count();
  if (run == 0) {
    if (valid) object_tree.hide_branch(object, 1);
    slot.parameter = 0;
    slot.callback = nullptr;
    slot.render_object = -1;
    return;
  }
  const std::int32_t count = next_crash_flash_frame(slot, now);
  if (count == 0) return;
  if (count == crash_flash_wreck_frame && wreck != nullptr) wreck(slot.car_index);
  if (valid) object_tree.show_branch(object, 0);
  // The object shown just above is hidden again here; unlike run 0, this ending leaves
  // render_object set.
  if (count >= crash_flash_frames) {
    if (valid) object_tree.hide_branch(object, 1);
    slot.parameter = 0;
    slot.callback = nullptr;
    return;
  }
  if (valid) show_frame(object, count);
}

} // namespace tvl::game
