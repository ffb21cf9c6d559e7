// Stroke motion: how the eight animation styles move a stroke's points at a time t.
#include <algorithm>
#include <cmath>

#include "data/random.h"
#include "strokes/path_builder.h"

namespace scrivel::path_builder {
namespace {

// A signed draw in [−a, a).
float signed_draw(float a, uint32_t key, uint32_t salt) {
  return a * (2 * salted_hash(key, salt) - 1);
}

}  // namespace

void displace_points(std::span<const StrokePoint> points, float t, const AnimationParams& params,
                     std::vector<StrokePoint>& out) {
  out.assign(points.begin(), points.end());
  const size_t n = points.size();
  if (n == 0) return;
  const float a = params.amplitude, s = params.speed;
  // ts uses the speed with a floor of 0.1, and 0.1 when the speed is not finite, so the
  // time-stepped styles keep changing at zero speed. theta uses the raw speed.
  const double ts = double(t) * double(std::isfinite(s) ? std::max(s, 0.1f) : 0.1f);
  const double theta = double(t) * double(s);
  const uint32_t seed = stroke_seed(points[0].x, points[0].y);
  const AnimationStyle style = params.style;

  // Every point shares one shake offset, re-keyed by floor(ts·6), so it jumps six times per unit
  // of ts; ts = 1.2 gives step 7.
  const uint32_t shake_key = (saturating_u32(std::floor(ts * 6)) ^ seed) * 0x9E3779B9u;
  const float shake_x = signed_draw(a, shake_key, 0xC121B299u);
  const float shake_y = signed_draw(a, shake_key, 0x2BB5EE1Fu);
  // Boil re-rolls four times and Scribble 2.5 times per unit of ts.
  const uint32_t salt4 = saturating_u32(std::floor(ts * 4)) * 0x0BD794D6u;
  const uint32_t salt25 = saturating_u32(std::floor(ts * 2.5)) * 0x0BD794D6u;
  const float block = 6 * params.wavelength;
  // k is the number of points per scribble group, at least 2; wavelength 1 gives k = 6.
  const uint32_t k = std::isfinite(block) ? std::max(saturating_u32(block), 2u) : 2u;

  for (size_t i = 0; i < n; ++i) {
    StrokePoint& p = out[i];
    const float pressure = std::clamp(points[i].pressure, 0.0f, 1.0f);
    p.pressure = pressure;
    // Offsets that do not use the normal apply even where the stroke has no direction.
    switch (style) {
      case AnimationStyle::Boil: {
        // The key mixes the point index, so each point jitters on its own.
        const uint32_t key = ((uint32_t(i) * 0x9E3779B1u) ^ seed) * 0x9E3779B9u;
        p.x += signed_draw(a, key, salt4);
        p.y += signed_draw(a, key, salt4 + 0x85EBCA6Bu);
        continue;
      }
      case AnimationStyle::Shake:
        p.x += shake_x;
        p.y += shake_y;
        continue;
      case AnimationStyle::Scribble: {
        const uint32_t g = uint32_t(i) / k;
        // Example: k = 6, i = 8 gives g = 1 and f = 2/6. The offset blends a third of the way from
        // group 1's draw to group 2's, so it varies smoothly along the index.
        const float f = float(uint32_t(i) - g * k) / float(k);
        const uint32_t k0 = (g ^ seed) * 0x9E3779B9u, k1 = ((g + 1) ^ seed) * 0x9E3779B9u;
        const auto mix = [f](float from, float to) { return from + (to - from) * f; };
        p.x += mix(signed_draw(a, k0, salt25), signed_draw(a, k1, salt25));
        p.y +=
            mix(signed_draw(a, k0, salt25 + 0x85EBCA6Bu), signed_draw(a, k1, salt25 + 0x85EBCA6Bu));
        continue;
      }
      default:
        break;
    }
    // The normal is taken across both neighbours, and one-sided at the two ends.
    const StrokePoint& next = points[std::min(i + 1, n - 1)];
    const StrokePoint& previous = points[i == 0 ? 0 : i - 1];
    const float dx = next.x - previous.x, dy = next.y - previous.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Where the neighbours coincide, the normal-based styles leave the position alone; the
    // pressure is still clamped.
    if (len < 0.001f) continue;
    const float nx = -dy / len, ny = dx / len;
    // The phase runs by point index, not by distance along the stroke.
    const double u = double(params.wavelength) * (double(params.frequency) * double(i));
    double d = 0;
    switch (style) {
      case AnimationStyle::Sine:
        d = a * std::sin(theta + u);
        break;
      case AnimationStyle::Travel:
        d = a * std::sin(u - 2 * theta);
        break;
      case AnimationStyle::Drift:
        d = a * (0.9 * std::sin(0.31 * theta + 0.4 * u) +
                 0.5 * std::sin(0.01 * double(seed) + 0.53 * theta + 0.17 * u));
        break;
      case AnimationStyle::Step: {
        // The sign flips each π of u and each whole unit of theta; an odd count gives −a. Example:
        // u = 4, theta = 1.5 gives 1 + 1 = 2, which is even, so +a.
        const double flips = std::floor(u / 3.14159265358979323846) + std::floor(theta);
        d = std::fmod(std::fabs(flips), 2.0) == 1.0 ? -a : a;
        break;
      }
      case AnimationStyle::Breathe:
        // Breathe changes only pressure, within 0.05 to 1.6; d stays 0, so the point does not
        // move.
        p.pressure =
            std::clamp(float((1 + 0.12 * a * std::sin(theta + 0.5 * u)) * pressure), 0.05f, 1.6f);
        break;
      default:
        break;
    }
    p.x += float(d) * nx;
    p.y += float(d) * ny;
  }
}

}  // namespace scrivel::path_builder
