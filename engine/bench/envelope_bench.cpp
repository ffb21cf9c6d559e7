// The pressure envelope from input samples to outline, and on to the filled mesh, for a short,
// a 200-point and a 5,000-point stroke. tools/bench/envelope.mjs times the outline beside the
// perfect-freehand package on the same kind of input.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "strokes/envelope.h"
#include "strokes/path_builder.h"

namespace scrivel {
namespace {

// A hand-drawn-looking path sampled about every 2 px, with mouse pressure.
std::vector<StrokePoint> drawn_stroke(int count) {
  std::vector<StrokePoint> points;
  double x = 40, y = 300, heading = 0;
  for (int i = 0; i < count; ++i) {
    heading += 0.08 * std::sin(i * 0.05) + (i % 97 < 8 ? 0.35 : 0);
    x += 2 * std::cos(heading);
    y += 2 * std::sin(heading);
    points.push_back({float(x), float(y), 0.5f, 0, 0});
  }
  return points;
}

void BM_EnvelopeOutline(benchmark::State& state) {
  const std::vector<StrokePoint> points = drawn_stroke(int(state.range(0)));
  envelope::Options options;
  options.size = 16;
  envelope::Workspace workspace;
  std::vector<tess::Point> outline;
  for (auto _ : state) {
    options.simulate_pressure = envelope::should_simulate_pressure(points);
    envelope::outline(points, options, workspace, outline);
    benchmark::DoNotOptimize(outline.data());
  }
  state.counters["outline_points"] = double(outline.size());
}
BENCHMARK(BM_EnvelopeOutline)->Arg(16)->Arg(200)->Arg(5000);

// The whole default builder: outline and tessellation, as the frame loop runs it per stroke.
void BM_BuildStrokeEnvelope(benchmark::State& state) {
  const std::vector<StrokePoint> points = drawn_stroke(int(state.range(0)));
  path_builder::Workspace workspace;
  tess::Mesh mesh;
  const BrushRender render;
  for (auto _ : state) {
    path_builder::build_stroke(points, 16, render, {}, workspace, mesh);
    benchmark::DoNotOptimize(mesh.indices.data());
  }
  state.counters["triangles"] = double(mesh.triangle_count());
}
BENCHMARK(BM_BuildStrokeEnvelope)->Arg(16)->Arg(200)->Arg(5000);

}  // namespace
}  // namespace scrivel
