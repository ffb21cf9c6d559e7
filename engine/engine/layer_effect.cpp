/*
 * Poses layers with looping effects (bounce, wiggle and float). `period` derives a cycle length
 * from the speed setting, snapped to a whole number of cycles per loop when a loop length is
 * given. `pose_at` gives offsets, rotation and scale at a time's phase, and `faded` scales that
 * pose by a fade weight. `pose_matrix` then turns the pose into an affine transform about a pivot.
 * A list of `Live` entries carries each layer's fade: `advance_fades` adds, updates and drops
 * entries each tick, and `transform_at` recomputes an entry's pivot only when the layer's change
 * stamp moves.
 */
#include "engine/layer_effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace scrivel::layer_effect {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kPi;

// The period at speed 0 (slow) and at speed 1 (fast); speeds in between interpolate linearly.
struct PeriodRange {
  float slow, fast;
};

PeriodRange period_range(LayerEffectKind kind) {
  switch (kind) {
    case LayerEffectKind::Bounce:
      return {1.6f, 0.35f};
    case LayerEffectKind::Wiggle:
      return {1.2f, 0.25f};
    case LayerEffectKind::Float:
      return {8.0f, 2.0f};
  }
  // Used only for a kind outside the three handled cases.
  return {1.6f, 0.35f};
}

// Settings are clamped when they are set; a value that slipped through still poses sanely.
float unit(float value) {
  // A NaN or infinite setting poses as the midpoint 0.5.
  return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.5f;
}

struct Box {
  float min_x, min_y, max_x, max_y;
  void add(float x0, float y0, float x1, float y1) {
    min_x = std::min(min_x, x0);
    min_y = std::min(min_y, y0);
    max_x = std::max(max_x, x1);
    max_y = std::max(max_y, y1);
  }
};

// The box of what the layer paints: its non-eraser strokes (points grown by half their width)
// and its images (rotated about their centres).
std::optional<Box> content_box(const Layer& layer) {
  std::optional<Box> box;
  const auto add = [&](float x0, float y0, float x1, float y1) {
    // Non-finite extents are skipped, so the box never becomes NaN.
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
    if (box)
      box->add(x0, y0, x1, y1);
    else
      box = Box{x0, y0, x1, y1};
  };
  for (const StrokeData& stroke : layer.strokes) {
    if (stroke.isEraser) continue;
    const float multiplier = stroke.renderOverrides ? stroke.renderOverrides->widthMultiplier : 1;
    // Taking the absolute value keeps the half width positive even for a negative width or
    // multiplier.
    const float half = std::fabs(stroke.strokeWidth * multiplier) / 2;
    for (const StrokePoint& p : stroke.points) add(p.x - half, p.y - half, p.x + half, p.y + half);
  }
  if (layer.images) {
    for (const LayerImage& image : *layer.images) {
      const float cx = image.x + image.width / 2, cy = image.y + image.height / 2;
      const float c = std::fabs(std::cos(image.rotation)), s = std::fabs(std::sin(image.rotation));
      // Extents of the rotated rectangle; 100 × 50 turned by 90° gives hw 25 and hh 50.
      const float hw = (std::fabs(image.width) * c + std::fabs(image.height) * s) / 2;
      const float hh = (std::fabs(image.width) * s + std::fabs(image.height) * c) / 2;
      add(cx - hw, cy - hh, cx + hw, cy + hh);
    }
  }
  return box;
}

}  // namespace

float period(const LayerEffect& effect, std::optional<float> loop_length) {
  const PeriodRange range = period_range(effect.kind);
  // Bounce at speed 0.5 gives 1.6 + 0.5 × (0.35 − 1.6) = 0.975.
  const float p = range.slow + unit(effect.speed) * (range.fast - range.slow);
  if (!loop_length || !(*loop_length > 0) || !std::isfinite(*loop_length)) return p;
  // Snaps to whole cycles per loop. A loop of 2.0 with period 0.975 gives round(2.05) = 2 cycles
  // and a period of 1.0; a loop shorter than the period keeps one cycle.
  const float cycles = std::max(1.0f, std::round(*loop_length / p));
  return *loop_length / cycles;
}

Pose pose_at(const LayerEffect& effect, float time, CanvasSize size,
             std::optional<float> loop_length) {
  const float p = period(effect, loop_length);
  const float cycles = std::isfinite(time) ? time / p : 0.0f;
  // Phase in [0, 1), also for times before 0.
  float u = cycles - std::floor(cycles);
  // Rounding can make the phase equal 1 for tiny negative cycle counts, so it wraps to 0.
  if (!(u < 1)) u = 0;
  const float side = float(std::min(size.width, size.height));
  const float a = unit(effect.amount), e = unit(effect.extra);
  Pose pose;
  switch (effect.kind) {
    case LayerEffectKind::Bounce: {
      // 4u(1 − u) peaks at 1 when u = 0.5, so the layer moves by up to 0.2 × side × amount at
      // mid-cycle, in negative y.
      pose.dy = -0.2f * side * a * 4 * u * (1 - u);
      // Rises from 0 to 1 within 0.12 of either end of the cycle. The squash, up to 0.18 × extra,
      // flattens height and widens by 0.6 of it.
      const float near_landing = std::max(0.0f, 1 - std::min(u, 1 - u) / 0.12f);
      const float squash = near_landing * near_landing * e * 0.18f;
      pose.scale_x = 1 + 0.6f * squash;
      pose.scale_y = 1 - squash;
      break;
    }
    case LayerEffectKind::Wiggle:
      pose.rotation =
          (0.6f * std::sin(kTwoPi * u) + 0.4f * std::sin(4 * kTwoPi * u + 2.1f)) * e * 0.14f;
      pose.dx =
          (0.6f * std::sin(kTwoPi * u) + 0.4f * std::sin(3 * kTwoPi * u + 1.3f)) * side * a * 0.02f;
      pose.dy = (0.6f * std::sin(2 * kTwoPi * u) + 0.4f * std::sin(5 * kTwoPi * u + 0.7f)) * side *
                a * 0.02f;
      break;
    case LayerEffectKind::Float:
      pose.dx = std::sin(kTwoPi * u) * side * e * 0.04f;
      pose.dy = std::sin(2 * kTwoPi * u + kPi / 2) * side * a * 0.06f;
      break;
  }
  return pose;
}

Pose faded(const Pose& pose, float weight) {
  const float w = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
  // Smoothstep ease: weight 0.5 stays 0.5, while 0.25 becomes 0.15625.
  const float eased = w * w * (3 - 2 * w);
  return {pose.dx * eased, pose.dy * eased, pose.rotation * eased, 1 + (pose.scale_x - 1) * eased,
          1 + (pose.scale_y - 1) * eased};
}

LayerTransform pose_matrix(const Pose& pose, Point pivot) {
  const float cos_r = std::cos(pose.rotation), sin_r = std::sin(pose.rotation);
  LayerTransform t;
  t.a = cos_r * pose.scale_x;
  t.b = sin_r * pose.scale_x;
  t.c = -sin_r * pose.scale_y;
  t.d = cos_r * pose.scale_y;
  // The translation keeps the pivot fixed under rotation and scale and then moves it by (dx, dy).
  t.e = pivot.x + pose.dx - (t.a * pivot.x + t.c * pivot.y);
  t.f = pivot.y + pose.dy - (t.b * pivot.x + t.d * pivot.y);
  return t;
}

Point layer_pivot(const Layer& layer, LayerEffectKind kind, CanvasSize canvas) {
  const auto box = content_box(layer);
  // A layer with nothing to bound pivots about the canvas centre.
  if (!box) return {float(canvas.width) / 2, float(canvas.height) / 2};
  const float x = (box->min_x + box->max_x) / 2;
  // Bounce pivots at the bottom centre of the content, so squash and stretch keep that edge in
  // place.
  return {x, kind == LayerEffectKind::Bounce ? box->max_y : (box->min_y + box->max_y) / 2};
}

const Live* find(const std::vector<Live>& live, std::string_view layer_id) {
  const auto found = std::find_if(live.begin(), live.end(),
                                  [&](const Live& effect) { return effect.layer_id == layer_id; });
  return found == live.end() ? nullptr : &*found;
}

Live* find(std::vector<Live>& live, std::string_view layer_id) {
  // The const_cast is sound because the vector passed in is itself non-const.
  return const_cast<Live*>(find(std::as_const(live), layer_id));
}

void advance_fades(std::vector<Live>& live, const std::vector<Layer>& layers, float elapsed) {
  // Weight changes by elapsed / kFadeSeconds per tick; a non-positive or non-finite elapsed time
  // freezes the fades.
  const float step = std::isfinite(elapsed) && elapsed > 0 ? elapsed / kFadeSeconds : 0.0f;
  for (const Layer& layer : layers) {
    // An enabled effect without an entry starts fading in from weight 0.
    if (!layer.effect || !layer.effect->enabled || find(live, layer.id)) continue;
    live.push_back(Live{layer.id, *layer.effect, 0, {}, std::nullopt});
  }
  // Compacts the vector in place, keeping entries in order and dropping those that finished fading
  // out.
  size_t kept = 0;
  for (size_t i = 0; i < live.size(); ++i) {
    Live& effect = live[i];
    const auto layer = std::find_if(layers.begin(), layers.end(),
                                    [&](const Layer& l) { return l.id == effect.layer_id; });
    const bool shown = layer != layers.end() && layer->effect && layer->effect->enabled;
    // A disabled effect fades out with the settings it has now; a removed one with its last.
    if (layer != layers.end() && layer->effect) effect.effect = *layer->effect;
    // Weight rises to at most 1 while shown and falls while not; an entry is dropped once it
    // reaches 0.
    effect.weight = shown ? std::min(effect.weight + step, 1.0f) : effect.weight - step;
    if (!shown && effect.weight <= 0) continue;
    if (kept != i) live[kept] = std::move(effect);
    ++kept;
  }
  live.resize(kept);
}

LayerTransform transform_at(Live& live, const Layer& layer, float time, CanvasSize canvas,
                            uint64_t change_stamp) {
  // The pivot scans the layer's content, so it is recomputed only when the change stamp differs
  // from the one it was computed for.
  if (live.pivot_stamp != change_stamp) {
    live.pivot = layer_pivot(layer, live.effect.kind, canvas);
    live.pivot_stamp = change_stamp;
  }
  // `pose_at` is called without a loop length here, so the period is not snapped.
  return pose_matrix(faded(pose_at(live.effect, time, canvas), live.weight), live.pivot);
}

}  // namespace scrivel::layer_effect
