#include <benchmark/benchmark.h>

#include "stroke_workload.h"

namespace {

// Strokes of 400 samples each, from the BeginStroke command to the committed history entry.
void BM_StrokeBuilding(benchmark::State& state) {
  const int strokes = int(state.range(0));
  constexpr int kSamples = 400;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = scrivel::bench::make_workload_engine();
    state.ResumeTiming();
    benchmark::DoNotOptimize(scrivel::bench::draw_workload_strokes(*engine, strokes, kSamples));
  }
  state.SetItemsProcessed(state.iterations() * strokes * kSamples);
}
BENCHMARK(BM_StrokeBuilding)->Arg(10)->Arg(150)->Unit(benchmark::kMillisecond);

}  // namespace
