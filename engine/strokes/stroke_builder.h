// All renderer items of one stroke: the eraser paths, effective opacity and width, copies of the
// path, the rule table and blur wrapping. The frame loop, bakes and exports call it for committed
// strokes and for the live preview of the stroke being drawn.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "strokes/blend_mix.h"
#include "strokes/draw_item.h"
#include "strokes/particles.h"
#include "strokes/path_builder.h"
#include "strokes/ribbon.h"
#include "strokes/stroke_items.h"

namespace scrivel {

// Geometry families this engine has no builder for yet.
enum class MissingFamily : uint8_t {
  kPixelDust,
  kPixel,
  kShaggyLines,
  kRoundDabs,
  kShapeMorph,
  kSquareDabs,
  kBristles,
};

std::string_view name_of(MissingFamily family);

// A bound on the `layers` entries drawn per copy, so a settings record from outside cannot
// multiply a stroke's geometry without end; brushes use at most 3.
inline constexpr size_t kMaxLayerEntries = 16;

// Scratch memory for building items, reused between strokes and frames.
struct StrokeBuildWorkspace {
  path_builder::Workspace paths;
  std::vector<std::vector<StrokePoint>> copies;
  std::vector<StrokePoint> displaced;
  tess::Mesh mesh;
  Mesh<StrokeVertex> color_mesh;
  ribbon::Workspace ribbon;
  particles::Workspace particles;
  std::vector<CircleInstance> circles;
  // One bit per MissingFamily a stroke needed, so such strokes are not lost without a word.
  uint32_t missing_families = 0;
};

// Appends the items of one stroke. A hard eraser is the plain pressure envelope whatever the
// brush. Strokes whose family has no builder yet (pixel, pixel dust, shaggy lines,
// round dabs, shape morph, square dabs, bristles) add nothing and are recorded in
// `workspace.missing_families`; echo copies are not drawn (only the path itself).
void append_stroke_items(const StrokeItemsInput& input, StrokeBuildWorkspace& workspace,
                         std::vector<DrawItem>& out);

// Writes a diagnostic line for each family of `missing` not in `reported` and adds it there, so
// each missing family is told once rather than on every frame.
void report_missing_families(uint32_t missing, uint32_t& reported);

}  // namespace scrivel
