// Times saving and loading one large generated project through the engine's commands, natively or
// as WebAssembly under node. tools/bench/project_bench.mjs runs both builds next to node's own
// JSON.parse and JSON.stringify of the same file.
//
//   project_timing [--layers L] [--strokes S] [--points P] [--runs N] [--out FILE]
//
// S is the number of strokes per layer and P the points per stroke. With --out the native build
// also writes the saved file to disk. Prints one JSON object: the file size and the median times
// in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/memfs.h"
#include "engine/engine.h"

namespace {

constexpr std::string_view kPath = "projects/bench.scrivfile";

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

bool run(scrivel::Engine& engine, const std::string& command) {
  if (const auto error = engine.handle_command_json(command)) {
    std::cerr << "project_timing: " << *error << '\n';
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned layers = 50, strokes = 400, points = 200, runs = 5;
  std::string out;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const unsigned value = unsigned(std::strtoul(argv[i + 1], nullptr, 10));
    if (name == "--layers") layers = value;
    if (name == "--strokes") strokes = value;
    if (name == "--points") points = value;
    if (name == "--runs") runs = std::max(value, 1u);
    if (name == "--out") out = argv[i + 1];
  }

  scrivel::Engine engine(2048, 2048);
  const std::string generate = R"({"type":"StressGen","strokes":)" +
                               std::to_string(layers * strokes) + R"(,"points_per_stroke":)" +
                               std::to_string(points) + R"(,"layers":)" + std::to_string(layers) +
                               R"(,"amplitude":2,"seed":7})";
  const std::string save = R"({"type":"SaveProjectToFile","path":")" + std::string(kPath) +
                           R"(","meta_json":"{\"title\":\"bench\"}","project_id":"bench"})";
  const std::string load = R"({"type":"LoadProjectFromFile","path":")" + std::string(kPath) + "\"}";
  if (!run(engine, generate)) return 1;
  engine.drain_events();

  std::vector<double> save_ms, load_ms;
  scrivel::memfs::Bytes file;
  for (unsigned r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    if (!run(engine, save)) return 1;
    save_ms.push_back(elapsed_ms(start));
    engine.drain_events();
    file = *scrivel::memfs::take(kPath);

    scrivel::memfs::put(kPath, file);
    start = std::chrono::steady_clock::now();
    if (!run(engine, load)) return 1;
    load_ms.push_back(elapsed_ms(start));
    engine.drain_events();
    scrivel::memfs::take(kPath);
  }
  if (!out.empty()) {
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  std::printf("{\"bytes\":%zu,\"points\":%zu,\"save_ms\":%.1f,\"load_ms\":%.1f}\n", file.size(),
              size_t(layers) * strokes * points, median(save_ms), median(load_ms));
  return 0;
}
