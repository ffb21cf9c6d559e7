// Bristles: a brush of hairs side by side across the stroke, each a thin line that breaks now and
// then (the outer hairs more often), all stroked into one mesh.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "data/document.h"
#include "strokes/tessellator.h"

namespace scrivel::bristle {

// A bound on the hairs, so a settings record from outside cannot multiply a stroke's geometry
// without end; brushes use 7.
inline constexpr uint32_t kMaxBristles = 128;

struct Workspace {
  std::vector<tess::Point> hair_points;
  std::vector<uint32_t> hair_ends;
  tess::Workspace tess;
};

// The hairs of `count` bristles (at most kMaxBristles) along the points (already displaced),
// spread over `width` and scaled by each point's pressure, stroked 1 px wide with round caps and
// joins (into `mesh`). The offsets and breaks follow `seed_point`, the stroke's stored first
// point. Fewer than two points, no bristles or a failed stroke give an empty mesh.
void build(std::span<const StrokePoint> points, const StrokePoint& seed_point, float width,
           uint32_t count, Workspace& workspace, tess::Mesh& mesh);

}  // namespace scrivel::bristle
