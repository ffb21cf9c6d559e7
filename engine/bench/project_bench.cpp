// Saving and loading a generated project through the engine's commands.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "data/memfs.h"
#include "engine/engine.h"

namespace {

// This path is used through the memfs calls below: save writes it, take reads it back, and put
// restores it.
constexpr const char* kPath = "bench/project.scrivfile";

// 10 layers of 100 strokes of 200 points, animated, with the stroke settings of a real drawing.
scrivel::Engine& generated_engine() {
  // The static engine is built once, on the first call, and both benchmarks share it. 1000 strokes
  // × 200 points gives 200,000 points over 10 layers.
  static const std::unique_ptr<scrivel::Engine> engine = [] {
    auto e = std::make_unique<scrivel::Engine>(2048, 2048);
    e->handle_command_json(
        R"({"type":"StressGen","strokes":1000,"points_per_stroke":200,"layers":10,)"
        R"("amplitude":2,"seed":7})");
    e->drain_events();
    return e;
  }();
  return *engine;
}

const std::string kSave = std::string(R"({"type":"SaveProjectToFile","path":")") + kPath +
                          R"(","meta_json":"{}","project_id":"bench"})";
const std::string kLoad = std::string(R"({"type":"LoadProjectFromFile","path":")") + kPath + "\"}";

void BM_SaveProjectFile(benchmark::State& state) {
  scrivel::Engine& engine = generated_engine();
  size_t bytes = 0;
  for (auto _ : state) {
    engine.handle_command_json(kSave);
    engine.drain_events();
    // The file is taken after each save. bytes keeps only the last file's size.
    bytes = scrivel::memfs::take(kPath)->size();
  }
  // This multiplies the last size by the iteration count, which assumes every save writes the same
  // number of bytes.
  state.SetBytesProcessed(int64_t(bytes) * state.iterations());
}
BENCHMARK(BM_SaveProjectFile)->Unit(benchmark::kMillisecond);

void BM_LoadProjectFile(benchmark::State& state) {
  scrivel::Engine& engine = generated_engine();
  // One untimed save produces the bytes that every timed load reads.
  engine.handle_command_json(kSave);
  engine.drain_events();
  const scrivel::memfs::Bytes file = *scrivel::memfs::take(kPath);
  for (auto _ : state) {
    state.PauseTiming();
    // The file is put back before each load, with timing paused, so each load sees the same input.
    scrivel::memfs::put(kPath, file);
    state.ResumeTiming();
    engine.handle_command_json(kLoad);
    engine.drain_events();
  }
  // The file is taken once more after the loop, so it does not stay at the path.
  scrivel::memfs::take(kPath);
  state.SetBytesProcessed(int64_t(file.size()) * state.iterations());
}
BENCHMARK(BM_LoadProjectFile)->Unit(benchmark::kMillisecond);

}  // namespace
