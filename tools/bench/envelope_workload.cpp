// The pressure envelope as a plain program, built natively and as wasm, so tools/bench/envelope.mjs
// can time it beside the perfect-freehand package on the same input. Arguments: a file of
// strokes (little-endian u32 stroke count; per stroke a u32 point count and x, y, pressure as
// f32 triples) and the envelope size. Prints one JSON line: per stroke, the best time of one
// outline in nanoseconds and the outline's point count.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "strokes/envelope.h"

namespace {

using scrivel::StrokePoint;

bool read_strokes(const char* path, std::vector<std::vector<StrokePoint>>& strokes) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  const auto read_u32 = [file](uint32_t& value) { return std::fread(&value, 4, 1, file) == 1; };
  uint32_t count = 0;
  bool ok = read_u32(count) && count < 1000;
  for (uint32_t s = 0; ok && s < count; ++s) {
    uint32_t points = 0;
    ok = read_u32(points) && points < 10'000'000;
    std::vector<float> values(size_t(points) * 3);
    ok = ok && std::fread(values.data(), 4, values.size(), file) == values.size();
    std::vector<StrokePoint>& stroke = strokes.emplace_back();
    for (uint32_t i = 0; ok && i < points; ++i)
      stroke.push_back({values[3 * i], values[3 * i + 1], values[3 * i + 2], 0, 0});
  }
  std::fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<StrokePoint>> strokes;
  if (argc < 3 || !read_strokes(argv[1], strokes)) {
    std::fprintf(stderr, "usage: envelope_workload <strokes file> <size>\n");
    return 2;
  }
  scrivel::envelope::Options options;
  options.size = float(std::atof(argv[2]));
  scrivel::envelope::Workspace workspace;
  std::vector<scrivel::tess::Point> outline;

  std::string json = "[";
  for (const auto& stroke : strokes) {
    // The first round sizes the rest to about 20 ms each; the best of 7 counts. The pressure
    // check belongs to the work, as the package also decides per call.
    uint64_t calls = 1;
    double best_ns = 1e300;
    for (int round = 0; round < 8; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (uint64_t c = 0; c < calls; ++c) {
        options.simulate_pressure = scrivel::envelope::should_simulate_pressure(stroke);
        scrivel::envelope::outline(stroke, options, workspace, outline);
      }
      const double ns =
          std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
              .count();
      if (round == 0) {
        calls = std::max<uint64_t>(1, uint64_t(20e6 / std::max(ns, 1.0)));
        continue;
      }
      best_ns = std::min(best_ns, ns / double(calls));
    }
    if (json.size() > 1) json += ",";
    json += "{\"points\":" + std::to_string(stroke.size()) + ",\"ns\":" + std::to_string(best_ns) +
            ",\"outline\":" + std::to_string(outline.size()) + "}";
  }
  std::printf("%s]\n", json.c_str());
  return 0;
}
