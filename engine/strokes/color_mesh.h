// A triangle mesh with a colour per vertex (straight alpha): the output of builders whose colour
// or coverage varies across the stroke (soft eraser, blend brush).
#pragma once

#include <cstdint>
#include <vector>

namespace scrivel {

struct ColorVertex {
  float x = 0, y = 0;
  float r = 0, g = 0, b = 0, a = 0;
};

struct ColorMesh {
  std::vector<ColorVertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle

  void clear() {
    vertices.clear();
    indices.clear();
  }
};

}  // namespace scrivel
