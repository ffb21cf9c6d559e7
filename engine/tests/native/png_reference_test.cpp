// Our PNG and deflate output read by the system's libpng and zlib (native suite only: neither
// exists in the WebAssembly build).
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "../codec_fixture.h"
#include "data/deflate.h"
#include "data/png_encode.h"

namespace scrivel {
namespace {

using testing_support::drawing_image;
using testing_support::flat_image;
using testing_support::image_name;
using testing_support::noise_image;

using Bytes = std::vector<uint8_t>;

// libpng's reading of the bytes as straight RGBA8, or an empty image with the reason.
struct LibpngResult {
  RgbaImage image;
  std::string error;
};

LibpngResult read_with_libpng(const Bytes& bytes) {
  png_image reader;
  std::memset(&reader, 0, sizeof reader);
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&reader, bytes.data(), bytes.size()))
    return {{}, reader.message};
  reader.format = PNG_FORMAT_RGBA;
  RgbaImage image{reader.width, reader.height, Bytes(PNG_IMAGE_SIZE(reader))};
  if (!png_image_finish_read(&reader, nullptr, image.pixels.data(), 0, nullptr)) {
    std::string error = reader.message;
    png_image_free(&reader);
    return {{}, error};
  }
  // Warnings (a bad CRC, for one) would also end up here.
  if (reader.warning_or_error != 0) return {{}, reader.message};
  return {std::move(image), {}};
}

TEST(PngLibpngTest, EveryPictureReadsBackExactly) {
  RgbaImage transparent = drawing_image(129, 65);
  for (size_t i = 3; i < transparent.pixels.size(); i += 8) transparent.pixels[i] = 0;
  const RgbaImage images[] = {
      flat_image(1, 1, 0x80FF0040),
      noise_image(1, 9, 11),
      noise_image(3, 3, 12),
      noise_image(17, 5, 13),
      drawing_image(301, 31),
      drawing_image(300, 7),
      flat_image(1500, 1100, 0xF4F1EAFF),
      noise_image(400, 300, 14),
      transparent,
      flat_image(64, 64, 0x00000000),
  };
  for (const RgbaImage& image : images) {
    SCOPED_TRACE(image_name(image));
    const LibpngResult read = read_with_libpng(png::encode(image));
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.image.width, image.width);
    ASSERT_EQ(read.image.height, image.height);
    EXPECT_TRUE(read.image.pixels == image.pixels);
  }
}

Bytes inflate_with_zlib(const Bytes& stream, size_t expected_size) {
  Bytes out(expected_size + 1);
  uLongf size = uLongf(out.size());
  const int status = uncompress(out.data(), &size, stream.data(), uLong(stream.size()));
  EXPECT_EQ(status, Z_OK);
  out.resize(status == Z_OK ? size : 0);
  return out;
}

// The inputs that take the compressor's different paths: nothing, too short to match, long
// runs, distances at the window's edge, data that only stored blocks hold well, and enough of
// everything to span many blocks.
TEST(DeflateZlibTest, ZlibInflatesEveryStreamToItsInput) {
  const RgbaImage noise = noise_image(300, 300, 21);
  const Bytes random(noise.pixels.begin(), noise.pixels.end());
  auto period = [&](size_t length, size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = random[i % length];
    return bytes;
  };
  Bytes mixed;
  for (int part = 0; part < 40; ++part) {
    const Bytes run(size_t(part) * 997 % 5000, uint8_t(part));
    mixed.insert(mixed.end(), run.begin(), run.end());
    mixed.insert(mixed.end(), random.begin() + part * 1000, random.begin() + part * 1000 + 777);
  }
  const struct {
    const char* name;
    Bytes input;
  } cases[] = {
      {"empty", {}},
      {"one byte", {42}},
      {"three bytes", {1, 1, 1}},
      {"zeros", Bytes(1'000'000, 0)},
      {"random", random},
      {"period 32767", period(32767, 200'000)},
      {"period 32768", period(32768, 200'000)},
      {"period 40000", period(40000, 200'000)},
      {"period 5", period(5, 100'000)},
      {"mixed", mixed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes stream;
    deflate::zlib_compress(c.input, stream);
    EXPECT_EQ(inflate_with_zlib(stream, c.input.size()), c.input);
  }
}

TEST(DeflateZlibTest, IncompressibleDataCostsLittleMoreThanItsSize) {
  const RgbaImage noise = noise_image(512, 512, 22);
  Bytes stream;
  deflate::zlib_compress(noise.pixels, stream);
  // Stored blocks: a few header bytes a block, where literal codes would add an eighth or more.
  EXPECT_LE(stream.size(), noise.pixels.size() + noise.pixels.size() / 1000 + 16);
}

TEST(DeflateZlibTest, RepetitiveDataShrinks) {
  const Bytes zeros(1'000'000, 0);
  Bytes stream;
  deflate::zlib_compress(zeros, stream);
  EXPECT_LT(stream.size(), 2000u);
}

}  // namespace
}  // namespace scrivel
