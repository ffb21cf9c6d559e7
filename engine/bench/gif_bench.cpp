// The CPU side of one exported GIF frame at 1080 x 1080: the palette (quantised: the frame has
// more than 255 colours), the mapping with blue-noise dithering, the LZW compression.
#include <benchmark/benchmark.h>

#include "gif_workload.h"
#include "image/blue_noise.h"

namespace scrivel::bench {
namespace {

// The frame is square, 1080 × 1080 = 1,166,400 pixels.
constexpr uint32_t kSide = 1080;

void BM_GifPaletteBuild(benchmark::State& state) {
  // The frame is built outside the loop, so only the palette build is timed.
  const RgbaImage frame = drawing_like_frame(kSide);
  for (auto _ : state) benchmark::DoNotOptimize(gif_export::GifPalette::build(frame));
}
BENCHMARK(BM_GifPaletteBuild)->Unit(benchmark::kMillisecond);

void BM_GifMapFrame(benchmark::State& state) {
  const RgbaImage frame = drawing_like_frame(kSide);
  // The palette is built once, so only the mapping is timed. The indices buffer is reused across
  // iterations.
  const auto palette = gif_export::GifPalette::build(frame);
  std::vector<uint8_t> indices;
  for (auto _ : state) {
    palette.map_frame(frame, false, indices);
    benchmark::DoNotOptimize(indices.data());
  }
}
BENCHMARK(BM_GifMapFrame)->Unit(benchmark::kMillisecond);

void BM_GifLzw(benchmark::State& state) {
  const RgbaImage frame = drawing_like_frame(kSide);
  std::vector<uint8_t> indices, codes;
  // The indices are computed once before the loop, so only the LZW compression is timed. The table
  // and codes buffers are reused.
  gif_export::GifPalette::build(frame).map_frame(frame, false, indices);
  gif_export::LzwTable table;
  for (auto _ : state) {
    gif_export::lzw_compress(indices, table, codes);
    benchmark::DoNotOptimize(codes.data());
  }
  // The byte count comes from the last iteration's compressed output.
  state.counters["bytes"] = double(codes.size());
}
BENCHMARK(BM_GifLzw)->Unit(benchmark::kMillisecond);

void BM_GifFrame(benchmark::State& state) {
  const RgbaImage frame = drawing_like_frame(kSide);
  std::vector<uint8_t> indices, codes;
  gif_export::LzwTable table;
  // All three steps run through the shared encode_gif_frame, with the buffers reused across
  // frames.
  for (auto _ : state) benchmark::DoNotOptimize(encode_gif_frame(frame, indices, table, codes));
}
BENCHMARK(BM_GifFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scrivel::bench
