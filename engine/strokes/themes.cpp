// Snow, lightning and butterflies: the themed shapes of the nature brushes.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/random.h"
#include "strokes/nature.h"

namespace scrivel::themes {
namespace {

using nature::add_triangle;
using nature::add_vertex;
using nature::paint;
using nature::Shape;
using nature::toward_white;

// Float π, so the angle arithmetic below stays in float.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kPi;

// Fractional part measured from the floor, so it always lands in [0, 1) even for negative input:
// fract(-0.25) = 0.75.
float fract(float value) {
  return value - std::floor(value);
}

// Scale factor of 1 ± sizeJitter driven by the salted hash, floored at 0.2 so a large jitter can
// never shrink a shape to nothing or flip it. For example, sizeJitter 0.5 and a hash of 0.1 give 1
// + 0.5·(−0.8) = 0.6, while sizeJitter 1.5 and a hash of 0 give −0.5, which becomes 0.2.
float size_jitter(const Particles& p, uint32_t key, uint32_t salt) {
  return std::max(1 + p.sizeJitter * (2 * salted_hash(key, salt) - 1), 0.2f);
}

// Each flake is reborn `lives` times per period, and each life gets a fresh spot along the path
// and a fresh horizontal spread, because both salts include life_index.
void snow(Mesh<StrokeVertex>& mesh, const Stroke& stroke) {
  const Particles& p = *stroke.settings;
  const float w = stroke.width;
  const uint32_t lives = particles::lives_per_period(particles::life_span(p.lifetime), 1);
  for (uint32_t i = 0; i < stroke.count; ++i) {
    const uint32_t k = particles::item_key(stroke.seed, i);
    // The integer part of ph picks the life and the fractional part is the age within it. With
    // lives = 3, phase 0.5 and a hash of 0.7, ph = 2.2, so this is life 2 at age 0.2. The
    // per-flake hash staggers births so flakes do not all restart together.
    const float ph = stroke.phase * float(lives) + salted_hash(k, 0x0BD794D6u);
    const uint32_t life_index = uint32_t(std::floor(ph)) % lives;
    const float age = fract(ph);
    const particles::Sample at = particles::sample(
        stroke.path,
        stroke.path.length * salted_hash(k, particles::life_salt(life_index, 0x501B11CCu)));
    // Squaring the depth makes most flakes far ones. The value near then raises a flake's opacity,
    // size and fall distance together, which gives a sense of parallax.
    const float depth = salted_hash(k, 0x91C35F41u);
    const float near = depth * depth;
    // Fades in and out over the first and last 12 % of each life.
    const float alpha =
        std::clamp((0.28f + 0.72f * near) * stroke.alpha * std::min(age / 0.12f, 1.0f) *
                       std::min((1 - age) / 0.12f, 1.0f),
                   0.0f, 1.0f);
    // Written as a negated comparison so that a NaN alpha is skipped as well as a zero one.
    if (!(alpha > 0)) continue;
    const float radius = (0.3f + 0.7f * near) * w * p.size * size_jitter(p, k, 0x17AF29ACu);
    // The sway sine runs two full cycles per life. The vertical drift grows linearly with age, so
    // nearer flakes fall up to twice as far as the farthest ones.
    const Point centre{
        at.x + w * p.sway * std::sin(kTwoPi * (salted_hash(k, 0x9D9AF417u) + 2 * age)) +
            w * p.spread * (2 * salted_hash(k, particles::life_salt(life_index, 0xA0362398u)) - 1),
        at.y + (0.5f + 0.5f * near) * w * p.rise * age};
    // Unsigned arithmetic that wraps on overflow, giving each flake its own lobe orientation.
    const double lobe_phase = double(stroke.seed + 7919u * i);
    // Only the nearest flakes (depth above 0.65) get a hard core and a six-lobed wobbly outline;
    // the rest are round with a soft 0.3 core.
    if (depth > 0.65f)
      soft_blob(mesh, centre, radius, 0.72f, 6, lobe_phase, paint(stroke.color, alpha));
    else
      soft_blob(mesh, centre, radius, 0.3f, 0, lobe_phase, paint(stroke.color, alpha));
  }
}

// The period is cut into 12 steps. A bolt is drawn only on its own offset step (age 0, the flash)
// and the step after it (age 1, the after-image). For example, at step 3 a bolt with offset 2 has
// age 1 and is drawn, while offset 5 gives (3 + 12 − 5) % 12 = 10 and is skipped.
void lightning(Mesh<StrokeVertex>& mesh, const Stroke& stroke) {
  const Particles& p = *stroke.settings;
  const float w = stroke.width;
  constexpr uint32_t kSteps = 12;  // per period: a flash and one after-image each
  const uint32_t step = uint32_t(stroke.phase * kSteps) % kSteps;
  for (uint32_t i = 0; i < stroke.count; ++i) {
    const uint32_t k = particles::item_key(stroke.seed, i);
    // The first bolt always flashes on step 0; the others are scattered by their hash.
    const uint32_t offset = i == 0 ? 0 : uint32_t(salted_hash(k, 0x0BD794D6u) * kSteps);
    const uint32_t age = (step + kSteps - offset) % kSteps;
    if (age > 1) continue;
    // Bolt i sits in the i-th of count equal stretches of the path, jittered within that stretch.
    const particles::Sample at = particles::sample(
        stroke.path,
        stroke.path.length * (float(i) + salted_hash(k, 0xA97288EDu)) / float(stroke.count));
    const float length = w * p.rise * (0.6f + 0.4f * salted_hash(k, 0x91C35F41u));
    const float base = w * p.size * size_jitter(p, k, 0x17AF29ACu);
    const uint32_t bolt_seed = stroke.seed + 7919u * i;

    // bolt_points salts by age, so the after-image zigzags differently from the flash. The branch
    // forks from the main bolt's fourth point at 0.4 of its length.
    const std::array<Point, 8> main = bolt_points(bolt_seed, age, {at.x, at.y}, length);
    std::array<Point, 8> branch = bolt_points(bolt_seed ^ 45085u, age, main[3], 0.4f * length);
    const float side = salted_hash(k, 0x9D9AF417u) >= 0.5f ? 1.0f : -1.0f;
    // The branch drifts sideways, 6 % of the length more at each point, to the side the hash
    // picks.
    for (size_t j = 0; j < branch.size(); ++j) branch[j].x += side * length * 0.06f * float(j);

    const float intensity = age == 0 ? 1.0f : 0.55f;
    const auto alpha = [&](float f) {
      return std::clamp(f * stroke.alpha * intensity, 0.0f, 1.0f);
    };
    // Alpha 0 here is a placeholder; every layer below replaces it through with_alpha.
    const StrokeVertex colour = paint(stroke.color, 0);
    const auto with_alpha = [](StrokeVertex v, float a) {
      v.a = a;
      return v;
    };
    // Drawn back to front: a wide faint glow, a mid halo, a near-white core, then the thinner
    // branch.
    polyline(mesh, main, 6 * base, with_alpha(colour, alpha(0.14f)));
    polyline(mesh, main, 2.5f * base, with_alpha(colour, alpha(0.5f)));
    polyline(mesh, main, base, with_alpha(toward_white(colour, 0.8f), alpha(1)));
    polyline(mesh, branch, 0.6f * base, with_alpha(toward_white(colour, 0.5f), alpha(0.8f)));
  }
}

// A butterfly's frame: its body centre, the heading and the heading turned left.
struct Frame {
  Point centre, ahead, left;
  // Maps body coordinates (forward along the heading, across toward the left) to mesh space.
  Point at(float forward, float across) const {
    return {centre.x + ahead.x * forward + left.x * across,
            centre.y + ahead.y * forward + left.y * across};
  }
};

// A disc whose rim is `unit_rim` (points of the unit circle) scaled by the radius.
void disc(Mesh<StrokeVertex>& mesh, Point centre, float radius, std::span<const Point> unit_rim,
          const StrokeVertex& colour) {
  const Shape shape(mesh);
  // Rim vertex j is expected at hub + 1 + j, so the fan relies on add_vertex numbering vertices
  // consecutively. The modulo closes the fan back to the first rim vertex.
  const uint32_t hub = add_vertex(mesh, centre.x, centre.y, colour);
  for (const Point& unit : unit_rim)
    add_vertex(mesh, centre.x + radius * unit.x, centre.y + radius * unit.y, colour);
  const uint32_t sides = uint32_t(unit_rim.size());
  for (uint32_t j = 0; j < sides; ++j)
    add_triangle(mesh, hub, hub + 1 + j, hub + 1 + (j + 1) % sides);
}

void butterflies(Mesh<StrokeVertex>& mesh, const Stroke& stroke) {
  const Particles& p = *stroke.settings;
  const float w = stroke.width;
  const float phi = stroke.phase;
  const StrokeVertex wing = paint(stroke.color, std::clamp(stroke.alpha, 0.0f, 1.0f));
  const StrokeVertex spot = toward_white(wing, 0.65f);
  StrokeVertex body = wing;
  // The body is the wing colour darkened to 40 % in each colour channel, with alpha left as it is.
  for (float* c : {&body.r, &body.g, &body.b}) *c *= 0.4f;

  // The wing shapes in the butterfly's frame at size 1, and the spots' unit circle, worked out
  // once per stroke: each lobe a fan through 13 rim points at radius sin(πj/12)^0.45.
  struct Lobe {
    float from, to, scale;
  };
  // Angle ranges in radians, measured from the heading toward the left, with a radius scale for
  // each lobe.
  constexpr Lobe kLobes[2] = {{0.35f, 1.75f, 1}, {1.75f, 2.85f, 0.72f}};  // fore, hind
  constexpr int kRim = 13;
  Point rims[2][kRim], spot_centres[2];
  for (int lobe = 0; lobe < 2; ++lobe) {
    const Lobe& l = kLobes[lobe];
    for (int j = 0; j < kRim; ++j) {
      const float angle = l.from + (l.to - l.from) * float(j) / (kRim - 1);
      // sin(π) comes out a hair below 0 in float, where the power has no value.
      const float bulge = std::max(std::sin(kPi * float(j) / (kRim - 1)), 0.0f);
      // The bulge is 0 at both ends of the lobe, so each lobe starts and ends at the body centre.
      // The 0.45 power fattens the lobe: at j = 3, sin(π/4) = 0.707 becomes about 0.86.
      const float radius = l.scale * std::pow(bulge, 0.45f);
      rims[lobe][j] = {radius * std::cos(angle), radius * std::sin(angle)};
    }
    const float middle = (l.from + l.to) / 2;
    // Each spot sits 62 % of the way out along the lobe's middle angle.
    spot_centres[lobe] = {0.62f * l.scale * std::cos(middle), 0.62f * l.scale * std::sin(middle)};
  }
  Point spot_rim[14];
  for (int j = 0; j < 14; ++j)
    spot_rim[j] = {std::cos(kTwoPi * float(j) / 14), std::sin(kTwoPi * float(j) / 14)};

  for (uint32_t i = 0; i < stroke.count; ++i) {
    const uint32_t k = particles::item_key(stroke.seed, i);
    const particles::Sample home = particles::sample(
        stroke.path,
        stroke.path.length * (float(i) + salted_hash(k, 0xA97288EDu)) / float(stroke.count));
    const float wander = w * p.rise * (0.5f + 0.5f * salted_hash(k, 0x0BD794D6u));
    const float turn = salted_hash(k, 0x91C35F41u) < 0.5f ? 1.0f : -1.0f;
    const float across_phase = salted_hash(k, 0x9D9AF417u);
    const float up_phase = salted_hash(k, 0x2386BE82u);
    // The butterfly's path around its home point. Its horizontal sine repeats once per unit of x,
    // with a direction set by turn. Its vertical sine repeats twice, between home.y − wander and
    // home.y.
    const auto position = [&](float x) -> Point {
      return {home.x + wander * std::sin(kTwoPi * (across_phase + x * turn)),
              home.y - wander / 2 + wander / 2 * std::sin(kTwoPi * (2 * x + up_phase))};
    };
    Frame frame;
    frame.centre = position(phi);
    // The heading is a finite difference taken 0.01 ahead in phase.
    const Point next = position(phi + 0.01f);
    const float dx = next.x - frame.centre.x, dy = next.y - frame.centre.y;
    const float travel = std::hypot(dx, dy);
    // A butterfly that does not wander keeps facing right rather than collapsing to a point.
    frame.ahead = travel >= 0.001f ? Point{dx / travel, dy / travel} : Point{1, 0};
    frame.left = {-frame.ahead.y, frame.ahead.x};

    // A whole number of beats per period keeps the flapping continuous when the phase wraps from
    // one period to the next.
    const float beats = 6 + std::floor(3 * salted_hash(k, 0x2F5E5358u));
    // Scales the wings across the body from 0.3 to 1, so they never fold flat.
    const float flap =
        0.3f + 0.7f * std::fabs(std::cos(kTwoPi * (salted_hash(k, 0xB54A1DC3u) + phi * beats)));
    const float size = w * p.size * size_jitter(p, k, 0x17AF29ACu);

    const Shape shape(mesh);
    // A positive flap draws the left pair of wings and a negative flap mirrors them onto the
    // right.
    for (const float mirror : {flap, -flap}) {
      for (int lobe = 0; lobe < 2; ++lobe) {
        const uint32_t hub = add_vertex(mesh, frame.centre.x, frame.centre.y, wing);
        for (const Point& unit : rims[lobe]) {
          const Point rim = frame.at(size * unit.x, size * unit.y * mirror);
          add_vertex(mesh, rim.x, rim.y, wing);
        }
        // An open fan of 12 triangles with no closing triangle, because both end rim points lie at
        // the hub.
        for (uint32_t j = 0; j + 1 < kRim; ++j) add_triangle(mesh, hub, hub + 1 + j, hub + 2 + j);
        const Point& middle = spot_centres[lobe];
        disc(mesh, frame.at(size * middle.x, size * middle.y * mirror),
             0.13f * size * kLobes[lobe].scale, spot_rim, spot);
      }
    }
    // The body is a thin rectangle reaching 0.5 size behind the centre and 0.45 ahead, 0.11 size
    // wide.
    const Point corners[4] = {
        frame.at(-0.5f * size, -0.055f * size), frame.at(0.45f * size, -0.055f * size),
        frame.at(0.45f * size, 0.055f * size), frame.at(-0.5f * size, 0.055f * size)};
    const uint32_t first = add_vertex(mesh, corners[0].x, corners[0].y, body);
    for (int j = 1; j < 4; ++j) add_vertex(mesh, corners[j].x, corners[j].y, body);
    add_triangle(mesh, first, first + 1, first + 2);
    add_triangle(mesh, first, first + 2, first + 3);
  }
}

}  // namespace

// Modes other than these three add nothing to the mesh.
void draw(Mesh<StrokeVertex>& mesh, const Stroke& stroke) {
  switch (stroke.settings->mode) {
    case ParticleMode::Snow:
      return snow(mesh, stroke);
    case ParticleMode::Lightning:
      return lightning(mesh, stroke);
    case ParticleMode::Butterflies:
      return butterflies(mesh, stroke);
    default:
      return;
  }
}

// An opaque hub and inner ring at radius·core, then an outer ring at the full radius with alpha 0,
// so the colour fades out between the two rings. That makes 57 vertices and 84 triangles per blob.
void soft_blob(Mesh<StrokeVertex>& mesh, Point centre, float radius, float core, uint32_t lobes,
               double lobe_phase, const StrokeVertex& colour) {
  constexpr uint32_t kRing = 28;
  // The ring's directions, at steps of π/14; n·θj is again one of them, so the lobes' wave
  // needs no angle of its own: cos(n·θj + φ) = cos θm·cos φ − sin θm·sin φ with m = n·j mod 28.
  static const std::array<Point, kRing> kDirections = [] {
    std::array<Point, kRing> out;
    for (uint32_t j = 0; j < kRing; ++j)
      out[j] = {float(std::cos(double(j) * std::numbers::pi / 14)),
                float(std::sin(double(j) * std::numbers::pi / 14))};
    return out;
  }();
  // Reduced into [0, 2π) in double, since callers pass seeds that can run into the billions.
  const double wave_phase = std::fmod(lobe_phase, 2 * std::numbers::pi);
  const float wave_cos = float(std::cos(wave_phase)), wave_sin = float(std::sin(wave_phase));
  const Shape shape(mesh);
  StrokeVertex clear = colour;
  clear.a = 0;
  const uint32_t hub = add_vertex(mesh, centre.x, centre.y, colour);
  // Inner ring at hub + 1 + j, outer ring at hub + 1 + kRing + j.
  for (uint32_t j = 0; j < kRing; ++j) {
    // The product is taken in 64 bits so that it cannot wrap. For example, 6 lobes at j = 5 pick
    // direction 30 % 28 = 2.
    const Point& lobe = kDirections[(uint64_t(lobes) * j) % kRing];
    // The lobes push the inner ring up to 20 % in or out; without lobes the ring stays circular.
    const float wave = lobes > 0 ? 1 + 0.2f * (lobe.x * wave_cos - lobe.y * wave_sin) : 1.0f;
    const float inner = radius * core * wave;
    add_vertex(mesh, centre.x + inner * kDirections[j].x, centre.y + inner * kDirections[j].y,
               colour);
  }
  for (const Point& direction : kDirections)
    add_vertex(mesh, centre.x + radius * direction.x, centre.y + radius * direction.y, clear);
  for (uint32_t j = 0; j < kRing; ++j) {
    const uint32_t next = (j + 1) % kRing;
    const uint32_t inner = hub + 1 + j, inner_next = hub + 1 + next;
    const uint32_t outer = hub + 1 + kRing + j, outer_next = hub + 1 + kRing + next;
    // For each ring step there is one hub triangle plus two triangles joining the inner ring to
    // the outer ring.
    add_triangle(mesh, hub, inner, inner_next);
    add_triangle(mesh, inner, outer, outer_next);
    add_triangle(mesh, inner, outer_next, inner_next);
  }
}

std::array<Point, 8> bolt_points(uint32_t seed, uint32_t age, Point start, float length) {
  const uint32_t key = seed * 0x9E3779B9u;
  const float step = length / 7;
  std::array<Point, 8> points;
  points[0] = start;
  for (uint32_t j = 0; j < 7; ++j) {
    // The salt depends on age and on the step, so a flash and its after-image take different paths
    // from the same seed. For hashes between 0 and 1, each of the 7 steps moves down by 0.7 to 1.3
    // steps and sideways by up to 0.7 steps.
    const uint32_t salt = age * 0x5EBCA6B0u + 0x421D63F0u + j * 0x85EBCA6Bu;
    points[j + 1] = {points[j].x + 0.7f * step * (2 * salted_hash(key, salt + 0xDEF14E08u) - 1),
                     points[j].y + step * (0.7f + 0.6f * salted_hash(key, salt))};
  }
  return points;
}

// Each segment becomes its own rectangle of the given width, with no joins or caps, and
// zero-length segments are skipped.
void polyline(Mesh<StrokeVertex>& mesh, std::span<const Point> points, float width,
              const StrokeVertex& colour) {
  for (size_t j = 0; j + 1 < points.size(); ++j) {
    const Point a = points[j], b = points[j + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::hypot(dx, dy);
    if (!(length > 0)) continue;
    // The half-width offset along the segment's left normal.
    const float sx = -dy / length * width / 2, sy = dx / length * width / 2;
    const Shape shape(mesh);
    const uint32_t first = add_vertex(mesh, a.x + sx, a.y + sy, colour);
    add_vertex(mesh, b.x + sx, b.y + sy, colour);
    add_vertex(mesh, b.x - sx, b.y - sy, colour);
    add_vertex(mesh, a.x - sx, a.y - sy, colour);
    add_triangle(mesh, first, first + 1, first + 2);
    add_triangle(mesh, first, first + 2, first + 3);
  }
}

}  // namespace scrivel::themes
