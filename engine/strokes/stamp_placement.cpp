/*
 * Places the dabs of a textured stamp stroke. dab_template fills the fields that depend only on
 * the brush, once per stroke. place_stamps walks the path at a bounded step and gives each dab its
 * position, radius, rotation, coverage and distance along the path. One generator, seeded from the
 * stored first point, feeds every dab in order, so the draw order decides the result: an optional
 * scatter draw, then the size draw, then the rotation peeks ahead without consuming. Dabs are
 * appended; `out` is not cleared.
 */
#include "strokes/stamp_placement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/random.h"
#include "strokes/path_walk.h"

namespace scrivel {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float finite_or(float value, float fallback) {
  return std::isfinite(value) ? value : fallback;
}

// The per-brush part of every dab of the stroke.
StampInstance dab_template(const BrushRender& brush, const Color& color) {
  StampInstance dab;
  dab.r = color.r;
  dab.g = color.g;
  dab.b = color.b;
  dab.a = color.a;
  // A brush's own texture grain wins over its stamp image's grain. With neither, the defaults are
  // scale 5 and strength 0.7.
  const TextureGrain* grain = brush.textureGrain ? &*brush.textureGrain : nullptr;
  if (!grain && brush.stampImage && brush.stampImage->grain) grain = &*brush.stampImage->grain;
  dab.grain_scale = grain ? grain->scale : 5.0f;
  dab.grain_strength = grain ? grain->strength : 0.7f;
  dab.hardness = brush.hardness.value_or(0.7f);
  dab.canvas_strength = brush.canvasTexture ? brush.canvasTexture->strength : 0.0f;
  dab.grain_mode = float(brush.grainMode ? int(*brush.grainMode) : 0);
  dab.shape_distort = std::clamp(finite_or(brush.shapeDistort.value_or(0), 0), 0.0f, 1.0f);
  dab.squircle = brush.tipShape == TipShape::Squircle ? 1.0f : 0.0f;
  // A moving grain adds 8 to the grain's number. Example: grain 2 that moves gives 10.
  dab.grain_code = float(brush.grain ? int(*brush.grain) : 0) +
                   (brush.grainMoving.value_or(false) ? 8.0f : 0.0f);
  dab.tip_index = float(brush.tip ? int(*brush.tip) : 0);
  dab.edge_erosion = std::clamp(finite_or(brush.edgeErosion.value_or(0), 0), 0.0f, 1.0f);
  // 0.4 without a tip, 2 for a tip along the stroke, otherwise 1.
  dab.tip_strength = !brush.tip ? 0.4f : (brush.tipAlongStroke.value_or(false) ? 2.0f : 1.0f);
  return dab;
}

}  // namespace

void place_stamps(std::span<const StrokePoint> points, StrokePoint seed_point, float width,
                  const BrushRender& brush, const Color& color, uint32_t max_dabs,
                  std::vector<StampInstance>& out) {
  // Appends nothing.
  if (points.size() < 2 || max_dabs == 0) return;
  const float w = width * brush.widthMultiplier;
  // A NaN, zero or negative width appends nothing.
  if (!std::isfinite(w) || w <= 0) return;
  // Past the bound the step widens so the dabs still reach the end of the path.
  const float step = path_walk::bounded_step(points, w * brush.spacing.value_or(0.3f), max_dabs);
  const float scatter = brush.scatter.value_or(0);
  const float size_jitter = brush.sizeJitter.value_or(0);
  const float angle_jitter = brush.angleJitter.value_or(0);
  const float size_boost = brush.tiltSizeBoost.value_or(0);
  const float coverage_damp = brush.tiltCoverageDamp.value_or(0);
  const StampInstance base = dab_template(brush, color);
  // Seeded from the stored point, not the displaced one, so the dabs stay the same while the
  // stroke moves.
  Mulberry32 rng(stroke_seed(seed_point.x, seed_point.y));

  float along = 0;
  uint32_t index = 0;
  path_walk::walk_dabs(points, step, max_dabs, [&](const path_walk::DabPlace& place) {
    const StrokePoint& a = points[place.segment];
    const StrokePoint& b = points[place.segment + 1];
    // Example: a tilt of π/4 gives 0.5, and π/2 or more gives 0. A tilt of 0.001 or less gives 0,
    // which turns off both tilt effects.
    const float tilt_factor =
        a.tilt > 0.001f ? std::clamp(1 - a.tilt / (kPi / 2), 0.0f, 1.0f) : 0.0f;
    // Interpolated between the segment's ends and not clamped; the radius uses this raw value.
    const float pressure = a.pressure + (b.pressure - a.pressure) * place.fraction();
    float coverage = pressure;
    if (brush.coverage) {
      const CoverageProfile& profile = *brush.coverage;
      // Example: min 0.2, max 1, curve 2, pressure 0.5 give 0.2 + 0.8·0.25 = 0.4. The pressure is
      // clamped to [0.02, 1] before the power.
      coverage =
          profile.min + (profile.max - profile.min) * std::pow(std::clamp(pressure, 0.02f, 1.0f),
                                                               std::max(profile.curve, 0.05f));
      if (coverage_damp > 0) coverage *= 1 - coverage_damp * tilt_factor;
      // Example: taperIn 4 scales the first four dabs by 0, 0.25, 0.5 and 0.75.
      if (profile.taperIn > 0) coverage *= std::min(float(index) / float(profile.taperIn), 1.0f);
      coverage = std::clamp(coverage, 0.0f, 1.0f);
    }
    float offset = 0;
    // The draw happens only with a positive scatter, so a brush without scatter uses one draw
    // fewer per dab.
    if (w * scatter > 0) offset = w * scatter * (2 * rng.next() - 1);
    float jitter = 1 + size_jitter * (2 * rng.next() - 1);
    // A NaN or infinite jitter falls to 0.1, and every jitter is kept at 0.1 or more.
    if (!std::isfinite(jitter)) jitter = 0.1f;
    jitter = std::max(jitter, 0.1f);
    float rotation = std::atan2(place.dy, place.dx);
    if (angle_jitter > 0) {
      Mulberry32 peek = rng;  // the next dab's first draw, not consumed here
      // An angle jitter of 1 turns the dab by up to ±π.
      rotation += angle_jitter * (peek.next() - 0.5f) * 2 * kPi;
    }
    StampInstance dab = base;
    // The scatter offset runs along the left normal (−dy, dx) of the segment.
    dab.x = a.x + place.dx * place.distance - place.dy * offset;
    dab.y = a.y + place.dy * place.distance + place.dx * offset;
    // Example: w 10, pressure 0.5, jitter 1 and no tilt boost give a radius of 2.5.
    dab.radius = 0.5f * (1 + size_boost * tilt_factor) * w * pressure * jitter;
    dab.rotation = rotation;
    dab.pressure = coverage;
    dab.along = along;
    out.push_back(dab);
    // `along` counts whole steps (index·step), not the measured distance to the dab.
    along += step;
    ++index;
  });
}
}  // namespace scrivel
