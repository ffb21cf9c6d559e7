/*
 * Makes a stroke's outline wobble by pushing each envelope vertex along its normal. frames_at
 * turns time into two neighbouring frames and a smoothstep mix. frame_offsets rebuilds any frame's
 * random offsets from seed + 9973·frame, so no frame is stored. build outlines the envelope,
 * blends the offsets of the two frames, moves the vertices and tessellates. workspace.smoothing is
 * used twice: first as scratch by both frame_offsets calls, then as the move buffer.
 */
#include "strokes/shape_morph.h"

#include <algorithm>
#include <cmath>

#include "data/random.h"

namespace scrivel::shape_morph {
namespace {

// The outline's offsets of one frame (into `values`): a draw A·(2r − 1) per vertex from the
// frame's own generator, then smoothed twice by a three-tap mean (ends (2a + b)/3).
void frame_offsets(uint32_t seed, uint32_t frame, float amplitude, size_t count,
                   std::vector<float>& values, std::vector<float>& scratch) {
  values.resize(count);
  scratch.resize(count);
  Mulberry32 rng(seed + 9973u * frame);
  for (float& value : values) value = amplitude * (2 * rng.next() - 1);
  // Two smoothing passes.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < count; ++i) {
      if (count == 1) {
        scratch[i] = values[i];
      } else if (i == 0) {
        // The ends weigh themselves double. Example: values 3, 0 at the start give (6 + 0)/3 = 2.
        scratch[i] = (2 * values[0] + values[1]) / 3;
      } else if (i + 1 == count) {
        scratch[i] = (2 * values[i] + values[i - 1]) / 3;
      } else {
        scratch[i] = (values[i - 1] + values[i] + values[i + 1]) / 3;
      }
    }
    // Swapping hands the smoothed values back without a copy; after the second pass they are in
    // `values` again.
    values.swap(scratch);
  }
}

}  // namespace

uint32_t morph_seed(size_t point_count, const StrokePoint& first) {
  // Example: 10 points starting at (2, 3) give 310 + 146 + 411 = 867.
  return saturating_u32(
      std::round(31.0 * double(point_count) + 73.0 * double(first.x) + 137.0 * double(first.y)));
}

FramePair frames_at(const ShapeMorph& morph, float t) {
  // A frame count of 0 is treated as one frame.
  const uint32_t frames = std::max(morph.frames, 1u);
  const float fps_setting = morph.internalFps.value_or(5.0f);
  const double fps = fps_setting > 0 && std::isfinite(fps_setting) ? fps_setting : 5.0;
  const double period = morph.period > 0.01f && std::isfinite(morph.period) ? morph.period : 0.01;
  // Time moves in steps of 1/fps. Example: t = 1.37 at 5 fps is held at 1.2.
  const double held = std::floor(double(t) * fps) / fps;
  // Example: period 2 and 4 frames give fmod(1.2, 2)/2·4 = 2.4.
  double phase = std::fmod(held, period) / period * double(frames);
  // fmod keeps the sign of a negative time, so adding the frame count wraps the phase back into
  // the loop.
  if (phase < 0) phase += double(frames);
  if (!std::isfinite(phase)) phase = 0;
  const double whole = std::floor(phase);
  // The fmod stops a phase that rounded up to exactly `frames` from naming a frame past the end.
  const uint32_t from = uint32_t(std::fmod(whole, double(frames)));
  const float f = float(phase - whole);
  // Continuing the example, f = 0.4 gives a mix of 0.16·2.2 = 0.352. The smoothstep has zero slope
  // at each frame, so the motion does not jerk there.
  return {from, (from + 1) % frames, f * f * (3 - 2 * f)};
}

void build(std::span<const StrokePoint> points, uint32_t seed, float width, const ShapeMorph& morph,
           float t, Workspace& workspace, tess::Mesh& mesh) {
  mesh.clear();
  envelope::Options options;
  options.size = width;
  options.thinning = 0.5f;
  options.simulate_pressure = envelope::should_simulate_pressure(points);
  std::vector<tess::Point>& outline = workspace.outline;
  envelope::outline(points, options, workspace.envelope, outline);
  // Too few outline points to displace; the stroke falls back to the tapered envelope.
  if (outline.size() < 3) {
    envelope::build_with_taper(points, options, workspace.envelope, outline, mesh);
    return;
  }
  // Only the two frames on show are drawn from their generators.
  const FramePair pair = frames_at(morph, t);
  const size_t count = outline.size();
  const float amplitude = std::isfinite(morph.amplitude) ? morph.amplitude : 0.0f;
  // Both calls must finish before `smoothing` is reused below for the moves.
  frame_offsets(seed, pair.from, amplitude, count, workspace.from, workspace.smoothing);
  frame_offsets(seed, pair.to, amplitude, count, workspace.to, workspace.smoothing);
  // Normals from each vertex's neighbours around the closed outline, taken before any moves.
  float nx = 0, ny = 0;
  std::vector<float>& moves = workspace.smoothing;
  moves.resize(2 * count);
  // Moves are stored and applied afterwards. Applied in place, later normals would see neighbours
  // that had already moved, including vertex 0 when the loop wraps round.
  for (size_t i = 0; i < count; ++i) {
    const tess::Point& a = outline[(i + count - 1) % count];
    const tess::Point& b = outline[(i + 1) % count];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length >= 0.001f) {
      nx = -dy / length;
      ny = dx / length;
    }
    const float d = workspace.from[i] + (workspace.to[i] - workspace.from[i]) * pair.mix;
    moves[2 * i] = d * nx;
    moves[2 * i + 1] = d * ny;
  }
  for (size_t i = 0; i < count; ++i) {
    outline[i].x += moves[2 * i];
    outline[i].y += moves[2 * i + 1];
  }
  // A failed fill leaves an empty mesh, so nothing is drawn.
  if (tess::fill_polygon(outline, workspace.envelope.tess, mesh) != tess::TessStatus::kOk)
    mesh.clear();
}

}  // namespace scrivel::shape_morph
