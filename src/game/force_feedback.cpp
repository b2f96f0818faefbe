// The shared force-feedback level.
#include "game/force_feedback.hpp"

namespace tvl::game {

std::atomic<float> force_feedback_level{0.0f};

} // namespace tvl::game
