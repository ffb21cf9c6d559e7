// The blend brush: paint that picks up the colours it passes over and carries them along, mixed
// like pigments rather than like light.
//
// Paints follow a spectral Kubelka–Munk model: a colour becomes a 38-band reflectance curve
// (380–750 nm) built from seven base curves, two paints mix by their absorption/scattering
// ratios weighted by luminance, and the result goes back to sRGB through the CIE 1931 observer.
// So blue and yellow make green, not grey.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "data/brush_render.h"
#include "data/document.h"
#include "strokes/draw_item.h"
#include "strokes/ribbon.h"

namespace scrivel::spectral {

inline constexpr size_t kBands = 38;

struct Paint {
  std::array<double, kBands> reflectance{};
  double luminance = 0;
};

// An sRGB colour (channels 0..1, clamped) as paint.
Paint from_srgb(float r, float g, float b);
Paint from_bytes(RgbBytes color);
// t = 0 gives a, t = 1 gives b; t is clamped to 0..1 and a non-finite t counts as 0.
Paint mix(const Paint& a, const Paint& b, float t);
RgbBytes to_bytes(const Paint& paint);

}  // namespace scrivel::spectral

namespace scrivel::blend {

// Paints carried across the brush, from its left edge to its right.
inline constexpr uint8_t kLanes = 5;

// Straight-alpha RGBA bytes of the canvas under the stroke, in canvas pixels from the origin.
struct Snapshot {
  std::span<const uint8_t> rgba;
  uint32_t width = 0, height = 0;
};

// The pick-up in progress: the five lane paints and the colours shown so far (five per point,
// point-major). Kept between frames so a growing stroke only processes its new points.
struct CarryState {
  std::array<spectral::Paint, kLanes> lanes{};
  std::vector<RgbBytes> colors;
  std::vector<StrokePoint> processed;  // the points the colours belong to
  float dir_x = 1, dir_y = 0;  // until the stroke moves, lanes spread as for a move to the right
};

// Runs the pick-up over the points not yet processed; restarts from the first point when the
// points did not only grow since the last call. `width` is the effective stroke width.
void pick_up(std::span<const StrokePoint> points, float width, const BlendMix& settings,
             const Color& stroke_color, const Snapshot& snapshot, CarryState& state);

// The blend ribbon (into `mesh`): half-width width/2, 9 vertices across, alpha
// opacity·smoothstep((1 − |u|)/0.55), colours from `colors` (lanes per point) interpolated
// between the two nearest points and lanes, or the stroke colour when the colours do not cover
// every point.
void build_mesh(std::span<const StrokePoint> points, float width, float opacity,
                const Color& stroke_color, std::span<const RgbBytes> colors, uint32_t lanes,
                ribbon::Workspace& workspace, Mesh<StrokeVertex>& mesh);

}  // namespace scrivel::blend
