// All renderer items of one stroke: the eraser paths, effective opacity and width, copies of the
// path, the rule table and blur wrapping. The frame loop, bakes and exports call it for committed
// strokes and for the live preview of the stroke being drawn.
#pragma once

#include <span>
#include <vector>

#include "renderer/draw_item.h"
#include "strokes/blend_mix.h"
#include "strokes/path_builder.h"
#include "strokes/ribbon.h"
#include "strokes/stroke_items.h"

namespace scrivel {

// Scratch memory for building items, reused between strokes and frames.
struct StrokeBuildWorkspace {
  path_builder::Workspace paths;
  std::vector<std::vector<StrokePoint>> copies;
  std::vector<StrokePoint> displaced;
  tess::Mesh mesh;
  Mesh<StrokeVertex> color_mesh;
  ribbon::Workspace ribbon;
};

// Appends the items of one stroke. Rules whose builders this engine does not have yet (pixel,
// pixel dust, particles, shaggy lines, round dabs) add nothing; echo copies are not drawn (only
// the path itself); build_stroke's missing families (shape morph, square dabs, bristles) draw
// nothing.
void append_stroke_items(const StrokeItemsInput& input, StrokeBuildWorkspace& workspace,
                         std::vector<DrawItem>& out);

}  // namespace scrivel
