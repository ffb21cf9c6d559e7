// Shape morph: the stroke's envelope outline wobbles, each outline vertex pushed along its normal
// by random amounts that change through a loop of frames at a low internal frame rate.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"
#include "strokes/envelope.h"
#include "strokes/tessellator.h"

namespace scrivel::shape_morph {

struct Workspace {
  std::vector<tess::Point> outline;
  std::vector<float> from, to, smoothing;  // per outline vertex
  envelope::Workspace envelope;
};

// round(31·n + 73·x0 + 137·y0) for n stored points starting at (x0, y0), saturating.
uint32_t morph_seed(size_t point_count, const StrokePoint& first);

// Which two frames of the loop show at time t and how far between them: frames `from` and `to`
// (the next one, wrapping) mixed by the smoothstep `mix` of the fractional phase. Time is held
// at steps of 1/internalFps (5 without one); a time or setting that is not finite shows frame 0.
struct FramePair {
  uint32_t from = 0, to = 0;
  float mix = 0;
};
FramePair frames_at(const ShapeMorph& morph, float t);

// The morphing outline of the points (already displaced) at time t, filled with the non-zero
// rule (into `mesh`). `seed` is morph_seed of the stored stroke. With fewer than three outline
// points the plain envelope is drawn instead.
void build(std::span<const StrokePoint> points, uint32_t seed, float width, const ShapeMorph& morph,
           float t, Workspace& workspace, tess::Mesh& mesh);

}  // namespace scrivel::shape_morph
