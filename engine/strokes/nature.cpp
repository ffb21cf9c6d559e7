/*
 * Builds the triangle mesh for the nature particle modes. build_mesh clears the mesh, rejects
 * circle modes and unusable input, and measures the path into the workspace. It then fills a
 * themes::Stroke with the phase, seed and capped item count, and hands it to rain, grass or
 * themes::draw. Every drop, splash disc and blade takes its random choices from salted_hash of a
 * per-item key, so equal inputs give an equal mesh. Each shape is added under a Shape guard, whose
 * destructor takes back everything added since the guard was made if any new vertex is not finite.
 */
#include "strokes/nature.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/random.h"

namespace scrivel::nature {
namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// The fractional part in [0, 1) for finite values; floor rounds down, so −0.25 gives 0.75.
float fract(float value) {
  return value - std::floor(value);
}

// A size factor of 1 ± sizeJitter chosen by the salted hash, never below `least`; with sizeJitter
// 0.5 and a hash of 0.1 it gives 1 + 0.5·(−0.8) = 0.6.
float size_jitter(const Particles& p, uint32_t key, uint32_t salt, float least) {
  return std::max(1 + p.sizeJitter * (2 * salted_hash(key, salt) - 1), least);
}

struct Vec {
  float x = 0, y = 0;
};

// `direction` should be a unit vector for `distance` to be in canvas units.
Vec along(Vec from, Vec direction, float distance) {
  return {from.x + direction.x * distance, from.y + direction.y * distance};
}

// A drop falls with the wind over three quarters of its life (a streak), then splashes.
constexpr float kFallPart = 0.78f;

// A fan of 8 triangles from a hub in `middle` to 8 rim vertices at 45° steps in `rim`; the `% 8`
// closes the last triangle back onto the first rim vertex. The guard covers all 9 vertices, so a
// non-finite centre or radius removes the whole disc.
void octagon(Mesh<StrokeVertex>& mesh, Vec centre, float radius, const StrokeVertex& middle,
             const StrokeVertex& rim) {
  const Shape shape(mesh);
  const uint32_t hub = add_vertex(mesh, centre.x, centre.y, middle);
  for (int j = 0; j < 8; ++j) {
    const float angle = float(j) * std::numbers::pi_v<float> / 4;
    add_vertex(mesh, centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), rim);
  }
  for (uint32_t j = 0; j < 8; ++j) add_triangle(mesh, hub, hub + 1 + j, hub + 1 + (j + 1) % 8);
}

// Each drop's `ph` has an integer part that picks its current life and a fraction that is its age.
// Ages below kFallPart draw a falling streak, and the rest draw a splash of three droplets where
// the fall ends.
void rain(Mesh<StrokeVertex>& mesh, const themes::Stroke& stroke) {
  const Particles& p = *stroke.settings;
  const particles::Path& path = stroke.path;
  const float w = stroke.width;
  // Non-finite wind counts as none, so the fall direction stays finite; with wind 1, slant is √2
  // and fall is (0.707, 0.707).
  const float wind = std::isfinite(p.wind) ? p.wind : 0.0f;
  const float slant = std::sqrt(wind * wind + 1);
  const Vec fall{wind / slant, 1 / slant};
  const Vec across{-fall.y, fall.x};
  const float life = particles::life_span(p.lifetime);
  const StrokeVertex base = paint(stroke.color, 0);

  for (uint32_t i = 0; i < stroke.count; ++i) {
    const uint32_t k = particles::item_key(stroke.seed, i);
    const uint32_t lives =
        particles::lives_per_period(life, 0.75f + 0.5f * salted_hash(k, 0x85EBCA6Bu));
    // As the phase runs over one period, a drop passes through `lives` lives. With lives 3, hash
    // 0.4 and phase 0.5, ph is 1.9, so this is life 1 at age 0.9, a splash. The modulo keeps the
    // life index in range, because ph can exceed `lives`.
    const float ph = salted_hash(k, 0x0BD794D6u) + stroke.phase * float(lives);
    const uint32_t life_index = uint32_t(std::floor(ph)) % lives;
    const float age = fract(ph);

    // Each life falls from a new place on the path.
    const particles::Sample at = particles::sample(
        path, path.length * salted_hash(k, particles::life_salt(life_index, 0x501B11CCu)));
    const float depth = 0.45f + 0.55f * salted_hash(k, 0x91C35F41u);
    const float size = (0.6f + 0.4f * depth) * w * p.size * size_jitter(p, k, 0x17AF29ACu, 0.2f) *
                       (0.7f + 0.3f * at.pressure);
    const Vec start{
        at.x +
            w * p.spread * (2 * salted_hash(k, particles::life_salt(life_index, 0xA0362398u)) - 1),
        at.y};
    const float drop_alpha = stroke.alpha * (0.35f + 0.65f * depth);
    // The full fall distance; a negative rise gives no fall.
    const float drop = w * std::max(p.rise, 0.0f) * (0.75f + 0.25f * depth);

    if (age < kFallPart) {
      // f is progress through the fall from 0 to 1; alpha ramps in over the first 12% of it.
      const float f = age / kFallPart;
      const float a = drop_alpha * std::min(f / 0.12f, 1.0f);
      // Faint or tiny drops are skipped before anything is added to the mesh.
      if (a <= 0.002f || size < 0.05f) continue;
      // At f = 1 this equals `drop`, and it grows faster as f rises.
      const float fallen = drop * f * (0.35f + 0.65f * f);  // accelerating
      const Vec head = along(start, fall, fallen);
      // The cap keeps the tail at most 2·size behind the starting point early in the fall.
      const float streak = std::min((0.55f + 0.9f * salted_hash(k, 0x9D9AF417u)) *
                                        (0.18f * drop * (0.35f + 1.3f * f) + 3 * size),
                                    fallen + 2 * size);
      const float hw = size / 2;
      StrokeVertex faint = base, full = base;
      faint.a = std::min(0.55f * a, 1.0f);
      full.a = std::min(a, 1.0f);
      const Vec tail = along(head, fall, -streak);
      const Vec waist = along(head, fall, -0.35f * streak);
      const Vec tip = along(head, fall, 1.2f * hw);
      const Vec shine = along(along(head, fall, -0.4f * hw), across, 0.25f * hw);

      const Shape shape(mesh);
      // A fan around the highlight over the outline tail, waist, head, tip and back.
      const uint32_t hub = add_vertex(mesh, shine.x, shine.y, toward_white(full, 0.55f));
      StrokeVertex clear = base;
      clear.a = 0;
      // The six outline points go round the head in order, so the fan's triangles do not overlap;
      // the tail vertex is fully transparent, so the streak fades out behind.
      const Vec ring[6] = {
          tail, along(waist, across, 0.55f * hw), along(head, across, hw),
          tip,  along(head, across, -hw),         along(waist, across, -0.55f * hw)};
      const StrokeVertex* ring_paint[6] = {&clear, &faint, &full, &full, &full, &faint};
      for (int j = 0; j < 6; ++j) add_vertex(mesh, ring[j].x, ring[j].y, *ring_paint[j]);
      for (uint32_t j = 0; j < 6; ++j) add_triangle(mesh, hub, hub + 1 + j, hub + 1 + (j + 1) % 6);
      // A drop still falling draws no splash.
      continue;
    }

    // u is progress through the remaining part of the life. Over it the fade falls to 0 as (1 −
    // u)^1.5 and the radius shrinks to 40%.
    const float u = (age - kFallPart) / (1 - kFallPart);
    const float fade = drop_alpha * std::pow(1 - u, 1.5f);
    const float radius = (1 - 0.6f * u) * 0.6f * size;
    if (fade <= 0.002f || radius < 0.05f) continue;
    const Vec ground{start.x + wind * drop, start.y + drop};
    StrokeVertex middle = base, rim = base;
    middle.a = std::min(fade, 1.0f);
    rim.a = std::min(0.8f * fade, 1.0f);
    // Odd droplets fly right and even ones left, each with its own reach and height hash. x moves
    // linearly with u, and y follows u(1 − u)·height, which peaks at height/4 when u is 0.5 and is
    // back on the ground at u = 1.
    for (uint32_t j = 0; j < 3; ++j) {
      const uint32_t salt = 0x406C4730u + j * 0x85EBCA6Bu;
      const float reach = 5 * size * (0.6f + 0.8f * salted_hash(k, salt - 0x501B11CCu));
      const float height = 16 * size * (0.6f + 0.6f * salted_hash(k, salt));
      const float side = j % 2 == 1 ? reach : -reach;
      octagon(mesh,
              {ground.x + (0.5f + 0.25f * float(j)) * u * side, ground.y - u * (1 - u) * height},
              radius, middle, rim);
    }
  }
}

// Blade i's root lies at (i + hash)/count of the path length, so each blade stays within its own
// share of the path. Because roots move forward, `segment` carries the sample_onward position from
// blade to blade. Each blade is a strip of 14 vertices and 12 triangles.
void grass(Mesh<StrokeVertex>& mesh, const themes::Stroke& stroke) {
  const Particles& p = *stroke.settings;
  const particles::Path& path = stroke.path;
  const float w = stroke.width;
  // Phase times lives per period: it runs from 0 up to, but not reaching, the number of lives, and
  // it drives the sway and the gust.
  const float cycles =
      stroke.phase * float(particles::lives_per_period(particles::life_span(p.lifetime), 1));
  const StrokeVertex base = paint(stroke.color, std::clamp(stroke.alpha, 0.0f, 1.0f));
  constexpr int kSegments = 6;
  // Per point of a blade: how much of the bend it takes, and its share of the root's width.
  float bend_share[kSegments + 1], width_share[kSegments + 1];
  // The tip (j = 6) takes the whole bend and has zero width; at j = 3 the bend share is 0.5^1.6 ≈
  // 0.33 and the width share is 0.5^0.85 ≈ 0.55.
  for (int j = 0; j <= kSegments; ++j) {
    bend_share[j] = std::pow(float(j) / kSegments, 1.6f);
    width_share[j] = std::pow(1 - float(j) / kSegments, 0.85f);
  }

  size_t segment = 0;
  for (uint32_t i = 0; i < stroke.count; ++i) {
    const uint32_t k = particles::item_key(stroke.seed, i);
    // Roots are stratified along the path.
    const particles::Sample at = particles::sample_onward(
        path, path.length * (float(i) + salted_hash(k, 0x85EBCA6Bu)) / float(stroke.count),
        segment);
    const float blade_width = w * p.size * (0.75f + 0.5f * salted_hash(k, 0x9D9AF417u));
    // The negated test also skips a NaN width.
    if (!(blade_width >= 0.05f)) continue;
    const float height = w * std::max(p.rise, 0.0f) *
                         (0.55f + 0.45f * salted_hash(k, 0x17AF29ACu)) *
                         size_jitter(p, k, 0x91C35F41u, 0.3f) * (0.65f + 0.35f * at.pressure);
    if (!(height >= 0.5f)) continue;
    const Vec root{at.x + w * p.spread * (2 * salted_hash(k, 0x0BD794D6u) - 1), at.y};

    // A fixed tilt of up to ±0.35 radians, reached in full at the tip.
    const float lean = 0.35f * (2 * salted_hash(k, 0x2386BE82u) - 1);
    // Its own sway, plus a gust wave travelling across the canvas with wavelength 12·w.
    const float bend =
        p.sway * std::sin(kTwoPi * (2 * cycles + salted_hash(k, 0xA97288EDu))) +
        p.wind * std::pow(0.5f + 0.5f * std::sin(kTwoPi * (cycles - root.x / (12 * w))), 1.3f);

    // Segment j runs from spine[j - 1] to spine[j] in the unit direction ahead[j], at the angle
    // lean·j/6 + bend·(j/6)^1.6 from straight up.
    Vec ahead[kSegments + 1];
    Vec spine[kSegments + 1];
    spine[0] = root;
    for (int j = 1; j <= kSegments; ++j) {
      const float angle = lean * float(j) / kSegments + bend * bend_share[j];
      // Angle 0 gives (0, −1), the upward direction here.
      ahead[j] = {std::sin(angle), -std::cos(angle)};
      // Every segment is height/6 long, so the blade's length stays `height` however it bends.
      spine[j] = along(spine[j - 1], ahead[j], height / kSegments);
    }
    const float tone = 0.12f * (2 * salted_hash(k, 0x2F5E5358u) - 1);

    const Shape shape(mesh);
    // The first vertex of this blade; vertex 2j is the left side of spine point j and vertex 2j +
    // 1 is the right side.
    const uint32_t first = uint32_t(mesh.vertices.size());
    for (int j = 0; j <= kSegments; ++j) {
      // Across the local direction: the segment's at the ends; inside, the mean of both (the sum
      // of two unit vectors points along their mean angle).
      Vec local = ahead[std::clamp(j, 1, kSegments)];
      if (j > 0 && j < kSegments) {
        const Vec sum{ahead[j].x + ahead[j + 1].x, ahead[j].y + ahead[j + 1].y};
        const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
        if (length > 1e-6f) local = {sum.x / length, sum.y / length};
      }
      // The tip's half width is 0, so its two vertices coincide and the blade ends in a point.
      const float half = blade_width / 2 * width_share[j];
      // Shade runs from tone − 0.35 at the root to tone + 0.20 at the tip. Negative values darken
      // each channel by that fraction, and positive ones move it toward white; at the root with
      // tone 0, a channel c becomes 0.65·c.
      const float shade = tone + 0.55f * float(j) / kSegments - 0.35f;
      StrokeVertex colour = base;
      for (float* c : {&colour.r, &colour.g, &colour.b})
        *c = shade >= 0 ? *c + (1 - *c) * shade : *c * (1 + shade);
      const Vec side{-local.y * half, local.x * half};
      add_vertex(mesh, spine[j].x - side.x, spine[j].y - side.y, colour);
      add_vertex(mesh, spine[j].x + side.x, spine[j].y + side.y, colour);
    }
    // Two triangles per segment fill the quad between spine pairs j and j + 1.
    for (uint32_t j = 0; j < kSegments; ++j) {
      const uint32_t a = first + 2 * j;
      add_triangle(mesh, a, a + 1, a + 2);
      add_triangle(mesh, a + 1, a + 3, a + 2);
    }
  }
}

}  // namespace

// Any mode other than the two circle modes counts as a mesh mode.
bool draws_mesh(ParticleMode mode) {
  return mode != ParticleMode::Twinkle && mode != ParticleMode::Rise;
}

StrokeVertex paint(const Color& color, float alpha) {
  return {0, 0, color.r, color.g, color.b, alpha};
}

// With amount 0.55, a channel of 0.2 becomes 0.2 + 0.55·0.8 = 0.64.
StrokeVertex toward_white(StrokeVertex paint, float amount) {
  for (float* c : {&paint.r, &paint.g, &paint.b}) *c += amount * (1 - *c);
  return paint;
}

// Records the vertex and index counts at construction; everything appended after that belongs to
// this shape.
Shape::Shape(Mesh<StrokeVertex>& mesh)
    : mesh_(mesh), first_vertex_(mesh.vertices.size()), first_index_(mesh.indices.size()) {}

// Only the vertices added since construction are checked. If any is not finite, both arrays are
// truncated to their recorded sizes, which also removes the triangles that refer to those
// vertices.
Shape::~Shape() {
  const bool finite = std::all_of(mesh_.vertices.begin() + std::ptrdiff_t(first_vertex_),
                                  mesh_.vertices.end(), [](const StrokeVertex& v) {
                                    return std::isfinite(v.x) && std::isfinite(v.y) &&
                                           std::isfinite(v.r) && std::isfinite(v.g) &&
                                           std::isfinite(v.b) && std::isfinite(v.a);
                                  });
  if (finite) return;
  mesh_.vertices.resize(first_vertex_);
  mesh_.indices.resize(first_index_);
}

void build_mesh(std::span<const StrokePoint> points, float time, float width,
                const Particles& settings, const Color& color, float opacity, uint32_t cap,
                particles::Workspace& workspace, Mesh<StrokeVertex>& mesh) {
  // The mesh is cleared before any early return, so a rejected stroke leaves it empty.
  mesh.vertices.clear();
  mesh.indices.clear();
  if (!draws_mesh(settings.mode)) return;
  if (points.size() < 2 || !(width > 0) || !std::isfinite(width) || cap == 0) return;
  themes::Stroke stroke;
  // Fills workspace.arcs with the running length at each point.
  stroke.path = particles::measure(points, workspace.arcs);
  // A non-finite length, such as from overflowing coordinates, drops the stroke.
  if (!std::isfinite(stroke.path.length)) return;
  stroke.width = width;
  stroke.settings = &settings;
  stroke.color = color;
  stroke.alpha = opacity * color.a;
  stroke.phase = particles::phase(time, settings.speed);
  // The seed comes from the first point, so the same first point gives the same layout of items.
  stroke.seed = particles::stroke_seed(points[0]);
  stroke.count = particles::nature_count(settings, stroke.path.length, width, cap);
  switch (settings.mode) {
    case ParticleMode::Rain:
      return rain(mesh, stroke);
    case ParticleMode::Grass:
      return grass(mesh, stroke);
    // The remaining mesh modes go to themes::draw.
    default:
      return themes::draw(mesh, stroke);
  }
}

}  // namespace scrivel::nature
