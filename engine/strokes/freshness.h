// Freshness keys of a moving stroke: two strokes with equal keys look the same, so a stroke whose
// keys did not change since the previous frame keeps its built items.
#pragma once

#include <rapidjson/stringbuffer.h>

#include <cstdint>
#include <optional>
#include <span>

#include "data/brush_render.h"
#include "data/document.h"

namespace scrivel::freshness {

struct Keys {
  uint64_t content = 0;  // what the stroke is: points, look, effective motion, brush settings
  uint64_t time = 0;     // which moment of its motion it shows
  bool operator==(const Keys&) const = default;
};

// Everything of a stroke that its look depends on at one time.
struct StrokeLook {
  std::span<const StrokePoint> points;
  Color color;
  float width = 4, opacity = 1;
  bool is_eraser = false;
  const BrushRender* brush = nullptr;
  AnimationParams animation;  // effective
  float extra_opacity = 1;
};

// The 32 bits of a float (the time key of continuous motion).
uint32_t float_bits(float value);

// The time key alone: 0 for a stroke that never changes (no periodic brush group, amplitude 0);
// the bits of t for continuous motion; a counter of steps for the stepped styles (boil 4·S per
// second, step S, scribble 2.5·S); mixed with the pixel loops' 2-second phase.
uint64_t time_key(const BrushRender& brush, const AnimationParams& animation, float t);

// Where a stepped time key (boil, step, scribble; no periodic brush group, no pixel loop)
// stands at t: how far t is through its current step, in [0, 1), and a time inside the next
// step, at which the stroke can be built ahead of that step. None for every other time key.
struct NextStep {
  float progress = 0;
  float time = 0;
};
std::optional<NextStep> next_step(const BrushRender& brush, const AnimationParams& animation,
                                  float t);

// Both keys at time t. `json` is scratch for the brush settings' serialisation.
Keys stroke_freshness(const StrokeLook& look, float t, rapidjson::StringBuffer& json);

}  // namespace scrivel::freshness
