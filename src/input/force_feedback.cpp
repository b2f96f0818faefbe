// The shared force-feedback level.
#include "input/force_feedback.hpp"

namespace tvl {

std::atomic<float> force_feedback_level{0.0f};

} // namespace tvl
