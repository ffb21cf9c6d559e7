// Our PNG encoder beside libpng at zlib level 6 (the usual default) on the same pictures: a full
// HD drawing and a 512 x 512 thumbnail. Compare the rows "Png..._Ours" and "Png..._Libpng" of one
// run: time per encode and the "bytes" counter, the size of the file.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <vector>

#include "image/png_encode.h"
#include "png_workload.h"

namespace scrivel {
namespace {

void append_bytes(png_structp writer, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(writer));
  out->insert(out->end(), data, data + size);
}

void no_flush(png_structp) {}

// The file libpng writes with its default filtering and zlib level 6; false when it fails.
bool libpng_encode(const RgbaImage& image, std::vector<uint8_t>& out) {
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(writer);
  std::vector<png_bytep> rows(image.height);
  for (uint32_t y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(image.pixels.data() + size_t(y) * image.width * 4);
  if (setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, &info);
    return false;
  }
  png_set_write_fn(writer, &out, append_bytes, no_flush);
  png_set_compression_level(writer, 6);
  png_set_IHDR(writer, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer, info);
  png_write_image(writer, rows.data());
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  return true;
}

const RgbaImage& drawing() {
  static const RgbaImage image = bench::drawing_picture(1920, 1080);
  return image;
}

const RgbaImage& thumbnail() {
  static const RgbaImage image = bench::thumbnail_picture();
  return image;
}

void run_ours(benchmark::State& state, const RgbaImage& image) {
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> png = png::encode(image);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = double(bytes);
}

void run_libpng(benchmark::State& state, const RgbaImage& image) {
  size_t bytes = 0;
  std::vector<uint8_t> png;
  for (auto _ : state) {
    png.clear();
    if (!libpng_encode(image, png)) state.SkipWithError("libpng failed");
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = double(bytes);
}

void PngDrawing1080p_Ours(benchmark::State& state) {
  run_ours(state, drawing());
}
void PngDrawing1080p_Libpng(benchmark::State& state) {
  run_libpng(state, drawing());
}
void PngThumbnail512_Ours(benchmark::State& state) {
  run_ours(state, thumbnail());
}
void PngThumbnail512_Libpng(benchmark::State& state) {
  run_libpng(state, thumbnail());
}

BENCHMARK(PngDrawing1080p_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDrawing1080p_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(PngThumbnail512_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(PngThumbnail512_Libpng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace scrivel
