// Whole-layer motion effects (bounce, wiggle, float): the pose of a layer at a time, the
// transform it is composited through, and the fade in and out of effects switched on and off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/document.h"
#include "strokes/draw_item.h"

namespace scrivel::layer_effect {

// How long an effect takes to fade fully in or out, in seconds of animation clock.
inline constexpr float kFadeSeconds = 0.15f;

struct Pose {
  float dx = 0, dy = 0, rotation = 0, scale_x = 1, scale_y = 1;
};

struct Point {
  float x = 0, y = 0;
};

// The period of one cycle in seconds: between the kind's slowest and fastest period by speed.
// With an imposed loop length L > 0 a whole number of cycles fits into L.
float period(const LayerEffect& effect, std::optional<float> loop_length = std::nullopt);

// The effect's pose at `time` on a canvas of the given size (amplitudes follow its smaller side).
Pose pose_at(const LayerEffect& effect, float time, CanvasSize size,
             std::optional<float> loop_length = std::nullopt);

// The pose weighted by a fade: w eased with smoothstep; offsets and rotation scale with it, the
// scales move from 1 toward their value.
Pose faded(const Pose& pose, float weight);

// Canvas-space transform: translate by pivot + (dx, dy), rotate, scale, translate by −pivot.
LayerTransform pose_matrix(const Pose& pose, Point pivot);

// The point the layer moves about: the horizontal centre of its content's box; vertically the
// bottom of the box for "bounce" (it lands there) and its centre otherwise. The canvas centre
// for a layer without content.
Point layer_pivot(const Layer& layer, LayerEffectKind kind, CanvasSize canvas);

// An effect being shown: the settings last seen, the fade weight and the pivot with the change
// stamp it was computed at.
struct Live {
  std::string layer_id;
  LayerEffect effect;
  float weight = 0;
  Point pivot;
  std::optional<uint64_t> pivot_stamp;
};

// Advances every fade by `elapsed` seconds: layers with an enabled effect get a live effect that
// fades in, live effects of disabled, removed or deleted effects fade out and are discarded at 0.
void advance_fades(std::vector<Live>& live, const std::vector<Layer>& layers, float elapsed);

// The live effect of a layer, if any.
Live* find(std::vector<Live>& live, std::string_view layer_id);
const Live* find(const std::vector<Live>& live, std::string_view layer_id);

// The layer's transform at `time`; the pivot is recomputed only when `change_stamp` moved since
// it was last computed.
LayerTransform transform_at(Live& live, const Layer& layer, float time, CanvasSize canvas,
                            uint64_t change_stamp);

}  // namespace scrivel::layer_effect
