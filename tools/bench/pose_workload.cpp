// The pose cycle's frame cost as a plain program, built natively and as wasm so both run side by
// side (tools/bench/poses.mjs): 8 layers of 300 moving strokes ticked at 60 frames per second
// through the engine's frame tick (a renderer that draws nothing, so the figures are the CPU's:
// building the strokes' items), once drawn live and once with the pose cycle on (12 poses at 8
// per second, forced, so that layers of 300 strokes get sets). Per tick: median, 95th percentile
// and mean CPU time over the last 2 s; with the cycle on also the CPU time spent until every set
// was complete. Prints one JSON line.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "null_renderer.h"

namespace {

constexpr int kLayers = 8;
constexpr int kStrokesPerLayer = 300;
constexpr float kFps = 60;
constexpr float kSeconds = 4;
constexpr float kMeasuredSeconds = 2;

struct Figures {
  double p50 = 0, p95 = 0, mean = 0, fill_ms = 0;
};

double percentile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         size_t(std::lround(q / 100 * double(values.size() - 1))))];
}

bool sets_complete(const scrivel::Engine& engine) {
  const auto& layers = engine.pose_cycle_state().layers;
  return layers.size() == kLayers &&
         std::all_of(layers.begin(), layers.end(), [](const auto& cycle) {
           return std::all_of(cycle.ready.begin(), cycle.ready.end(), [](bool r) { return r; });
         });
}

Figures run(bool cycle) {
  scrivel::Engine engine(1024, 1024);
  engine.set_view_size(1024, 1024);
  engine.set_renderer(std::make_unique<scrivel::bench::NullRenderer>());
  engine.handle_command_json(R"({"type":"StressGen","strokes":)" +
                             std::to_string(kLayers * kStrokesPerLayer) +
                             R"(,"points_per_stroke":100,"amplitude":3,"style":"sine",)"
                             R"("layers":)" +
                             std::to_string(kLayers) + "}");
  if (cycle)
    engine.handle_command_json(R"({"type":"SetWiggleMode","poses":12,"cadence":8,"force":true})");
  Figures figures;
  std::vector<double> measured;
  bool complete = false;
  const int ticks = int(kSeconds * kFps);
  for (int frame = 0; frame < ticks; ++frame) {
    const auto start = std::chrono::steady_clock::now();
    engine.render_frame(float(frame) / kFps);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    engine.drain_events();
    if (cycle && !complete) {
      figures.fill_ms += ms;
      complete = sets_complete(engine);
    }
    if (frame >= ticks - int(kMeasuredSeconds * kFps)) measured.push_back(ms);
  }
  if (cycle && !complete) figures.fill_ms = -1;
  figures.p50 = percentile(measured, 50);
  figures.p95 = percentile(measured, 95);
  figures.mean = std::accumulate(measured.begin(), measured.end(), 0.0) / double(measured.size());
  return figures;
}

}  // namespace

int main() {
  const Figures live = run(false);
  const Figures posed = run(true);
  std::printf(
      "{\"layers\":%d,\"strokes_per_layer\":%d,\"off_p50\":%.3f,\"off_p95\":%.3f,"
      "\"off_mean\":%.3f,\"on_p50\":%.3f,\"on_p95\":%.3f,\"on_mean\":%.3f,\"on_fill_ms\":%.1f}\n",
      kLayers, kStrokesPerLayer, live.p50, live.p95, live.mean, posed.p50, posed.p95, posed.mean,
      posed.fill_ms);
  return 0;
}
