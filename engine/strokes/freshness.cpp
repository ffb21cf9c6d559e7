/*
 * Computes the two freshness keys. The content key is SipHasher13 over the points, colour, width,
 * opacity, eraser flag and animation parameters, plus the brush settings serialised to JSON. The
 * time key is 0 for a still stroke, the bits of t for continuous motion, or a step counter for
 * stepped styles, and is mixed with the pixel loops when present. next_step predicts when a pure
 * stepped key will change, so a stroke can be built ahead.
 */
#include "strokes/freshness.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "data/random.h"
#include "data/siphash.h"

namespace scrivel::freshness {
namespace {

// The counter is floor(steps) + 1, so a running stroke never shares the still stroke's key of 0.
// For example, 2.7 steps gives 3. Zero, negative and NaN give 1, and huge values saturate so the
// conversion stays inside the uint64 range.
uint64_t step_counter(double steps) {
  const double value = std::floor(steps);
  if (!(value > 0)) return 1;
  if (value >= 1.8e19) return UINT64_MAX;
  return uint64_t(value) + 1;
}

}  // namespace

uint32_t float_bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

namespace {

bool has_periodic_brush(const BrushRender& brush) {
  return brush.opacityBreathing || brush.shapeMorph || brush.shaggyLines || brush.particles;
}

// How many steps of a stepped style lie in [0, t] (fractional); none for the other styles.
std::optional<double> steps_at(const AnimationParams& animation, float t) {
  // A non-finite speed becomes 0.1. Boil and scribble use at least 0.1, but step uses the speed as
  // given. With boil at speed 1, t = 0.6 gives 2.4 steps.
  const float s = std::isfinite(animation.speed) ? animation.speed : 0.1f;
  const double rate = std::max(s, 0.1f);
  switch (animation.style) {
    case AnimationStyle::Boil:
      return double(t) * rate * 4;
    case AnimationStyle::Step:
      return double(t) * double(s);
    case AnimationStyle::Scribble:
      return double(t) * rate * 2.5;
    default:
      return std::nullopt;
  }
}

// The rate of the pixel loops' sparkle and glitch; 0 when the brush has none.
float pixel_loop_rate(const BrushRender& brush) {
  if (!brush.pixelate) return 0;
  const Pixelate& pixel = *brush.pixelate;
  float rate = 0;
  if (pixel.dust) rate = pixel.dust->sparkleRate;
  if (pixel.glitch > 0) rate = std::max(rate, pixel.glitchRate);
  return rate;
}

}  // namespace

uint64_t time_key(const BrushRender& brush, const AnimationParams& animation, float t) {
  const bool periodic_brush = has_periodic_brush(brush);
  uint64_t key = 0;
  // The key stays 0 unless something moves. A periodic brush group forces the continuous key (the
  // bits of t), even for a stepped style.
  if (periodic_brush || animation.amplitude != 0) {
    const std::optional<double> steps = periodic_brush ? std::nullopt : steps_at(animation, t);
    key = steps ? step_counter(*steps) : float_bits(t);
  }
  if (const float rate = pixel_loop_rate(brush); rate > 0) {
    // The + 1 keeps the first loop step from mixing in as zero. The multiplication spreads the
    // motion key's bits before the XOR.
    const uint64_t q = uint64_t(pixel_loop_step(t, rate)) + 1;
    key = q ^ (key * 0x9E3779B97F4A7C15ull);
  }
  return key;
}

std::optional<NextStep> next_step(const BrushRender& brush, const AnimationParams& animation,
                                  float t) {
  // Only a pure stepped key can be predicted.
  if (animation.amplitude == 0 || has_periodic_brush(brush) || pixel_loop_rate(brush) > 0)
    return std::nullopt;
  const std::optional<double> steps = steps_at(animation, t);
  if (!steps || !std::isfinite(*steps) || *steps < 0 || *steps >= 1e15) return std::nullopt;
  const double step = std::floor(*steps);
  // The middle of the next step: a rounding error in either direction still lands inside it.
  const double rate = *steps_at(animation, 1.0f);
  if (!(rate > 0)) return std::nullopt;
  const float next = float((step + 1.5) / rate);
  const std::optional<double> steps_next = steps_at(animation, next);
  // This checks that the rounded float time really falls inside step + 1.
  if (!std::isfinite(next) || !steps_next || std::floor(*steps_next) != step + 1)
    return std::nullopt;
  return NextStep{float(*steps - step), next};
}

Keys stroke_freshness(const StrokeLook& look, float t, rapidjson::StringBuffer& json) {
  SipHasher13 hash;
  hash.write_u32(uint32_t(look.points.size()));
  for (const StrokePoint& p : look.points) {
    hash.write_f32(p.x);
    hash.write_f32(p.y);
    hash.write_f32(p.pressure);
    hash.write_f32(p.tilt);
    hash.write_f32(p.azimuth);
  }
  for (float channel : {look.color.r, look.color.g, look.color.b, look.color.a})
    hash.write_f32(channel);
  hash.write_f32(look.width);
  hash.write_f32(look.opacity);
  hash.write_u8(look.is_eraser ? 1 : 0);
  hash.write_f32(look.extra_opacity);
  const AnimationParams& a = look.animation;
  for (float value : {a.amplitude, a.speed, a.frequency, a.wavelength}) hash.write_f32(value);
  hash.write_u8(uint8_t(a.style));

  // A stroke without a brush hashes the default settings.
  static const BrushRender kNoBrush;
  const BrushRender& brush = look.brush ? *look.brush : kNoBrush;
  json.Clear();
  json::Writer writer(json);
  write_json(writer, brush);
  // The length goes in before the bytes, so two different field sequences cannot hash the same by
  // shifting a boundary.
  if (writer.IsComplete()) {
    hash.write_u32(uint32_t(json.GetSize()));
    hash.write(json.GetString(), json.GetSize());
  } else {
    // Without its settings the stroke cannot be told apart: it is rebuilt every frame.
    hash.write_f32(t);
  }
  return {hash.finish(), time_key(brush, look.animation, t)};
}

}  // namespace scrivel::freshness
