/*
 * Turns a premultiplied RGBA buffer into straight alpha and encodes it as a PNG file; pixels with
 * alpha 0 or 255 keep their bytes, and the rest are divided back with rounding.
 */
#include "png_file.h"

#include <algorithm>
#include <fstream>

#include "data/png_encode.h"

namespace scrivel::cli {

bool write_png(const std::string& path, int width, int height,
               const std::vector<uint8_t>& premultiplied) {
  if (width <= 0 || height <= 0 || premultiplied.size() != size_t(width) * size_t(height) * 4)
    return false;
  RgbaImage image{uint32_t(width), uint32_t(height), premultiplied};
  std::vector<uint8_t>& straight = image.pixels;
  for (size_t i = 0; i < straight.size(); i += 4) {
    const int alpha = straight[i + 3];
    if (alpha == 0 || alpha == 255) continue;
    for (size_t c = 0; c < 3; ++c)
      straight[i + c] = uint8_t(std::min(255, (straight[i + c] * 255 + alpha / 2) / alpha));
  }
  const std::vector<uint8_t> png = png::encode(image);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  return !png.empty() && file.good();
}

}  // namespace scrivel::cli
