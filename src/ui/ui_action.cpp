// Float payloads of packed UI actions.
#include "ui/ui_action.hpp"

#include <bit>

namespace tvl {

UiAction UiAction::set_interface_scale(float scale) {
  return make(UiActionType::SetInterfaceScale, std::bit_cast<std::uint32_t>(scale));
}

float UiAction::payload_float() const { return std::bit_cast<float>(payload()); }

} // namespace tvl
