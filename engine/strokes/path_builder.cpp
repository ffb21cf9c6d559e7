/*
 * Chooses how a brush's stroke is drawn from the settings present, and builds the mesh of one
 * stored point list. build_stroke first rewrites the points (discrete jitter, then animation
 * displacement) into workspace vectors and rebinds `points` to them. It then hands them to the
 * builder that select_builder picks. The first stored point and the stored count are read before
 * those rewrites so that seeded randomness stays tied to the stored stroke. Elapsed build time is
 * added to the workspace's contour_ns and tess_ns counters, which only grow.
 */
#include "strokes/path_builder.h"

#include <chrono>

#include "strokes/discrete.h"

namespace scrivel::path_builder {
namespace {

// Uses the steady clock so that wall-clock adjustments cannot distort the measured span.
uint64_t nanoseconds_since(std::chrono::steady_clock::time_point start) {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count());
}

}  // namespace

// The order decides brushes with several settings. Grain without spacing gives kGrainEnvelope, but
// grain with spacing gives kTexturedStamps. A non-shaggy brush with spacing reaches kEnvelope only
// with a square cap; with any other cap it falls through to kRoundDabs.
Rule select_rule(const BrushRender& render) {
  if (render.blend) return Rule::kBlend;
  if (render.pixelate) return render.pixelate->dust ? Rule::kPixelDust : Rule::kPixel;
  if (render.particles) return Rule::kParticles;
  if (render.textureGrain && !render.spacing) return Rule::kGrainEnvelope;
  if ((render.textureGrain && render.spacing) || render.stampImage) return Rule::kTexturedStamps;
  if (!render.shaggyLines && (!render.spacing || render.strokeCap == StrokeCap::Square))
    return Rule::kEnvelope;
  if (render.shaggyLines) return Rule::kShaggyCircles;
  return Rule::kRoundDabs;
}

// shapeMorph wins over everything, and shaggy wins over spacing and bristles. Bristles are used
// only when there is no spacing.
Builder select_builder(const BrushRender& render) {
  if (render.shapeMorph) return Builder::kShapeMorph;
  if (render.shaggyLines) return Builder::kNothing;
  if (render.spacing) return Builder::kSquareDabs;
  if (render.bristles) return Builder::kBristles;
  return Builder::kEnvelope;
}

envelope::Options envelope_options(std::span<const StrokePoint> points, float width,
                                   const BrushRender& render) {
  envelope::Options options;
  options.size = width;
  // Tapers are stored in widths: taperStart 2 at width 10 gives a 20 px taper.
  options.thinning = render.thinning.value_or(0.5f);
  options.taper_start = width * render.taperStart.value_or(0.0f);
  options.taper_end = width * render.taperEnd.value_or(0.0f);
  options.simulate_pressure = envelope::should_simulate_pressure(points);
  return options;
}

bool moves(const AnimationParams& animation) {
  // A NaN amplitude fails the comparison, so it counts as not moving.
  return animation.amplitude > 0.01f;
}

void build_envelope(std::span<const StrokePoint> points, float width, const BrushRender& render,
                    Workspace& workspace, tess::Mesh& mesh) {
  // Cleared first so that a short outline or a failed fill leaves an empty mesh, not the previous
  // one.
  mesh.clear();
  const envelope::Options options = envelope_options(points, width, render);
  const auto start = std::chrono::steady_clock::now();
  envelope::outline(points, options, workspace.envelope, workspace.outline);
  const auto tess_start = std::chrono::steady_clock::now();
  // Fewer than three outline points cannot form a polygon, so nothing is filled. A fill that
  // reports an error may have written part of a mesh, which is dropped.
  if (workspace.outline.size() >= 3 &&
      tess::fill_polygon(workspace.outline, workspace.envelope.tess, mesh) != tess::TessStatus::kOk)
    mesh.clear();
  workspace.tess_ns += nanoseconds_since(tess_start);
  // contour_ns is measured from before the outline, so it includes the tessellation time that
  // tess_ns also counts.
  workspace.contour_ns += nanoseconds_since(start);
}

void build_stroke(std::span<const StrokePoint> points, float width, const BrushRender& render,
                  const Motion& motion, Workspace& workspace, tess::Mesh& mesh) {
  mesh.clear();
  if (points.size() < 2) return;
  // Randomness is keyed by the stored points, so it must be taken before they move.
  const StrokePoint seed_point = points.front();
  // shape_morph's seed uses the stored count, which is captured before `points` may be rebound to
  // the jittered list.
  const size_t stored_count = points.size();
  if (render.discrete) {
    const auto start = std::chrono::steady_clock::now();
    // Jitter runs on the stored points before displacement, so the jags stay in place while the
    // stroke moves.
    discrete::apply_discrete(points, *render.discrete, workspace.jittered);
    points = workspace.jittered;
    workspace.contour_ns += nanoseconds_since(start);
  }
  if (moves(motion.animation)) {
    displace_points(points, motion.time, motion.animation, workspace.displaced);
    points = workspace.displaced;
  }
  const auto start = std::chrono::steady_clock::now();
  // kNothing returns without timing. kEnvelope returns because build_envelope already adds its own
  // time, so adding it here would count it twice.
  switch (select_builder(render)) {
    case Builder::kNothing:
      return;
    case Builder::kShapeMorph:
      shape_morph::build(points, shape_morph::morph_seed(stored_count, seed_point), width,
                         *render.shapeMorph, motion.time, workspace.morph, mesh);
      break;
    case Builder::kSquareDabs:
      // A spaced brush without a square cap leaves the mesh empty here.
      if (render.strokeCap == StrokeCap::Square)
        dabs::square_dabs(points, seed_point, width, render, workspace.squares, mesh);
      break;
    case Builder::kBristles:
      bristle::build(points, seed_point, width, *render.bristles, workspace.bristles, mesh);
      break;
    case Builder::kEnvelope:
      build_envelope(points, width, render, workspace, mesh);
      return;
  }
  workspace.contour_ns += nanoseconds_since(start);
}

}  // namespace scrivel::path_builder
