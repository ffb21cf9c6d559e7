/*
 * Computes the per-stroke settings used when building render items. These are the opacity and
 * width multipliers, including the periodic opacity dip. They also cover copies of the brush and
 * animation parameters rescaled by a layer's animation strength and speed. Finally there is a box
 * for blurred items, grown from the points' extent by the reach of every effect. Each function
 * stands alone; blur_bounds takes the particle reach from particles::reach.
 */
#include "strokes/item_settings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "strokes/particles.h"
#include "strokes/ribbon.h"

namespace scrivel::item_settings {
namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Speeds below 0.01, including zero and negatives, divide as 0.01, so scaled periods stay finite.
float divisor(float speed) {
  return std::max(speed, 0.01f);
}

}  // namespace

float effective_opacity(float extra_factor, float opacity, const BrushRender& render, float time) {
  float o = extra_factor * opacity * render.opacityMultiplier;
  if (render.opacityBreathing && render.opacityBreathing->period > 0.01f) {
    const OpacityBreathing& b = *render.opacityBreathing;
    // The factor is 1 at t = 0 and t = P, and at least 1 − A at t = P/2. With A = 0.4 the lowest
    // factor is 0.6.
    o *= 1 - 0.5f * b.amplitude * (1 - std::cos(kTwoPi * time / b.period));
  }
  return o;
}

float effective_width(float width, const BrushRender& render) {
  return width * render.widthMultiplier;
}

BrushRender scaled_for_layer(const BrushRender& render, float strength, float speed) {
  BrushRender out = render;
  // Multiplying the speeds and dividing the periods both make the motion k times faster.
  if (out.opacityBreathing) {
    out.opacityBreathing->amplitude *= strength;
    out.opacityBreathing->period /= divisor(speed);
  }
  if (out.shaggyLines) {
    out.shaggyLines->jitterAmplitude *= strength;
    out.shaggyLines->jitterSpeed *= speed;
  }
  if (out.shapeMorph) {
    out.shapeMorph->amplitude *= strength;
    out.shapeMorph->period /= divisor(speed);
  }
  if (out.particles) {
    Particles& p = *out.particles;
    p.speed *= speed;
    p.twinkle *= strength;
    p.sway *= strength;
    p.wind *= strength;
    // Only the twinkle and rise modes have their rise scaled by strength.
    if (p.mode == ParticleMode::Twinkle || p.mode == ParticleMode::Rise) p.rise *= strength;
  }
  return out;
}

AnimationParams scaled_for_layer(const AnimationParams& animation, float strength, float speed) {
  AnimationParams out = animation;
  out.amplitude *= strength;
  out.speed *= speed;
  return out;
}

std::optional<Bounds> blur_bounds(std::span<const StrokePoint> points, float width,
                                  const BrushRender& render, float animation_amplitude) {
  if (points.empty()) return std::nullopt;
  Bounds box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const StrokePoint& p : points) {
    box.min_x = std::min(box.min_x, p.x);
    box.min_y = std::min(box.min_y, p.y);
    box.max_x = std::max(box.max_x, p.x);
    box.max_y = std::max(box.max_y, p.y);
  }
  // With layers, only the layers' multipliers count, not the brush's own widthMultiplier.
  float widest = render.widthMultiplier;
  if (render.layers && !render.layers->empty()) {
    widest = render.layers->front().widthMultiplier;
    for (const BrushRenderLayer& layer : *render.layers)
      widest = std::max(widest, layer.widthMultiplier);
  }
  float grow = 2 + width * widest + animation_amplitude;
  if (render.parallel)
    grow += std::fabs(render.parallel->spacing) *
            float(std::max<uint32_t>(render.parallel->count, 1) - 1) / 2;
  if (render.echo && render.echo->count >= 2 && render.echo->offset > 0) {
    const float offset = std::fabs(render.echo->offset);
    // The echo reach is 1.6·offset plus |sin(offset·π/720)| times half the path length. An offset
    // of 10 adds 16 plus about 0.044·L/2.
    grow += offset * 1.6f + std::fabs(std::sin(offset * std::numbers::pi_v<float> / 720)) *
                                ribbon::path_length(points) / 2;
  }
  if (render.particles) grow += width * particles::reach(*render.particles);
  box.min_x -= grow;
  box.min_y -= grow;
  box.max_x += grow;
  box.max_y += grow;
  return box;
}

// A negative rise counts as 0. In twinkle and rise modes a particle's size grows with its jitter,
// a trail makes it at least 2.2·size, and glow triples it. For example, width 10, size 0.2, jitter
// 0.5, glow, rise 1 and spread 0.5 give 10·(1 + 0.5 + 0.9) = 24.
float particle_reach(const Particles& p, float width) {
  const float rise = std::max(p.rise, 0.0f);
  if (p.mode == ParticleMode::Twinkle || p.mode == ParticleMode::Rise) {
    float size = p.size * (1 + std::max(p.sizeJitter, 0.0f));
    if (p.trail > 0) size = std::max(size, 2.2f * p.size);
    return width *
           (rise + std::fabs(p.spread) + std::fabs(p.sway) + (p.glow > 0 ? 3 * size : size));
  }
  // The other modes reach four sizes plus the spread, plus the rise scaled up by jitter and by
  // sway and wind.
  return width *
         (4 * p.size + std::fabs(p.spread) +
          rise * (std::fabs(p.sizeJitter) + 1) * (std::fabs(p.sway) + std::fabs(p.wind) + 1));
}

}  // namespace scrivel::item_settings
