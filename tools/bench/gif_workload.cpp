// The GIF frame workload (engine/bench/gif_workload.h) as a plain program, built natively and as
// wasm so tools/bench/gif.mjs can run both side by side. Prints one JSON line: the best of several
// rounds for each stage, in milliseconds, and the one-time blue-noise generation.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "gif_workload.h"
#include "image/blue_noise.h"

namespace {

constexpr int kRounds = 5;

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main() {
  using namespace scrivel;
  double start = now_ms();
  const auto& noise = gif_export::blue_noise();
  const double blue_noise_ms = now_ms() - start;

  const RgbaImage frame = bench::drawing_like_frame(1080);
  std::vector<uint8_t> indices, codes;
  gif_export::LzwTable table;
  double palette_ms = 1e30, map_ms = 1e30, lzw_ms = 1e30;
  bool quantised = false;
  for (int round = 0; round < kRounds; ++round) {
    start = now_ms();
    const auto palette = gif_export::GifPalette::build(frame);
    const double built = now_ms();
    palette.map_frame(frame, false, indices);
    const double mapped = now_ms();
    gif_export::lzw_compress(indices, table, codes);
    const double compressed = now_ms();
    palette_ms = std::min(palette_ms, built - start);
    map_ms = std::min(map_ms, mapped - built);
    lzw_ms = std::min(lzw_ms, compressed - mapped);
    quantised = palette.quantised;
  }
  std::printf(
      "{\"blue_noise_ms\":%.3f,\"palette_ms\":%.3f,\"map_ms\":%.3f,\"lzw_ms\":%.3f,"
      "\"total_ms\":%.3f,\"lzw_bytes\":%zu,\"quantised\":%s,\"noise0\":%u}\n",
      blue_noise_ms, palette_ms, map_ms, lzw_ms, palette_ms + map_ms + lzw_ms, codes.size(),
      quantised ? "true" : "false", unsigned(noise[0]));
  return 0;
}
