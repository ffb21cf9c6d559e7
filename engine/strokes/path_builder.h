// Which builder turns a stroke's points into geometry, chosen by the brush settings present.
//
// Two decisions: `select_rule` is the per-copy rule of a stroke's items (first match wins);
// the "envelope" rule then goes through `build_stroke`, which picks between shape morph, square
// dabs, bristles and the pressure envelope, after the optional discrete jitter and the animation
// displacement.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"
#include "strokes/bristles.h"
#include "strokes/dabs.h"
#include "strokes/envelope.h"
#include "strokes/shape_morph.h"
#include "strokes/tessellator.h"

namespace scrivel::path_builder {

// The rule that draws one copy of a stroke, in the order they are tried.
enum class Rule : uint8_t {
  kBlend,           // blend ribbon with the carried colours (mesh)
  kPixelDust,       // pixel dust (mesh)
  kPixel,           // pixel cells (mesh)
  kParticles,       // nature meshes or particle circles
  kGrainEnvelope,   // envelope with grain, once per layer entry (grain mesh)
  kTexturedStamps,  // textured stamps along the path
  kEnvelope,        // build_stroke, once per layer entry (mesh)
  kShaggyCircles,   // shaggy lines (circles)
  kRoundDabs,       // round dabs (circles)
};

Rule select_rule(const BrushRender& render);

// What build_stroke draws for a brush.
enum class Builder : uint8_t {
  kShapeMorph,
  kNothing,  // shaggy brushes draw circles only
  kSquareDabs,
  kBristles,
  kEnvelope,
};

Builder select_builder(const BrushRender& render);

// A stroke's animation at one time.
struct Motion {
  float time = 0;
  AnimationParams animation{.amplitude = 0};
};

// Whether the animation moves the points at all: an amplitude above 0.01.
bool moves(const AnimationParams& animation);

// Scratch memory and the time spent, reused between calls.
struct Workspace {
  std::vector<StrokePoint> jittered;
  std::vector<StrokePoint> displaced;
  std::vector<tess::Point> outline;
  envelope::Workspace envelope;
  shape_morph::Workspace morph;
  dabs::SquareWorkspace squares;
  bristle::Workspace bristles;
  uint64_t contour_ns = 0;  // building outlines, added up over calls
  uint64_t tess_ns = 0;     // tessellating them
};

// The envelope settings of a brush at stroke width `width`: tapers in widths, thinning 0.5 when
// absent, simulated pressure for constant-pressure input.
envelope::Options envelope_options(std::span<const StrokePoint> points, float width,
                                   const BrushRender& render);

// The pressure envelope of the points with the brush's thinning and tapers (into `mesh`), and
// nothing else of the brush: the hard eraser's geometry and build_stroke's default family.
void build_envelope(std::span<const StrokePoint> points, float width, const BrushRender& render,
                    Workspace& workspace, tess::Mesh& mesh);

// The mesh of one stored point list (into `mesh`): discrete jitter of the stored points first, so
// the jags keep their places, then the displacement of `motion`, then the brush's family (shape
// morph, square dabs, bristles or the envelope; nothing for shaggy brushes, which draw circles).
// Randomness follows the stored first point. Fewer than two points give an empty mesh.
void build_stroke(std::span<const StrokePoint> points, float width, const BrushRender& render,
                  const Motion& motion, Workspace& workspace, tess::Mesh& mesh);

// The points of a moving stroke at animation time `t` (into `out`, one per input point, tilt and
// azimuth kept): offsets along each point's normal (sine, travel, drift, step), random jumps
// (boil, shake, scribble, keyed by the stroke seed of the first point) or a pressure pulse
// (breathe). Every output pressure is clamped to 0..1 (breathe: its own 0.05..1.6).
void displace_points(std::span<const StrokePoint> points, float t, const AnimationParams& params,
                     std::vector<StrokePoint>& out);

}  // namespace scrivel::path_builder
