// Our GIF encoder on a given animation, for tools/bench/gif_peer.mjs, which gives ffmpeg the same
// frames: reads width x height RGBA frames from a raw file, encodes them as an export does (palette
// from the first frame, every frame mapped, alpha dithered when transparent) into GIF_OUT, and
// prints one JSON line with the best encode time of five rounds and the file size.
//
//   gif_frames_workload RAW_RGBA WIDTH HEIGHT FRAMES FPS opaque|transparent GIF_OUT
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/byte_sink.h"
#include "image/gif_encode.h"
#include "image/gif_palette.h"

namespace {

// The machine is often shared: the best of five rounds keeps the wasm-to-native ratio steady.
constexpr int kRounds = 5;

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Dithering the alpha in place leaves alpha of 0 or 255 alone, so later rounds do the same work.
std::vector<uint8_t> encode(std::vector<scrivel::RgbaImage>& frames, uint32_t fps,
                            bool transparent) {
  using namespace scrivel::gif_export;
  if (transparent)
    for (scrivel::RgbaImage& frame : frames) dither_alpha_1bit(frame);
  const GifPalette palette = GifPalette::build(frames.front());
  scrivel::MemorySink sink;
  auto encoder = std::get<GifEncoder>(
      GifEncoder::open(sink, frames.front().width, frames.front().height, palette.rgb));
  (void)encoder.write_repeat_forever();
  std::vector<uint8_t> indices;
  for (const scrivel::RgbaImage& frame : frames) {
    palette.map_frame(frame, transparent, indices);
    (void)encoder.write_frame(indices, frame_delay_centiseconds(fps), transparent);
  }
  (void)encoder.finish();
  return sink.take();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: gif_frames_workload RAW_RGBA WIDTH HEIGHT FRAMES FPS "
                 "opaque|transparent GIF_OUT\n");
    return 2;
  }
  const auto width = uint32_t(std::strtoul(argv[2], nullptr, 10));
  const auto height = uint32_t(std::strtoul(argv[3], nullptr, 10));
  const auto count = uint32_t(std::strtoul(argv[4], nullptr, 10));
  const auto fps = uint32_t(std::strtoul(argv[5], nullptr, 10));
  const bool transparent = std::string(argv[6]) == "transparent";
  std::ifstream raw(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(raw), {});
  const size_t frame_bytes = size_t(width) * height * 4;
  if (width == 0 || height == 0 || count == 0 || bytes.size() != frame_bytes * count) {
    std::fprintf(stderr, "gif_frames_workload: %zu bytes are not %u frames of %ux%u\n",
                 bytes.size(), count, width, height);
    return 1;
  }
  std::vector<scrivel::RgbaImage> frames;
  for (uint32_t k = 0; k < count; ++k)
    frames.push_back({width, height,
                      std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(k * frame_bytes),
                                           bytes.begin() + std::ptrdiff_t((k + 1) * frame_bytes))});
  double best_ms = 1e30;
  std::vector<uint8_t> gif;
  for (int round = 0; round < kRounds; ++round) {
    const double start = now_ms();
    gif = encode(frames, fps, transparent);
    best_ms = std::min(best_ms, now_ms() - start);
  }
  std::ofstream out(argv[7], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "gif_frames_workload: cannot write %s\n", argv[7]);
    return 1;
  }
  std::printf("{\"encode_ms\":%.3f,\"bytes\":%zu}\n", best_ms, gif.size());
  return 0;
}
