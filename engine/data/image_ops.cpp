/*
 * Resizes, watermarks and thumbnails straight RGBA pictures. resize_triangle builds per-axis tap
 * tables with mirrored edges, filters rows across into float alpha-weighted sums, then down, and
 * divides back to straight colour. The watermark picture is decoded once from embedded PNG bytes,
 * keeping only its coverage, then resized and faded per output size by make_watermark_overlay;
 * blend_overlay lays it on with straight "over". downscale_png_b64 shrinks through the same resize
 * and encodes the PNG as base64.
 */
#include "data/image_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <variant>
#include <vector>

#include "data/base64.h"
#include "data/diag.h"
#include "data/image_decode.h"
#include "data/png_encode.h"
#include "data/watermark_png.h"

namespace scrivel::image_ops {
namespace {

// The embedded mark must decode to exactly this size, or decode_watermark aborts the process.
constexpr uint32_t kWatermarkWidth = 1622, kWatermarkHeight = 244;
constexpr uint8_t kWatermarkColour[3] = {122, 125, 130};
constexpr double kWatermarkAlpha = 0.55;
constexpr uint32_t kMinThumbnailSize = 16, kMaxThumbnailSize = 512;

// Pixels beyond an edge mirror the ones inside it, without repeating the edge pixel, so a fine
// pattern keeps its average right up to the border.
uint32_t mirror_index(int64_t index, uint32_t size) {
  // With one pixel the period would be 0 and the modulo would divide by zero.
  if (size == 1) return 0;
  // For size 4 the period is 6: index -1 folds to 5 and maps to 1, and index 4 maps to 6 - 4 = 2,
  // so the edge pixels 0 and 3 are never repeated.
  const int64_t period = 2 * int64_t(size - 1);
  int64_t folded = index % period;
  if (folded < 0) folded += period;
  return uint32_t(folded < size ? folded : period - folded);
}

// For each target pixel along one axis: the source pixels it draws on and their weights.
struct Taps {
  std::vector<uint32_t> first, count;
  std::vector<float> weights;  // `stride` slots per target pixel
  uint32_t stride = 0;
};

// Weights fall off linearly over a radius of max(scale, 1) source pixels. Shrinking 8 to 2 gives
// scale 4, so target pixel 0 is centred at 2.0 and draws on i from -2 to 6. Mirrored indices that
// land twice add their weights in gathered, and every row is divided by its total, so each target
// pixel's weights sum to 1.
Taps triangle_taps(uint32_t source, uint32_t target) {
  const double scale = double(source) / target;
  const double radius = std::max(scale, 1.0);
  Taps taps;
  // The widest window a target pixel can span, capped at the source size because the mirrored
  // indices all lie in [0, source).
  taps.stride = uint32_t(std::min<double>(std::ceil(2 * radius) + 2, source));
  taps.first.resize(target);
  taps.count.resize(target);
  taps.weights.assign(size_t(target) * taps.stride, 0.0f);
  std::vector<double> gathered(source, 0.0);
  for (uint32_t out = 0; out < target; ++out) {
    const double centre = (out + 0.5) * scale;
    const int64_t low = int64_t(std::floor(centre - radius));
    const int64_t high = int64_t(std::ceil(centre + radius));
    uint32_t first = source, last = 0;
    double total = 0;
    for (int64_t i = low; i <= high; ++i) {
      const double weight = 1.0 - std::abs((i + 0.5 - centre) / radius);
      if (weight <= 0) continue;
      const uint32_t index = mirror_index(i, source);
      gathered[index] += weight;
      total += weight;
      first = std::min(first, index);
      last = std::max(last, index);
    }
    taps.first[out] = first;
    // The window spans from the lowest to the highest index touched; slots inside it that got no
    // weight stay 0.
    taps.count[out] = last - first + 1;
    float* weights = &taps.weights[size_t(out) * taps.stride];
    for (uint32_t i = first; i <= last; ++i) {
      weights[i - first] = float(gathered[i] / total);
      // Reset as it is read, so the next target pixel starts from zeros without a fresh vector.
      gathered[i] = 0;
    }
  }
  return taps;
}

// Rounds to nearest and clamps into 0 to 255.
uint8_t to_byte(float value) {
  return uint8_t(std::clamp(std::lround(value), 0l, 255l));
}

RgbaImage decode_watermark() {
  const auto decoded = decode_image(embedded::watermark_png());
  const DecodedImage* image = std::get_if<DecodedImage>(&decoded);
  // Both a decode failure and a wrong size are fatal.
  if (image == nullptr || image->width != kWatermarkWidth || image->height != kWatermarkHeight) {
    diag::line("[ENGINE][ERR] fatal: embedded watermark decodes");
    std::abort();
  }
  // Only the mark's coverage counts: it is recoloured anyway.
  RgbaImage picture{image->width, image->height, image->rgba};
  // Every pixel gets the grey colour, so only alpha carries the mark's shape.
  for (size_t i = 0; i < picture.pixels.size(); i += 4)
    std::copy(kWatermarkColour, kWatermarkColour + 3, picture.pixels.begin() + i);
  return picture;
}

}  // namespace

RgbaImage resize_triangle(const RgbaImage& image, uint32_t width, uint32_t height) {
  if (!has_valid_pixels(image) || width == 0 || height == 0) return {};
  const Taps across = triangle_taps(image.width, width);
  const Taps down = triangle_taps(image.height, height);

  // Across first, into alpha-weighted colour sums (colour x alpha, alpha) per pixel.
  std::vector<float> rows(size_t(width) * image.height * 4);
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* source = image.pixels.data() + size_t(y) * image.width * 4;
    float* out = rows.data() + size_t(y) * width * 4;
    for (uint32_t x = 0; x < width; ++x, out += 4) {
      const float* weights = &across.weights[size_t(x) * across.stride];
      const uint8_t* pixel = source + size_t(across.first[x]) * 4;
      float r = 0, g = 0, b = 0, a = 0;
      for (uint32_t k = 0; k < across.count[x]; ++k, pixel += 4) {
        // Weighting colour by alpha keeps fully transparent pixels from pulling their neighbours'
        // colour toward their own.
        const float coverage = weights[k] * pixel[3];
        r += coverage * pixel[0];
        g += coverage * pixel[1];
        b += coverage * pixel[2];
        a += coverage;
      }
      out[0] = r;
      out[1] = g;
      out[2] = b;
      out[3] = a;
    }
  }

  RgbaImage result{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  std::vector<float> sums(size_t(width) * 4);
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    const float* weights = &down.weights[size_t(y) * down.stride];
    for (uint32_t k = 0; k < down.count[y]; ++k) {
      const float* row = rows.data() + size_t(down.first[y] + k) * width * 4;
      // The vertical pass blends whole rows of sums with one weight per source row.
      for (size_t i = 0; i < sums.size(); ++i) sums[i] += weights[k] * row[i];
    }
    uint8_t* out = result.pixels.data() + size_t(y) * width * 4;
    for (size_t i = 0; i < sums.size(); i += 4) {
      const float alpha = sums[i + 3];
      // Dividing the colour sums by the alpha sum turns them back into straight colour; a pixel
      // with no coverage is written as transparent black. Since the weights sum to 1, the alpha
      // sum stays within 0 to 255.
      for (size_t c = 0; c < 3; ++c) out[i + c] = alpha > 0 ? to_byte(sums[i + c] / alpha) : 0;
      out[i + 3] = to_byte(alpha);
    }
  }
  return result;
}

const RgbaImage& watermark_picture() {
  // Function-local static: decoded on the first call only, and C++ initialises it once even when
  // first calls race.
  static const RgbaImage picture = decode_watermark();
  return picture;
}

Overlay make_watermark_overlay(uint32_t width, uint32_t height) {
  const RgbaImage& picture = watermark_picture();
  // A 26 % share of the output width, clamped to [64, 1622]: width 1000 gives 260, width 100 is
  // raised to 64, and width 10000 is capped at 1622.
  const uint32_t mark_width =
      uint32_t(std::clamp<long>(std::lround(0.26 * width), 64, long(picture.width)));
  // Height keeps the mark's aspect: 260 / 1622 x 244 = 39.1, giving 39, and never less than 1.
  const uint32_t mark_height =
      uint32_t(std::max<long>(std::lround(double(mark_width) / picture.width * picture.height), 1));
  Overlay overlay;
  overlay.image = resize_triangle(picture, mark_width, mark_height);
  std::vector<uint8_t>& pixels = overlay.image.pixels;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    std::copy(kWatermarkColour, kWatermarkColour + 3, pixels.begin() + i);
    // Recoloured again because the resize divides colour back out, and faded: alpha 255 becomes
    // round(140.25) = 140.
    pixels[i + 3] = uint8_t(std::lround(pixels[i + 3] * kWatermarkAlpha));
  }
  // The same inset from the top and left: a 1000 x 800 output gives round(24) = 24 px.
  overlay.x = overlay.y = int(std::lround(0.03 * std::min(width, height)));
  return overlay;
}

void blend_overlay(RgbaImage& image, const Overlay& overlay) {
  if (!has_valid_pixels(image) || !has_valid_pixels(overlay.image)) return;
  // Clips the overlay rectangle to the image, so negative offsets and overhangs past the right or
  // bottom edge are skipped rather than indexed.
  const int64_t left = std::max<int64_t>(overlay.x, 0);
  const int64_t top = std::max<int64_t>(overlay.y, 0);
  const int64_t right = std::min<int64_t>(int64_t(overlay.x) + overlay.image.width, image.width);
  const int64_t bottom = std::min<int64_t>(int64_t(overlay.y) + overlay.image.height, image.height);
  for (int64_t y = top; y < bottom; ++y) {
    for (int64_t x = left; x < right; ++x) {
      const uint8_t* over =
          &overlay.image
               .pixels[size_t((y - overlay.y) * overlay.image.width + (x - overlay.x)) * 4];
      const double a = over[3] / 255.0;
      if (a <= 0.004) continue;
      uint8_t* under = &image.pixels[size_t(y * image.width + x) * 4];
      for (int c = 0; c < 3; ++c) under[c] = uint8_t(std::lround(a * over[c] + (1 - a) * under[c]));
      // Result alpha is a + (1 - a) x under alpha, kept at most 255.
      under[3] = uint8_t(std::min(std::lround((a + (1 - a) * under[3] / 255.0) * 255), 255l));
    }
  }
}

std::string downscale_png_b64(const RgbaImage& image, uint32_t max_size) {
  if (!has_valid_pixels(image)) return {};
  // Clamped into [16, 512]: a request of 0 gives 16, and 2000 gives 512.
  const uint64_t limit = std::clamp(max_size, kMinThumbnailSize, kMaxThumbnailSize);
  const uint64_t longer = std::max(image.width, image.height);
  if (longer <= limit) return base64::encode(png::encode(image));
  // trunc(limit / longer x side) in exact integer arithmetic, so the longer side is the limit.
  const uint32_t width = uint32_t(std::max<uint64_t>(limit * image.width / longer, 1));
  const uint32_t height = uint32_t(std::max<uint64_t>(limit * image.height / longer, 1));
  return base64::encode(png::encode(resize_triangle(image, width, height)));
}

}  // namespace scrivel::image_ops
