// The PNG encoder on the benchmark pictures as a plain program, built natively and as wasm so
// both can run side by side (tools/bench/png.mjs). Prints one JSON line per picture with the
// best of several encodes and the file size.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "image/png_encode.h"
#include "png_workload.h"

namespace {

constexpr int kRounds = 9;

void time_encoder(const char* name, const scrivel::RgbaImage& image) {
  double best_ms = 1e30;
  size_t bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    bytes = scrivel::png::encode(image).size();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best_ms = std::min(best_ms, ms);
  }
  std::printf("{\"picture\":\"%s\",\"best_ms\":%.3f,\"bytes\":%zu}\n", name, best_ms, bytes);
}

}  // namespace

int main() {
  time_encoder("drawing 1920x1080", scrivel::bench::drawing_picture(1920, 1080));
  time_encoder("thumbnail 512x512", scrivel::bench::thumbnail_picture());
  return 0;
}
