/*
 * Builds a load-test document from a request: the layers are replaced by up to 256 fresh ones, and
 * a Mulberry32 sequence seeded from the request decides every stroke's colour, start, pressure and
 * path, so one request always yields the same document. Strokes are random walks of fixed-length
 * steps, dealt round-robin across the layers.
 */
#include "data/stress.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/random.h"

namespace scrivel {

void generate_stress_scene(Scene& scene, const cmd::StressGen& request) {
  const uint32_t layer_count = std::clamp<uint32_t>(request.layers, 1, 256);
  const uint32_t points_per_stroke = std::max<uint32_t>(request.points_per_stroke, 2);
  // Keeps strokes × points within kStressMaxPoints: 100 points per stroke allow at most 40,000
  // strokes, and a stroke longer than the cap leaves room for none.
  const uint64_t stroke_cap = kStressMaxPoints / points_per_stroke;
  const uint32_t stroke_count = uint32_t(std::min<uint64_t>(request.strokes, stroke_cap));
  const uint32_t points = uint32_t(std::min<uint64_t>(points_per_stroke, kStressMaxPoints));
  const float offscreen = std::isfinite(request.offscreen_fraction)
                              ? std::clamp(request.offscreen_fraction, 0.0f, 1.0f)
                              : 0.0f;
  const float width = float(scene.canvas.width), height = float(scene.canvas.height);
  const float stroke_width = std::isfinite(request.stroke_width) ? request.stroke_width : 6.0f;

  scene.layers.clear();
  for (uint32_t i = 0; i < layer_count; ++i) {
    // The first layer always gets the fixed first id, so at least one layer exists and back()
    // below is valid.
    std::optional<std::string> id =
        i == 0 ? std::optional(std::string(kFirstLayerId)) : scene.mint_layer_id();
    if (!id) break;  // fewer layers once the counter is spent
    Layer layer = make_default_layer(std::move(*id), "Calque " + std::to_string(i + 1));
    layer.blendMode = request.blend_mode;
    scene.layers.push_back(std::move(layer));
  }
  scene.active_layer_id = scene.layers.back().id;

  // Every stroke draws from this one sequence in a fixed order, so adding or reordering a next()
  // call changes all later strokes.
  Mulberry32 random(request.seed);
  for (uint32_t s = 0; s < stroke_count; ++s) {
    StrokeData stroke;
    stroke.brushId = "pen";
    stroke.strokeWidth = stroke_width;
    stroke.color = Color{random.next(), random.next(), random.next(), 1};
    // eraser_every k makes strokes k, 2k, 3k and so on erasers; 0 turns them off.
    stroke.isEraser = request.eraser_every > 0 && (s + 1) % request.eraser_every == 0;
    if (request.amplitude > 0 && std::isfinite(request.amplitude)) {
      AnimationParams params;
      params.amplitude = request.amplitude;
      if (request.style) params.style = *request.style;
      stroke.animation = params;
    }
    // Offscreen strokes start one canvas to the right, so they never touch the visible area.
    const bool outside = random.next() < offscreen;
    float x = random.next() * width + (outside ? width * 2 : 0);
    float y = random.next() * height;
    float heading = random.next() * 2 * std::numbers::pi_v<float>;
    // Step length grows with the canvas: 1000 × 800 gives 6 units per point.
    const float step = std::max(width, height) / 200.0f + 1.0f;
    stroke.points.reserve(points);
    for (uint32_t p = 0; p < points; ++p) {
      // Pressure falls between 0.3 and 1.
      stroke.points.push_back(StrokePoint{x, y, 0.3f + 0.7f * random.next(), 0, 0});
      // The heading turns by at most ±0.4 rad per point.
      heading += (random.next() - 0.5f) * 0.8f;
      x += std::cos(heading) * step;
      y += std::sin(heading) * step;
    }
    // Round-robin: stroke s goes to layer s mod the layer count.
    scene.layers[s % scene.layers.size()].strokes.push_back(std::move(stroke));
  }
}

}  // namespace scrivel
