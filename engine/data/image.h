// Pictures that leave the engine: straight (not premultiplied) RGBA8, tight rows, top row first.
#pragma once

#include <cstdint>
#include <vector>

namespace scrivel {

struct RgbaImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

}  // namespace scrivel
