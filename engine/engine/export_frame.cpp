/*
 * Computes the properties of an exported frame without a GPU: its opaque or transparent
 * background, its size factor, the part of the drawing a progressive reveal shows, the
 * frame-by-frame layer an animated export shows, and the clamped multipliers and JPEG settings.
 * Each function depends only on its arguments.
 */
#include "engine/export_frame.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace scrivel::export_frame {

Color background(const Color& document, bool transparent) {
  if (transparent) return Color{0, 0, 0, 0};
  if (document.a >= 1) return document;
  // A negative alpha counts as 0 and gives the paper alone. At alpha 0.5, each channel is half the
  // document's and half the paper's, with alpha 1.
  const float a = std::max(document.a, 0.0f);
  auto mix = [a](float over, float under) { return a * over + (1 - a) * under; };
  return Color{mix(document.r, kPaper.r), mix(document.g, kPaper.g), mix(document.b, kPaper.b), 1};
}

std::variant<uint32_t, std::string> scale(CanvasSize canvas, bool high_resolution,
                                          uint32_t max_texture_size) {
  const uint64_t larger = std::max(canvas.width, canvas.height);
  // With high resolution and a limit of 4096, a 1200×800 canvas doubles to 2400×1600. A 1700-wide
  // canvas stays at factor 1 because its larger side is over 1600.
  const uint32_t factor =
      high_resolution && larger <= 1600 && 2 * larger <= uint64_t(max_texture_size) ? 2 : 1;
  const uint64_t width = uint64_t(canvas.width) * factor, height = uint64_t(canvas.height) * factor;
  // The error is returned only when the canvas does not fit even at factor 1, since doubling is
  // chosen only when it fits.
  if (width > max_texture_size || height > max_texture_size)
    return "export " + std::to_string(width) + "x" + std::to_string(height) +
           " exceeds device texture limit " + std::to_string(max_texture_size);
  return factor;
}

Reveal reveal(size_t total, float progress) {
  const double p = std::isfinite(progress) ? std::clamp(double(progress), 0.0, 1.0) : 0.0;
  // The range is split into total + 1 steps so that p = 1 shows every stroke. With 3 strokes, p =
  // 0.5 gives position 2.0: two whole strokes and stroke 2 at fraction 0. p = 1 gives k = 4, so
  // all 3 strokes are whole with no partial stroke.
  const double position = p * double(total + 1);
  const size_t k = size_t(std::floor(position));
  Reveal out;
  out.whole = std::min(total, k);
  if (k < total) {
    out.partial_index = k;
    out.fraction = position - double(k);
  }
  return out;
}

size_t revealed_points(double fraction, size_t point_count) {
  const size_t shown = std::min(point_count, size_t(std::ceil(fraction * double(point_count))));
  // At fraction 0.3, 10 points show 3. At 0.05, the single point that ceil gives is dropped to 0.
  return shown > 1 ? shown : 0;
}

uint32_t animated_export_layer(const AnimationModeState& mode, uint32_t visible_count,
                               float clock) {
  // The copy plays from frame 0 at clock 0 and leaves the caller's mode untouched. A fps of 0.1 or
  // below, or NaN, fails the comparison and becomes 0.1.
  AnimationModeState from_start = mode;
  from_start.playing = true;
  from_start.playback_start = 0;
  from_start.start_frame = 0;
  from_start.fps = mode.fps > 0.1f ? mode.fps : 0.1f;  // also NaN
  return animation_frame(from_start, visible_count, std::nullopt, clock).frame;
}

float multiplier(std::optional<float> value) {
  if (!value || !std::isfinite(*value)) return 1;
  return std::clamp(*value, 0.1f, 4.0f);
}

float wiggled_strength(float strength, float wiggle) {
  const float product = strength * wiggle;
  // NaN or infinite products become 4; finite ones are only capped from above.
  return std::isfinite(product) ? std::min(product, 4.0f) : 4.0f;
}

bool is_jpeg(std::string_view format) {
  std::string lower;
  // Each char is cast to unsigned char before tolower, as that function requires a non-negative
  // value.
  for (char c : format) lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  return lower == "jpg" || lower == "jpeg";
}

int jpeg_quality(uint8_t requested) {
  return std::clamp(int(requested), 1, 100);
}

}  // namespace scrivel::export_frame
