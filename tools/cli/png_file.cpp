#include "png_file.h"

#include <algorithm>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb/stb_image_write.h"

namespace scrivel::cli {

bool write_png(const std::string& path, int width, int height,
               const std::vector<uint8_t>& premultiplied) {
  if (width <= 0 || height <= 0 || premultiplied.size() != size_t(width) * size_t(height) * 4)
    return false;
  std::vector<uint8_t> straight(premultiplied);
  for (size_t i = 0; i < straight.size(); i += 4) {
    const int alpha = straight[i + 3];
    if (alpha == 0 || alpha == 255) continue;
    for (size_t c = 0; c < 3; ++c)
      straight[i + c] = uint8_t(std::min(255, (straight[i + c] * 255 + alpha / 2) / alpha));
  }
  return stbi_write_png(path.c_str(), width, height, 4, straight.data(), width * 4) != 0;
}

}  // namespace scrivel::cli
