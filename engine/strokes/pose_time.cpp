/*
 * Turns a wanted pose of a looping cycle of n poses into the animation time at which one stroke is
 * built. stroke_pose shifts the wanted pose by a seed-derived offset, and pose_time maps that pose
 * to a time. The active brush effect decides how, checked in a fixed priority order: particles,
 * shaggy lines or sparkling dust first, then opacity breathing, shape morph, and last the stroke's
 * animation style. The cycle lasts n / cadence seconds, so every result lies on a loop that
 * repeats exactly.
 */
#include "strokes/pose_time.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/random.h"

namespace scrivel::cycle {
namespace {

// Whole periods of length `period` per cycle of length `cycle`, at fraction f of the cycle.
double periodic_time(double period, double cycle, double f) {
  // The negated test also sends a NaN period to 0. Example: period 1, cycle 2.5, f 0.5 gives
  // round(2.5) = 3 periods per cycle and a time of 1·0.5·3 = 1.5.
  if (!(period > 0.001)) return 0;
  return period * f * std::max(std::round(cycle / period), 1.0);
}

}  // namespace

uint32_t stroke_pose(uint32_t seed, uint32_t q, uint32_t n) {
  n = std::max(n, 1u);
  // The modulo below keeps the pose under n, even if the scaled hash reaches n.
  const uint32_t offset = uint32_t(salted_hash(seed * 0x9E3779B9u, 0x8F9DAF0Fu) * float(n));
  // Widened to 64 bits so a q near the 32-bit limit cannot wrap before the modulo.
  return uint32_t((uint64_t(offset) + q) % n);
}

float pose_time(const AnimationParams& animation, const BrushRender& brush, uint32_t seed,
                uint32_t q, uint32_t n, float cadence) {
  n = std::max(n, 1u);
  const uint32_t k = stroke_pose(seed, q, n);
  // A NaN, infinite or too small cadence becomes 0.01 poses per second, which keeps the division
  // below finite.
  const double c = std::isfinite(cadence) ? std::max(cadence, 0.01f) : 0.01f;
  // Example: 12 poses at cadence 6 give a 2 s cycle, and pose k sits at f = k/12.
  const double cycle = double(n) / c;
  const double f = double(k) / double(n);
  double time = 0;
  // These effects run on free time, so the time goes straight along the cycle.
  if (brush.particles || brush.shaggyLines ||
      (brush.pixelate && brush.pixelate->dust && brush.pixelate->dust->sparkleRate > 0)) {
    time = cycle * f;
  } else if (brush.opacityBreathing) {
    time = periodic_time(brush.opacityBreathing->period, cycle, f);
  } else if (brush.shapeMorph) {
    time = periodic_time(brush.shapeMorph->period, cycle, f);
  } else if (animation.amplitude == 0) {
    time = 0;
  } else {
    const double s = std::isfinite(animation.speed) ? std::max(double(animation.speed), 0.1) : 0.1;
    const double two_pi = 2 * std::numbers::pi;
    // Stepped styles: m of the rate's states per cycle, each pose in the middle of one.
    const auto stepped = [&](double rate, bool even) {
      // Example: rate 4, cycle 2 s, n 12 gives m = 8, and pose k = 5 gives (floor(40/12) + 0.5)/4
      // = 0.875 s. For even styles, an odd m is raised by one, capped at the largest even number ≤
      // n, and kept at least 2.
      double m = std::clamp(std::round(rate * cycle), 1.0, double(n));
      if (even) {
        if (std::fmod(m, 2.0) != 0) m += 1;
        m = std::min(m, std::floor(double(n) / 2) * 2);
        m = std::max(m, 2.0);
      }
      return (std::floor(double(k) * m / double(n)) + 0.5) / rate;
    };
    switch (animation.style) {
      case AnimationStyle::Sine:
      case AnimationStyle::Breathe:
        time = periodic_time(two_pi / s, cycle, f);
        break;
      case AnimationStyle::Travel:
        time = periodic_time(two_pi / (2 * s), cycle, f);
        break;
      case AnimationStyle::Boil:
        time = stepped(4 * s, false);
        break;
      case AnimationStyle::Shake:
        time = stepped(6 * s, false);
        break;
      case AnimationStyle::Scribble:
        time = stepped(2.5 * s, false);
        break;
      case AnimationStyle::Step:
        time = stepped(s, true);
        break;
      case AnimationStyle::Drift:
        // A triangle over the cycle: f 0.25 and f 0.75 both give cycle/4, and the peak is cycle/2
        // at f 0.5.
        time = cycle * (1 - std::fabs(2 * f - 1)) / 2;
        break;
    }
  }
  return std::isfinite(time) ? float(time) : 0.0f;
}

}  // namespace scrivel::cycle
