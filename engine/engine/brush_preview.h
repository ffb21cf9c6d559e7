// A brush preview: a sample stroke drawn with one brush as a short animation strip. The request is
// bounded here; the engine renders all its frames at once, one read-back each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/brush_render.h"
#include "data/commands.h"
#include "data/document.h"

namespace scrivel::brush_preview {

inline constexpr uint32_t kSamplePoints = 48;
inline constexpr uint32_t kMaxFrames = 24;

// A request with its sizes bounded and its sample stroke laid out.
struct Strip {
  std::string id;
  uint32_t width = 16, height = 16;
  float stroke_width = 0.5f;
  Color color;
  BrushRender brush;
  AnimationParams animation;
  uint32_t frames = 1;
  float fps = 5;
  std::vector<StrokePoint> points;
};

// Sides 16..512, stroke width 0.5..64, 1..24 frames, white for a colour that does not parse.
Strip plan(const cmd::RenderBrushPreview& request);

// How far the sample stroke keeps from the left and right edges, and how far its line sits below
// the middle (negative: above), so the brush's widest reach stays inside the picture.
float margin(const BrushRender& brush, const AnimationParams& animation, float stroke_width,
             uint32_t width, uint32_t height);
float vertical_offset(const BrushRender& brush, float stroke_width, uint32_t height);

// The clock of frame k.
float frame_clock(uint32_t frame, float fps);

}  // namespace scrivel::brush_preview
