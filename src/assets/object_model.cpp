// Checks on object models shared by the model uploaders.
#include "assets/object_model.hpp"

#include <algorithm>

namespace tvl {

bool all_parts_have_three_vertices(const std::vector<ModelPart>& parts) {
  return std::all_of(parts.begin(), parts.end(), [](const ModelPart& p) { return p.vertices.size() >= 3; });
}

} // namespace tvl
