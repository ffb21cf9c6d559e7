/*
 * Resamples RGBA images with alpha-aware separable filters. Each axis gets a Taps table that
 * holds, for each output position, a first source index, an offset into one shared weight array
 * and a tap count. lanczos_taps builds the table for scaling and gaussian_taps for a same-size
 * blur. separable turns the source into premultiplied floats, filters each row into an
 * intermediate of target width and source height, then filters columns to the final size. It
 * clamps colour to alpha and converts back to straight 8-bit RGBA. resize_nearest skips the
 * filters and copies the pixel under each output centre.
 */
#include "image/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace scrivel::image_ops {
namespace {

// Taps of one output position along one axis.
struct Taps {
  std::vector<uint32_t> first;   // per output position: the first source index
  std::vector<uint32_t> offset;  // per output position: where its weights start
  // Number of consecutive source pixels, starting at first, that this position reads.
  std::vector<uint32_t> count;
  // The weights of all positions, concatenated; each position's weights sum to 1.
  std::vector<float> weights;
};

double lanczos3(double x) {
  x = std::abs(x);
  // Returns the limit 1 near 0, avoiding 0/0.
  if (x < 1e-9) return 1;
  if (x >= 3) return 0;
  const double px = std::numbers::pi * x;
  // Equals sinc(x)·sinc(x/3), with sinc(t) = sin(πt)/(πt).
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

Taps lanczos_taps(uint32_t source, uint32_t target) {
  Taps taps;
  // scale > 1 means shrinking. E.g. 1000 → 250 gives scale 4, so the filter is stretched 4× and
  // reaches 12 source pixels each side.
  const double scale = double(source) / double(target);
  const double stretch = std::max(scale, 1.0);
  const double support = 3 * stretch;
  for (uint32_t i = 0; i < target; ++i) {
    // Maps the output pixel's centre into source coordinates; e.g. with scale 4, output 0 centres
    // at 1.5.
    const double centre = (i + 0.5) * scale - 0.5;
    // Taps are clipped to the source, and the weights are divided by their own total, so edge
    // pixels keep full weight rather than darkening.
    const int64_t low = std::max<int64_t>(int64_t(std::ceil(centre - support)), 0);
    const int64_t high = std::min<int64_t>(int64_t(std::floor(centre + support)), source - 1);
    taps.first.push_back(uint32_t(low));
    taps.offset.push_back(uint32_t(taps.weights.size()));
    double total = 0;
    for (int64_t s = low; s <= high; ++s) total += lanczos3((double(s) - centre) / stretch);
    for (int64_t s = low; s <= high; ++s)
      taps.weights.push_back(float(lanczos3((double(s) - centre) / stretch) / total));
    taps.count.push_back(uint32_t(high - low + 1));
  }
  return taps;
}

Taps gaussian_taps(uint32_t size) {
  // exp(-x² / (2·0.7²)) for x = 1 and 2.
  constexpr double kSide1 = 0.36044778859782095, kSide2 = 0.01687988414878991;
  // Normalises so the five weights sum to 1.
  constexpr double kTotal = 1 + 2 * (kSide1 + kSide2);
  constexpr float kWeights[5] = {float(kSide2 / kTotal), float(kSide1 / kTotal), float(1 / kTotal),
                                 float(kSide1 / kTotal), float(kSide2 / kTotal)};
  Taps taps;
  for (uint32_t i = 0; i < size; ++i) {
    // Clamped edges: taps beyond the border land on the border pixel.
    const int64_t low = std::max<int64_t>(int64_t(i) - 2, 0);
    const int64_t high = std::min<int64_t>(int64_t(i) + 2, int64_t(size) - 1);
    float folded[5] = {0, 0, 0, 0, 0};
    for (int k = -2; k <= 2; ++k)
      folded[std::clamp<int64_t>(int64_t(i) + k, low, high) - low] += kWeights[k + 2];
    taps.first.push_back(uint32_t(low));
    taps.offset.push_back(uint32_t(taps.weights.size()));
    taps.count.push_back(uint32_t(high - low + 1));
    taps.weights.insert(taps.weights.end(), folded, folded + (high - low + 1));
  }
  return taps;
}

// Straight RGBA8 → premultiplied floats, and back (rounded, colour limited by alpha).
std::vector<float> premultiplied(const RgbaImage& image) {
  std::vector<float> out(size_t(image.width) * image.height * 4);
  for (size_t i = 0; i < out.size(); i += 4) {
    // Colour is scaled by alpha as a fraction 0..1, while alpha itself stays 0..255.
    const float a = image.pixels[i + 3] / 255.0f;
    for (int c = 0; c < 3; ++c) out[i + c] = image.pixels[i + c] * a;
    out[i + 3] = image.pixels[i + 3];
  }
  return out;
}

RgbaImage straight(const std::vector<float>& premultiplied_pixels, uint32_t width,
                   uint32_t height) {
  RgbaImage out{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  for (size_t i = 0; i < out.pixels.size(); i += 4) {
    // Colour is divided back by alpha's fraction; pixels that round to alpha 0 become black.
    const float a = std::clamp(premultiplied_pixels[i + 3], 0.0f, 255.0f);
    const uint8_t alpha = uint8_t(std::lround(a));
    out.pixels[i + 3] = alpha;
    for (int c = 0; c < 3; ++c)
      out.pixels[i + c] = alpha == 0
                              ? 0
                              : uint8_t(std::lround(std::clamp(
                                    premultiplied_pixels[i + c] / (a / 255.0f), 0.0f, 255.0f)));
  }
  return out;
}

// Filters rows with `across` and columns with `down`.
RgbaImage separable(const RgbaImage& image, uint32_t width, uint32_t height, const Taps& across,
                    const Taps& down) {
  const auto source = premultiplied(image);
  // Horizontal pass first: target width × source height.
  std::vector<float> rows(size_t(width) * image.height * 4, 0);
  for (uint32_t y = 0; y < image.height; ++y) {
    const float* in = &source[size_t(y) * image.width * 4];
    float* out = &rows[size_t(y) * width * 4];
    for (uint32_t x = 0; x < width; ++x) {
      const float* w = &across.weights[across.offset[x]];
      const float* s = in + size_t(across.first[x]) * 4;
      float sum[4] = {0, 0, 0, 0};
      for (uint32_t k = 0; k < across.count[x]; ++k, s += 4)
        for (int c = 0; c < 4; ++c) sum[c] += w[k] * s[c];
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = sum[c];
    }
  }
  std::vector<float> result(size_t(width) * height * 4, 0);
  for (uint32_t y = 0; y < height; ++y) {
    const float* w = &down.weights[down.offset[y]];
    float* out = &result[size_t(y) * width * 4];
    for (uint32_t k = 0; k < down.count[y]; ++k) {
      // The vertical pass adds whole intermediate rows, each times its weight.
      const float* in = &rows[size_t(down.first[y] + k) * width * 4];
      for (size_t i = 0; i < size_t(width) * 4; ++i) out[i] += w[k] * in[i];
    }
    // Negative lobes can leave colour above alpha; limit it so un-premultiplying stays in range.
    for (size_t i = 0; i < size_t(width) * 4; i += 4) {
      out[i + 3] = std::clamp(out[i + 3], 0.0f, 255.0f);
      for (int c = 0; c < 3; ++c) out[i + c] = std::clamp(out[i + c], 0.0f, out[i + 3]);
    }
  }
  return straight(result, width, height);
}

}  // namespace

RgbaImage resize_lanczos3(const RgbaImage& image, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || !has_valid_pixels(image)) return {};
  return separable(image, width, height, lanczos_taps(image.width, width),
                   lanczos_taps(image.height, height));
}

RgbaImage resize_nearest(const RgbaImage& image, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || !has_valid_pixels(image)) return {};
  RgbaImage out{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  std::vector<uint32_t> columns(width);
  for (uint32_t x = 0; x < width; ++x)
    columns[x] = uint32_t(
        std::min<uint64_t>((uint64_t(x) * 2 + 1) * image.width / (2 * width), image.width - 1));
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t row = uint32_t(
        std::min<uint64_t>((uint64_t(y) * 2 + 1) * image.height / (2 * height), image.height - 1));
    const uint8_t* in = &image.pixels[size_t(row) * image.width * 4];
    uint8_t* out_row = &out.pixels[size_t(y) * width * 4];
    for (uint32_t x = 0; x < width; ++x)
      std::copy_n(in + size_t(columns[x]) * 4, 4, out_row + size_t(x) * 4);
  }
  return out;
}

RgbaImage soften(const RgbaImage& image) {
  if (!has_valid_pixels(image)) return {};
  // Keeps the size; only blurs, with a 5-tap Gaussian on each axis.
  return separable(image, image.width, image.height, gaussian_taps(image.width),
                   gaussian_taps(image.height));
}

}  // namespace scrivel::image_ops
