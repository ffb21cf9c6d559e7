// The stroke-building workload as a plain program, built natively and as wasm so both can run
// side by side (tools/bench/compare.mjs). The one argument is the number of strokes per round.
// Prints one JSON line with the best of several rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "stroke_workload.h"

namespace {
constexpr int kSamplesPerStroke = 400;
constexpr int kRounds = 7;
}  // namespace

int main(int argc, char** argv) {
  const int strokes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 150;
  double best_ms = 1e30;
  size_t checksum = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto engine = scrivel::bench::make_workload_engine();
    const auto start = std::chrono::steady_clock::now();
    checksum += scrivel::bench::draw_workload_strokes(*engine, strokes, kSamplesPerStroke);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best_ms = std::min(best_ms, ms);
  }
  const double samples = double(strokes) * kSamplesPerStroke;
  std::printf(
      "{\"strokes\":%d,\"samples\":%.0f,\"best_ms\":%.3f,\"ns_per_sample\":%.1f,"
      "\"checksum\":%zu}\n",
      strokes, samples, best_ms, best_ms * 1e6 / samples, checksum);
  return 0;
}
