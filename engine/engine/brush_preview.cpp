/*
 * Turns a brush-preview request into a bounded strip: plan clamps sizes, stroke width and frame
 * count, then lays a 48-point sample stroke across the picture, using margin and vertical_offset
 * to keep the brush's reach inside it. frame_clock gives each frame's time in seconds.
 */
#include "engine/brush_preview.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "strokes/item_settings.h"

namespace scrivel::brush_preview {
namespace {

uint32_t side(uint32_t requested) {
  return std::clamp<uint32_t>(requested, 16, 512);
}

}  // namespace

float margin(const BrushRender& brush, const AnimationParams& animation, float stroke_width,
             uint32_t width, uint32_t height) {
  float widest = brush.widthMultiplier;
  if (brush.layers)
    for (const BrushRenderLayer& layer : *brush.layers)
      widest = std::max(widest, layer.widthMultiplier);
  // Starts from a 4-unit border plus the animation amplitude and half the widest layer's stroke
  // width; parallel copies add half their total spread, e.g. 3 copies at spacing 5 add 5.
  float reach = 4 + animation.amplitude + stroke_width * widest / 2;
  if (brush.parallel)
    reach += std::fabs(brush.parallel->spacing) *
             float(std::max<uint32_t>(brush.parallel->count, 1) - 1) / 2;
  if (brush.echo && brush.echo->count >= 2 && brush.echo->offset > 0) {
    const float offset = std::fabs(brush.echo->offset);
    reach += 1.6f * offset +
             std::fabs(std::sin(offset * std::numbers::pi_v<float> / 720)) * float(width) / 2;
  }
  if (brush.particles) {
    const float particle_width = stroke_width * brush.widthMultiplier;
    // Particle reach counts without its rise share, which vertical_offset covers by moving the
    // line instead.
    reach += item_settings::particle_reach(*brush.particles, particle_width) -
             particle_width * std::max(brush.particles->rise, 0.0f);
  }
  if (!std::isfinite(reach)) reach = 0;
  // Capped at 0.45 × height, raised to at least 8, then capped at 0.3 × width, which applies last:
  // a 16-wide strip gets 4.8.
  return std::min(std::max(std::min(reach, 0.45f * float(height)), 8.0f), 0.3f * float(width));
}

float vertical_offset(const BrushRender& brush, float stroke_width, uint32_t height) {
  if (!brush.particles) return 0;
  const Particles& p = *brush.particles;
  // Half the rise-scaled width, at most a quarter of the height.
  float offset = std::min(stroke_width * brush.widthMultiplier * std::max(p.rise, 0.0f) / 2,
                          float(height) / 4);
  if (!std::isfinite(offset)) offset = 0;
  const bool upward = p.mode == ParticleMode::Snow || p.mode == ParticleMode::Lightning;
  return upward ? -offset : offset;
}

float frame_clock(uint32_t frame, float fps) {
  // Frame 6 at 12 fps gives 0.5 s; an fps of 1 or less counts as 1.
  return float(frame) / (fps > 1 ? fps : 1);  // also NaN
}

Strip plan(const cmd::RenderBrushPreview& request) {
  Strip strip;
  strip.id = request.id;
  strip.width = side(request.width);
  strip.height = side(request.height);
  strip.stroke_width =
      std::isfinite(request.stroke_width) ? std::clamp(request.stroke_width, 0.5f, 64.0f) : 0.5f;
  strip.color = Color::from_hex(request.color).value_or(Color{1, 1, 1, 1});
  strip.brush = request.config;
  strip.animation = request.animation;
  strip.frames = std::clamp<uint32_t>(request.frames, 1, kMaxFrames);
  // fps is kept unbounded here; frame_clock guards it.
  strip.fps = request.fps;

  const float w = float(strip.width), h = float(strip.height);
  const float m =
      margin(strip.brush, strip.animation, strip.stroke_width, strip.width, strip.height);
  const float y = h / 2 + vertical_offset(strip.brush, strip.stroke_width, strip.height);
  strip.points.reserve(kSamplePoints);
  for (uint32_t i = 0; i < kSamplePoints; ++i) {
    // t runs from 0 to 1 inclusive over the 48 points, so the stroke spans exactly from m to w −
    // m.
    const float t = float(i) / float(kSamplePoints - 1);
    StrokePoint point;
    point.x = m + (w - 2 * m) * t;
    point.y = y;
    // Pressure swells from 0.25 at both ends to 0.9 in the middle.
    point.pressure = 0.25f + 0.65f * std::sin(std::numbers::pi_v<float> * t);
    strip.points.push_back(point);
  }
  return strip;
}

}  // namespace scrivel::brush_preview
