// Steady frames of the GPU renderer on the headless context: a 1080 × 1920 canvas with eight
// layers (two in non-normal blend modes), N baked strokes and one live 500-point stroke that is
// rebuilt every frame. Baking makes the frame cost independent of N.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "data/random.h"
#include "renderer/egl/egl_context.h"
#include "renderer/gl_renderer.h"
#include "strokes/stamp_placement.h"

namespace scrivel {
namespace {

// The canvas is portrait: 1080 wide and 1920 tall.
constexpr CanvasSize kCanvas{1080, 1920};
constexpr int kLayers = 8;

// The renderer is created once, on first use, and shared by both arguments. The run aborts if
// either the EGL context or the renderer cannot be created.
GlRenderer& bench_renderer() {
  static std::unique_ptr<GlRenderer> renderer = [] {
    auto context = create_egl_context();
    if (!std::holds_alternative<std::unique_ptr<GlContext>>(context)) std::abort();
    auto built = GlRenderer::create(std::move(std::get<std::unique_ptr<GlContext>>(context)));
    if (!std::holds_alternative<std::unique_ptr<GlRenderer>>(built)) std::abort();
    return std::move(std::get<std::unique_ptr<GlRenderer>>(built));
  }();
  return *renderer;
}

// A wavy ribbon of quads along a random path: what an envelope stroke's mesh looks like.
void add_ribbon_stroke(Mulberry32& rng, std::vector<DrawItem>& out) {
  // Each stroke appends a new DrawItem whose payload is a plain mesh.
  item::Plain& plain = out.emplace_back().payload.emplace<item::Plain>();
  float x = rng.next() * float(kCanvas.width), y = rng.next() * float(kCanvas.height);
  // The heading falls in [0, 6.28) and the half-width in [2, 8) px.
  const float heading = rng.next() * 6.28f, half_width = 2 + 6 * rng.next();
  const Color color{rng.next(), rng.next(), rng.next(), 0.8f};
  // The 24 steps give 48 vertices. Each step after the first adds a quad, so there are 23 quads,
  // 46 triangles and 138 indices.
  for (int i = 0; i < 24; ++i) {
    const float angle = heading + std::sin(float(i) * 0.4f);
    const float nx = -std::sin(angle) * half_width, ny = std::cos(angle) * half_width;
    const uint32_t base = uint32_t(plain.mesh.vertices.size());
    plain.mesh.vertices.push_back({x + nx, y + ny, color.r, color.g, color.b, color.a});
    plain.mesh.vertices.push_back({x - nx, y - ny, color.r, color.g, color.b, color.a});
    if (i > 0)
      for (uint32_t k : {0u, 1u, 3u, 3u, 2u, 0u}) plain.mesh.indices.push_back(base - 2 + k);
    // Each step moves 6 px along the current angle.
    x += std::cos(angle) * 6;
    y += std::sin(angle) * 6;
  }
}

void BM_SteadyFrame(benchmark::State& state) {
  GlRenderer& renderer = bench_renderer();
  renderer.set_canvas_size(kCanvas);
  const int strokes = int(state.range(0));
  Mulberry32 rng(1234);
  std::vector<CompositeLayer> layers(kLayers);
  for (int l = 0; l < kLayers; ++l) {
    std::vector<DrawItem> baked;
    // Stroke s goes to layer s % 8. With 50 strokes, layers 0 and 1 get 7 strokes each and the
    // other six get 6.
    for (int s = l; s < strokes; s += kLayers) add_ribbon_stroke(rng, baked);
    layers[size_t(l)].layer_id = "layer-" + std::to_string(l);
    // Each layer is baked once, before timing, so the frames reuse the baked content whatever the
    // stroke count.
    renderer.bake_layer(layers[size_t(l)].layer_id, baked);
  }
  layers[2].blend_mode = 1;  // multiply
  layers[5].blend_mode = 7;  // screen

  std::vector<StrokePoint> live;
  // The live stroke has 500 samples, with x running from 100 to 948.3 and y swinging 200 px either
  // side of 900.
  for (int i = 0; i < 500; ++i)
    live.push_back({100 + float(i) * 1.7f, 900 + 200 * std::sin(float(i) * 0.05f), 0.8f, 0, 0});
  BrushRender brush;
  brush.textureGrain = TextureGrain{6, 0.7f};
  brush.spacing = 0.2f;
  brush.tip = TipTexture::Pencil;

  CompositeFrame frame;
  frame.canvas = kCanvas;
  frame.view_width = float(kCanvas.width);
  frame.view_height = float(kCanvas.height);
  frame.layers = layers;
  uint64_t draw_calls = 0, bytes = 0;
  std::vector<StampInstance>& live_dabs =
      layers[7].items.emplace_back().payload.emplace<item::Stamps>().instances;
  renderer.draw_frame(frame);  // the counters of the bakes stay out of the figures
  for (auto _ : state) {
    live_dabs.clear();
    // The live dabs are cleared and placed again every frame, capped at kMaxStrokeDabs, so each
    // frame rebuilds the live stroke.
    place_stamps(live, live.front(), 12, brush, Color{0.1f, 0.1f, 0.1f, 1}, kMaxStrokeDabs,
                 live_dabs);
    renderer.draw_frame(frame);
    // Waiting for the GPU to go idle keeps the frame's GPU work inside the timed region. With
    // UseRealTime, wall-clock time is what gets reported.
    renderer.wait_idle();
    // The counters are read after every frame and summed, then divided by the iteration count
    // below to give per-frame averages.
    draw_calls += renderer.counters().draw_calls;
    bytes += renderer.counters().bytes_uploaded;
  }
  const double frames = double(state.iterations());
  state.counters["draw_calls"] = double(draw_calls) / frames;
  state.counters["bytes_uploaded"] = double(bytes) / frames;
}
// The benchmark runs with 50 and with 5000 baked strokes, for at least 3 seconds of measurement
// each.
BENCHMARK(BM_SteadyFrame)
    ->Arg(50)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3);

}  // namespace
}  // namespace scrivel
