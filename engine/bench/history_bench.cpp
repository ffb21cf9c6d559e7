// What the undo history costs a stroke commit: the time of one commit on a small and on a large
// layer, and the memory a full history holds next to the layer's own.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "stroke_workload.h"

namespace scrivel {
namespace {

// One layer of still strokes of 20 points, an empty history.
std::unique_ptr<Engine> engine_with_layer(int strokes) {
  auto engine = std::make_unique<Engine>(2048, 2048);
  engine->handle_command_json(
      R"({"type":"StressGen","points_per_stroke":20,"layers":1,"strokes":)" +
      std::to_string(strokes) + "}");
  engine->drain_events();
  return engine;
}

// A stroke of 16 samples drawn and committed with its history entry.
void commit_stroke(Engine& engine, int n) {
  const float x0 = 100.0f + float(n % 40) * 40.0f, y0 = 100.0f + float(n / 40 % 40) * 40.0f;
  engine.handle_command_json(bench::begin_stroke_json(x0, y0));
  for (int i = 1; i <= 16; ++i)
    engine.touch_move(x0 + float(i) * 2.0f, y0 + std::sin(float(i)) * 3.0f, 0.5f, 1.1f, 0.4f);
  engine.touch_end();
  engine.drain_events();
}

// Commits on a layer that already holds range(0) strokes, with the history at its bound, so
// every commit also drops the oldest entry. The layer is rebuilt between batches so it keeps
// its size; `commit` is the time of one commit.
void BM_CommitStrokeOnLayer(benchmark::State& state) {
  const int held = int(state.range(0));
  constexpr int kBatch = 50;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Engine> engine = engine_with_layer(held);
    for (int i = 0; i < kBatch; ++i) commit_stroke(*engine, i);
    state.ResumeTiming();
    for (int i = 0; i < kBatch; ++i) commit_stroke(*engine, i);
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["commit"] = benchmark::Counter(
      kBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CommitStrokeOnLayer)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond);

size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Heap bytes a deep copy of the strokes takes: what they own, whoever else shares them.
size_t deep_bytes(const Layer& layer, size_t first) {
  const size_t before = heap_in_use();
  std::vector<StrokeData> copies;
  copies.reserve(layer.strokes.size() - first);
  for (size_t i = first; i < layer.strokes.size(); ++i) copies.push_back(layer.strokes[i]);
  return heap_in_use() - before;
}

// 50 commits on a 10,000-stroke layer: the heap the engine grew by, less the 50 new strokes,
// is what the history holds (with any buffer the commits grew, so it errs high). It is set
// against the heap the layer's strokes own.
void BM_HistoryMemoryOn10000StrokeLayer(benchmark::State& state) {
  constexpr int kHeld = 10000, kCommits = 50;
  for (auto _ : state) {
    std::unique_ptr<Engine> engine = engine_with_layer(kHeld);
    const size_t before = heap_in_use();
    for (int i = 0; i < kCommits; ++i) commit_stroke(*engine, i);
    const size_t grown = heap_in_use() - before;
    const Layer& layer = engine->scene().layers[0];
    const size_t layer_bytes = deep_bytes(layer, 0);
    const size_t new_stroke_bytes = deep_bytes(layer, kHeld);
    const double history_bytes = double(grown) - double(new_stroke_bytes);
    state.counters["layer_MB"] = double(layer_bytes) / 1e6;
    state.counters["history_MB"] = history_bytes / 1e6;
    state.counters["history_per_layer"] = history_bytes / double(layer_bytes);
  }
}
BENCHMARK(BM_HistoryMemoryOn10000StrokeLayer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scrivel
