// All renderer items of one stroke: the eraser paths, effective opacity and width, copies of the
// path, the rule table and blur wrapping. The frame loop, bakes and exports call it for committed
// strokes and for the live preview of the stroke being drawn.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "strokes/blend_mix.h"
#include "strokes/draw_item.h"
#include "strokes/particles.h"
#include "strokes/path_builder.h"
#include "strokes/pixel.h"
#include "strokes/pixel_dust.h"
#include "strokes/ribbon.h"
#include "strokes/stroke_items.h"

namespace scrivel {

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
  std::vector<CircleInstance> circles;
  ribbon::Workspace ribbon;
  pixel::Workspace pixel;
  std::vector<pixel::Run> pixel_runs;
  pixel_dust::Workspace dust;
  particles::Workspace particles;
};

// Appends the items of one stroke. A hard eraser is the plain pressure envelope whatever the
// brush.
void append_stroke_items(const StrokeItemsInput& input, StrokeBuildWorkspace& workspace,
                         std::vector<DrawItem>& out);

}  // namespace scrivel
