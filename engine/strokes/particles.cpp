/*
 * Builds the circle instances of the twinkle and rise modes, plus the arc-length helpers that the
 * nature meshes also use. build_instances measures the path, works out the phase, alpha and seed,
 * and chooses the comet builder when trail > 0, otherwise the plain one. Both builders give each
 * particle a stretch of arc length and a key, and draw its size, lives, starting phase and normal
 * offset from salted_hash. emit turns each visible particle into at most a glow, a body and a
 * sparkle circle.
 */
#include "strokes/particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/random.h"

namespace scrivel::particles {
namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
// The largest float below 1: a phase never reaches the start of the next period.
constexpr float kBelowOne = 0x1.fffffep-1f;

float fract(float value) {
  return value - std::floor(value);
}

// 0..1; 0 for NaN.
float unit(float value) {
  return value > 0 ? std::min(value, 1.0f) : 0.0f;
}

float non_negative(float value) {
  return value > 0 ? value : 0.0f;
}

float finite_or_zero(float value) {
  return std::isfinite(value) ? value : 0.0f;
}

// Particles of one stroke and the arc length each owns.
struct Slots {
  uint32_t count = 0;
  float step = 0;
};

// Particle i owns [i·step, (i + 1)·step): `count` particles evenly, else one per w/density along
// the path, at most `cap`.
Slots slots_for(const Particles& p, float length, float width, uint32_t cap) {
  // With density, wanted = length/width·density: length 100, width 5 and density 0.5 give 10
  // particles of step 10. The rounded count times width/density can fall short of or run past the
  // length, so the callers clamp positions to the length. A wanted count below 1, including one
  // from a zero or NaN density, gives a single particle that owns the whole length.
  if (p.count) {
    const uint32_t n = std::clamp(*p.count, 1u, cap);
    return {n, length / float(n)};
  }
  const float density = non_negative(finite_or_zero(p.density));
  const float wanted = length / width * density;
  if (wanted > float(cap)) return {cap, length / float(cap)};
  if (!(wanted >= 1)) return {1, length};
  return {uint32_t(std::lround(wanted)), width / std::max(density, 0.001f)};
}

// What a particle keeps over its lives.
struct Particle {
  uint32_t key = 0;
  float radius = 0;    // base radius
  uint32_t lives = 1;  // per motion period
  float ph = 0;        // integer part counts lives, fraction is the age
  float lateral = 0;   // offset along the normal
};

// Each property uses its own salt. The jitter floor of 0.1 keeps the radius positive for a
// positive size. `ph` advances by `lives` over each period, offset by the particle's own hash.
Particle particle(uint32_t seed, uint32_t index, const Particles& p, float width, float life,
                  float phi) {
  Particle out;
  out.key = item_key(seed, index);
  const float jitter =
      std::max(1 + p.sizeJitter * (2 * salted_hash(out.key, 0xA97288EDu) - 1), 0.1f);
  out.radius = width * p.size * jitter;
  out.lives = lives_per_period(life, 0.7f + 0.6f * salted_hash(out.key, 0x85EBCA6Bu));
  out.ph = salted_hash(out.key, 0x0BD794D6u) + phi * float(out.lives);
  out.lateral = width * p.spread *
                (salted_hash(out.key, 0x17AF29ACu) + salted_hash(out.key, 0x9D9AF417u) - 1);
  return out;
}

// Pressure 0 gives 0.6, and pressure 1 gives 1.
float pressure_factor(float pressure) {
  return 0.6f + 0.4f * pressure;
}

// Twinkle: each particle circles once per period around its place and pulses.
struct Twinkle {
  float x = 0, y = 0;
  float q = 0;           // pulse, 0..1
  float brightness = 0;  // b
};

// theta advances 2π as phi runs over a period, so the particle circles once at radius width·sway.
// q = ((1 + sin)/2)³ peaks sharply, and brightness runs from 1 − twinkle up to 1; with twinkle 0
// it stays at 1.
Twinkle twinkle_at(const Particle& particle, const Sample& at, const Particles& p, float width,
                   float phi) {
  const float theta = kTwoPi * (phi + salted_hash(particle.key, 0x2386BE82u));
  Twinkle out;
  out.x = at.x + particle.lateral * at.nx + width * p.sway * std::cos(theta);
  out.y = at.y + particle.lateral * at.ny + width * p.sway * std::sin(theta);
  out.q = std::pow(0.5f + 0.5f * std::sin(kTwoPi * particle.ph), 3.0f);
  out.brightness = 1 - unit(p.twinkle) * (1 - out.q);
  return out;
}

// Rise: a spark of age `age` (0..1) born at `at` drifts up with ease-out, sways and fades.
void emit_spark(std::vector<CircleInstance>& out, const Particle& particle, const Sample& at,
                float age, const Particles& p, float width, const Color& color, float alpha) {
  // The rise width·rise·(1 − (1 − age)²) is fast at first and full at age 1. The alpha ramps in
  // over the first 5% of the age and then fades as (1 − age)^1.2, while the sparkle falls as (1 −
  // age)³.
  const float x =
      at.x + particle.lateral * at.nx +
      width * p.sway * std::sin(kTwoPi * (salted_hash(particle.key, 0x2386BE82u) + 1.5f * age));
  const float y = at.y + particle.lateral * at.ny - width * p.rise * (1 - (1 - age) * (1 - age));
  const float left = 1 - age;
  emit(out, color, p.glow, x, y,
       std::pow(left, 0.8f) * particle.radius * pressure_factor(at.pressure),
       alpha * std::min(age / 0.05f, 1.0f) * std::pow(left, 1.2f), left * left * left);
}

void build_without_trail(const Path& path, const Particles& p, float width, float phi, float alpha,
                         uint32_t seed, uint32_t cap, const Color& color,
                         std::vector<CircleInstance>& out) {
  const Slots slots = slots_for(p, path.length, width, cap);
  const float life = life_span(p.lifetime);
  for (uint32_t i = 0; i < slots.count; ++i) {
    const Particle part = particle(seed, i, p, width, life, phi);
    if (p.mode == ParticleMode::Twinkle) {
      const float s =
          std::min(slots.step * (float(i) + salted_hash(part.key, 0x91C35F41u)), path.length);
      const Sample at = sample(path, s);
      const Twinkle t = twinkle_at(part, at, p, width, phi);
      emit(out, color, p.glow, t.x, t.y,
           (0.5f + 0.5f * t.brightness) * part.radius * pressure_factor(at.pressure),
           alpha * t.brightness, p.twinkle * t.q);
    } else {
      // Each life starts at a new place in the particle's slot.
      const uint32_t life_index = uint32_t(std::floor(part.ph)) % part.lives;
      const float s = std::min(
          slots.step * (float(i) + salted_hash(part.key, life_salt(life_index, 0x501B11CCu))),
          path.length);
      emit_spark(out, part, sample(path, s), fract(part.ph), p, width, color, alpha);
    }
  }
}

// The comet: a head runs along the whole path once per period and lights the particles within
// the trail behind it; the others keep a floor of brightness.
void build_with_trail(const Path& path, const Particles& p, float width, float phi, float alpha,
                      uint32_t seed, uint32_t cap, const Color& color,
                      std::vector<CircleInstance>& out) {
  // The head sits at len·phi. `behind` is how far the head has passed a particle, wrapped around
  // the path: with len 100, head 10 and s 90, fmod gives −80 and the wrap makes it 20. Inside the
  // trail, g = (1 − behind/trail)².
  const float len = path.length;
  const float head = len * phi;
  const float trail = len * std::min(p.trail, 1.0f);
  // In rise mode each particle emits an ember and a spark, so it gets half the cap; max(cap, 3)
  // keeps that at least 1.
  const uint32_t counted_cap = p.mode == ParticleMode::Twinkle ? cap : std::max(cap, 3u) / 2;
  Slots slots;
  if (p.count) {
    // One fewer particle than asked, spaced len/(count − 1); the head, emitted after the loop,
    // makes up the rest. A count of 1 gives no particles and step 0.
    slots.count = std::min(counted_cap - 1, std::max(*p.count, 1u) - 1);
    slots.step = slots.count > 0 ? len / float(slots.count) : 0;
  } else {
    slots = slots_for(p, len, width, counted_cap);
  }
  const float floor_brightness = unit(p.floor);
  const float life = life_span(p.lifetime);
  // The floor avoids fmod by zero on a zero-length path.
  const float wrap = std::max(len, 0.001f);
  for (uint32_t i = 0; i < slots.count; ++i) {
    const Particle part = particle(seed, i, p, width, life, phi);
    const float s = std::min(slots.step * (salted_hash(part.key, 0x91C35F41u) + float(i)), len);
    const Sample at = sample(path, s);
    float behind = std::fmod(head - s, wrap);
    if (behind < 0) behind += wrap;
    const float g = trail > 0 && behind >= 0 && behind <= trail
                        ? (1 - behind / trail) * (1 - behind / trail)
                        : 0.0f;
    // lit is the floor brightness outside the trail and rises to 1 at the head.
    const float lit = floor_brightness + (1 - floor_brightness) * g;
    const float pf = pressure_factor(at.pressure);
    if (p.mode == ParticleMode::Twinkle) {
      const Twinkle t = twinkle_at(part, at, p, width, phi);
      emit(out, color, p.glow, t.x, t.y,
           (0.7f + 0.3f * g) * (0.5f + 0.5f * t.brightness) * part.radius * pf,
           alpha * t.brightness * lit, p.twinkle * t.q * g);
    } else {
      // A resting ember, and a spark born where the head was when its life began.
      emit(out, color, p.glow, at.x + part.lateral * at.nx, at.y + part.lateral * at.ny,
           (0.7f + 0.3f * g) * 0.6f * part.radius * pf, alpha * lit, g);
      const float age = fract(part.ph);
      // One life lasts 1/lives of a period, so the life began at phase phi − age/lives. With phi
      // 0.5, lives 4 and age 0.4, the spark starts 40% along the path.
      const Sample origin = sample(path, len * fract(phi - age / float(part.lives)));
      emit_spark(out, part, origin, age, p, width, color, alpha);
    }
  }
  const Sample at_head = sample(path, head);
  emit(out, color, p.glow, at_head.x, at_head.y,
       width * p.size * 2.2f * pressure_factor(at_head.pressure), alpha, 1);
}

void push_circle(std::vector<CircleInstance>& out, float x, float y, float radius, float r, float g,
                 float b, float a) {
  // Circles with a non-finite radius or alpha are dropped.
  if (!std::isfinite(radius) || !std::isfinite(a)) return;
  out.push_back({x, y, radius, 0, r, g, b, a});
}

}  // namespace

// arcs[i] is the running length up to point i, with arcs[0] = 0, and it has one entry per point.
Path measure(std::span<const StrokePoint> points, std::vector<float>& arcs) {
  arcs.clear();
  float length = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0) length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    arcs.push_back(length);
  }
  return {points, arcs, length};
}

namespace {

// The point at arc length s (within the path) on the segment ending at point `end`.
Sample sample_segment(const Path& path, float s, size_t end) {
  const auto& points = path.points;
  Sample out;
  const StrokePoint& a = points[end - 1];
  const StrokePoint& b = points[end];
  const float span = path.arcs[end] - path.arcs[end - 1];
  const float t = span > 0 ? std::clamp((s - path.arcs[end - 1]) / span, 0.0f, 1.0f) : 0.0f;
  out.x = a.x + (b.x - a.x) * t;
  out.y = a.y + (b.y - a.y) * t;
  const float pa = std::isfinite(a.pressure) ? a.pressure : 0.5f;
  const float pb = std::isfinite(b.pressure) ? b.pressure : 0.5f;
  out.pressure = std::clamp(pa + (pb - pa) * t, 0.0f, 1.0f);
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length >= 1e-6f) {
    out.dx = dx / length;
    out.dy = dy / length;
    out.nx = -out.dy;
    out.ny = out.dx;
  }
  return out;
}

Sample single_point(const Path& path) {
  Sample out;
  if (path.points.empty()) return out;
  out.x = path.points[0].x;
  out.y = path.points[0].y;
  out.pressure = unit(path.points[0].pressure);
  return out;
}

}  // namespace

// A NaN s fails `s > 0` and becomes 0. With arcs {0, 5, 5, 9} and s 5, upper_bound returns index
// 3, passing over the zero-length segment. For s equal to the length nothing lies beyond, so the
// result is clamped to the last segment.
Sample sample(const Path& path, float s) {
  if (path.points.size() < 2) return single_point(path);
  s = s > 0 ? std::min(s, path.length) : 0.0f;
  // The first segment ending beyond s, so that zero-length segments are passed over.
  size_t end =
      size_t(std::upper_bound(path.arcs.begin() + 1, path.arcs.end(), s) - path.arcs.begin());
  return sample_segment(path, s, std::min(end, path.points.size() - 1));
}

// The search starts at the hinted segment and goes back to segment 1 only if s lies before it.
// With growing s, successive calls walk forward instead of searching from the start.
Sample sample_onward(const Path& path, float s, size_t& segment) {
  if (path.points.size() < 2) return single_point(path);
  s = s > 0 ? std::min(s, path.length) : 0.0f;
  size_t end = std::max<size_t>(segment, 1);
  if (end >= path.points.size() || path.arcs[end - 1] > s) end = 1;
  while (end + 1 < path.points.size() && path.arcs[end] <= s) ++end;
  segment = end;
  return sample_segment(path, s, end);
}

// Computed in double: round(73x + 137y), wrapped into the 32-bit range, so −1 becomes 4294967295;
// a non-finite value gives 0.
uint32_t stroke_seed(const StrokePoint& first) {
  const double value = std::round(73.0 * double(first.x) + 137.0 * double(first.y));
  if (!std::isfinite(value)) return 0;
  double wrapped = std::fmod(value, 4294967296.0);
  if (wrapped < 0) wrapped += 4294967296.0;
  return uint32_t(wrapped);
}

// time·speed/2 cycles, so one period lasts 2/speed time units; time 3 and speed 1 give 1.5 cycles
// and a phase of 0.5.
float phase(float time, float speed) {
  if (!(std::isfinite(speed) && speed > 0)) return 0;
  const double cycles = double(time) * double(speed) * 0.5;
  if (!std::isfinite(cycles)) return 0;
  return std::min(float(cycles - std::floor(cycles)), kBelowOne);
}

float life_span(float lifetime) {
  return std::isfinite(lifetime) ? std::max(lifetime, 0.05f) : 0.05f;
}

// For example, life 0.5 with jitter 1 gives round(2/0.5) = 4 lives; the result is never below 1.
uint32_t lives_per_period(float life, float jitter) {
  return uint32_t(std::max(std::lround(2 / (life * jitter)), 1l));
}

// The density count is rounded in double; NaN or anything below 1 gives 1.
uint32_t nature_count(const Particles& settings, float length, float width, uint32_t cap) {
  if (settings.count) return std::clamp(*settings.count, 1u, cap);
  const double wanted = std::round(double(length) / double(width) *
                                   double(non_negative(finite_or_zero(settings.density))));
  if (!(wanted >= 1)) return 1;
  return uint32_t(std::min(wanted, double(cap)));
}

// Radii below 0.05 or NaN are skipped. The glow is 3× the radius at half the clamped glow times
// alpha. A sparkle above 0.3 adds a core at 45% of the radius, with each channel moved 85% of the
// way toward white.
void emit(std::vector<CircleInstance>& out, const Color& color, float glow, float x, float y,
          float radius, float alpha, float sparkle) {
  if (!(radius >= 0.05f) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(alpha)) return;
  if (glow > 0)
    push_circle(out, x, y, 3 * radius, color.r, color.g, color.b, std::min(glow, 1.0f) * alpha / 2);
  push_circle(out, x, y, radius, color.r, color.g, color.b, alpha);
  if (sparkle > 0.3f) {
    const auto lift = [](float c) { return c + 0.85f * (1 - c); };
    push_circle(out, x, y, 0.45f * radius, lift(color.r), lift(color.g), lift(color.b),
                alpha * std::min(sparkle, 1.0f));
  }
}

void build_instances(std::span<const StrokePoint> points, float time, float width,
                     const Particles& settings, const Color& color, float opacity, uint32_t cap,
                     Workspace& workspace, std::vector<CircleInstance>& out) {
  out.clear();
  // The mesh modes draw nothing here.
  if (settings.mode != ParticleMode::Twinkle && settings.mode != ParticleMode::Rise) return;
  if (points.size() < 2 || !(width > 0) || !std::isfinite(width) || cap == 0) return;
  const Path path = measure(points, workspace.arcs);
  if (!std::isfinite(path.length)) return;
  const float phi = phase(time, settings.speed);
  const float alpha = opacity * color.a;
  const uint32_t seed = stroke_seed(points[0]);
  // A NaN trail fails the test and takes the path without a trail.
  if (settings.trail > 0)
    build_with_trail(path, settings, width, phi, alpha, seed, cap, color, out);
  else
    build_without_trail(path, settings, width, phi, alpha, seed, cap, color, out);
}

// A bound, as a multiple of the width, on how far particles reach beyond the path; non-finite
// settings count as 0. In the circle modes it adds rise, spread and sway to the largest radius,
// tripled with glow, and the trail head is 2.2·size. The mesh modes use 4·size plus spread, with
// rise scaled by the jitter and by sway plus wind.
float reach(const Particles& p) {
  const auto magnitude = [](float value) { return std::fabs(finite_or_zero(value)); };
  const float spread = magnitude(p.spread), rise = non_negative(finite_or_zero(p.rise));
  if (p.mode == ParticleMode::Twinkle || p.mode == ParticleMode::Rise) {
    float size = magnitude(p.size) * (1 + non_negative(finite_or_zero(p.sizeJitter)));
    if (p.trail > 0) size = std::max(size, 2.2f * magnitude(p.size));
    return rise + spread + magnitude(p.sway) + (p.glow > 0 ? 3 * size : size);
  }
  return 4 * magnitude(p.size) + spread +
         rise * (magnitude(p.sizeJitter) + 1) * (magnitude(p.sway) + magnitude(p.wind) + 1);
}

}  // namespace scrivel::particles
