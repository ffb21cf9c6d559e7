// Small helpers shared by the engine's feature files.
#pragma once

#include <algorithm>

namespace scrivel {

inline float clamp_unit(float value) {
  return std::clamp(value, 0.0f, 1.0f);
}

inline const char* bool_text(bool value) {
  return value ? "true" : "false";
}

}  // namespace scrivel
