// Small helpers shared by the engine's feature files.
#pragma once

#include <algorithm>
#include <string_view>

namespace scrivel {

// The refusal when a drawing has handed out every layer id it can.
inline constexpr std::string_view kNoLayerIdLeft = "no new layer id is left in this drawing";

inline float clamp_unit(float value) {
  return std::clamp(value, 0.0f, 1.0f);
}

inline const char* bool_text(bool value) {
  return value ? "true" : "false";
}

}  // namespace scrivel
