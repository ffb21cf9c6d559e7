// PNG and JPEG writing, checksums, the triangle resize, the watermark and thumbnail PNGs. Runs
// natively and in the WebAssembly suite; the checks against the system's libpng and zlib are in
// native/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "codec_fixture.h"
#include "data/base64.h"
#include "data/deflate.h"
#include "data/image_decode.h"
#include "data/image_ops.h"
#include "data/jpeg_encode.h"
#include "data/png_encode.h"
#include "data/siphash.h"

namespace scrivel {
namespace {

using testing_support::checker_image;
using testing_support::drawing_image;
using testing_support::flat_image;
using testing_support::image_name;
using testing_support::noise_image;

using Bytes = std::vector<uint8_t>;

// Copies the characters as raw bytes with no terminating zero, so the empty string gives an empty
// buffer.
Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// On an error string it records a non-fatal failure and returns a default image, so the caller's
// next size assertion stops the test before any pixels are read.
DecodedImage decode_or_fail(const Bytes& bytes) {
  auto decoded = decode_image(bytes);
  if (auto* error = std::get_if<std::string>(&decoded)) {
    ADD_FAILURE() << *error;
    return {};
  }
  return std::get<DecodedImage>(std::move(decoded));
}

// Returns the four RGBA bytes of pixel (x, y) in row-major order. The index is widened to size_t
// before multiplying so large images do not wrap in 32 bits.
const uint8_t* pixel_at(const RgbaImage& image, uint32_t x, uint32_t y) {
  return &image.pixels[(size_t(y) * image.width + x) * 4];
}

TEST(ChecksumTest, KnownValues) {
  EXPECT_EQ(png::crc32(bytes_of("123456789")), 0xCBF43926u);
  // An empty input leaves the CRC at zero.
  EXPECT_EQ(png::crc32(bytes_of("")), 0u);
  EXPECT_EQ(deflate::adler32(bytes_of("Wikipedia")), 0x11E60398u);
  // Adler-32 starts its low sum at 1, so an empty input gives 1, not 0.
  EXPECT_EQ(deflate::adler32(bytes_of("")), 1u);
  // Continuing a sum over a second part gives the sum of the whole.
  EXPECT_EQ(png::crc32(bytes_of("6789"), png::crc32(bytes_of("12345"))), 0xCBF43926u);
  EXPECT_EQ(deflate::adler32(bytes_of("pedia"), deflate::adler32(bytes_of("Wiki"))), 0x11E60398u);
  // Long enough that the Adler sums must be reduced along the way.
  const Bytes ones(100'000, 0xFF);
  // A reference Adler-32, reduced modulo 65521 after every byte. Each 0xFF adds 255 to a, so after
  // 257 bytes a reaches 1 + 257 × 255 = 65536 and drops to 15. b, the running total of a, passes
  // the modulus after about two dozen bytes.
  uint32_t a = 1, b = 0;
  for (const uint8_t byte : ones) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  // b sits in the high 16 bits and a in the low 16 bits.
  EXPECT_EQ(deflate::adler32(ones), b << 16 | a);
}

TEST(Base64EncodeTest, PadsAndDecodesBack) {
  // Lengths zero to six cover each padding case: one leftover byte gives two '=' signs, two
  // leftover bytes give one, and a multiple of three gives none.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(base64::encode(bytes_of(plain)), encoded);
  // Every byte value appears once. Since 256 = 85 × 3 + 1, the round trip also ends on a padded
  // group.
  Bytes all(256);
  for (size_t i = 0; i < all.size(); ++i) all[i] = uint8_t(i);
  EXPECT_EQ(base64::decode(base64::encode(all)), all);
}

// The engine's own decoder reads every PNG we write back to the pixels (premultiplied, as it
// hands them to the renderer). The native suite checks straight pixels with libpng as well.
TEST(PngEncodeTest, DecodesToTheSamePixels) {
  // Sizes include a single pixel, rows wider than tall and the reverse, a row width of 257 and a
  // large flat picture. Random noise gives the row filters little to predict, and fully
  // transparent black exercises zero alpha.
  const RgbaImage images[] = {
      flat_image(1, 1, 0x11223344),  noise_image(3, 5, 1),     noise_image(17, 3, 2),
      drawing_image(300, 7),         noise_image(257, 130, 3), flat_image(640, 480, 0xFFFFFFFF),
      flat_image(33, 9, 0x00000000), drawing_image(181, 97),
  };
  for (const RgbaImage& image : images) {
    SCOPED_TRACE(image_name(image));
    const DecodedImage decoded = decode_or_fail(png::encode(image));
    ASSERT_EQ(decoded.width, image.width);
    ASSERT_EQ(decoded.height, image.height);
    // Builds the expected decoder output by premultiplying each colour by alpha, rounding to
    // nearest. For 0x11223344, red 17 × alpha 68 = 1156; adding 127 gives 1283, and dividing by
    // 255 gives 5.
    Bytes premultiplied = image.pixels;
    for (size_t i = 0; i < premultiplied.size(); i += 4)
      for (int c = 0; c < 3; ++c)
        premultiplied[i + c] = uint8_t((premultiplied[i + c] * premultiplied[i + 3] + 127) / 255);
    // EXPECT_TRUE reports only pass or fail, not the two large buffers.
    EXPECT_TRUE(decoded.rgba == premultiplied);
  }
}

TEST(PngEncodeTest, RefusesEmptyAndMismatchedImages) {
  EXPECT_TRUE(png::encode(RgbaImage{}).empty());
  EXPECT_TRUE(png::encode(RgbaImage{0, 4, {}}).empty());
  // A 2×2 image needs exactly 16 bytes, so one byte too few or one too many must both give an
  // empty result.
  EXPECT_TRUE(png::encode(RgbaImage{2, 2, Bytes(15)}).empty());
  EXPECT_TRUE(png::encode(RgbaImage{2, 2, Bytes(17)}).empty());
  // Sizes whose product wraps around in 32 bits.
  EXPECT_TRUE(png::encode(RgbaImage{65536, 65536, Bytes(4)}).empty());
}

// The encoder has no platform-dependent paths: this constant is the same in the native and the
// WebAssembly suites. A deliberate change to the encoder updates it.
TEST(PngEncodeTest, SameBytesOnEveryPlatform) {
  // A 64×40 block of noise is pasted at column 200, row 100 of the 320×200 drawing. It lies wholly
  // inside, in columns 200 to 263 and rows 100 to 139, so the hashed output covers both smooth and
  // noisy rows.
  RgbaImage image = drawing_image(320, 200);
  const RgbaImage noise = noise_image(64, 40, 7);
  for (uint32_t y = 0; y < noise.height; ++y)
    std::memcpy(&image.pixels[(size_t(y + 100) * image.width + 200) * 4],
                &noise.pixels[size_t(y) * noise.width * 4], noise.width * 4);
  const Bytes png = png::encode(image);
  SipHasher13 hasher;
  hasher.write(png.data(), png.size());
  // The byte count is checked apart from the hash, so a size change shows directly in the failure
  // message.
  EXPECT_EQ(png.size(), 15586u);
  EXPECT_EQ(hasher.finish(), 10022143188605265007ull);
}

TEST(JpegEncodeTest, DecodesAtTheImageSizeWithTheColoursAndNoAlpha) {
  // A translucent colour: JPEG keeps the straight colour, opaque.
  const RgbaImage image = flat_image(37, 21, 0x3080C040);
  // Quality 90, with a tolerance of 3 per channel for lossy rounding on a flat block.
  const DecodedImage decoded = decode_or_fail(jpeg::encode(image, 90));
  ASSERT_EQ(decoded.width, 37u);
  ASSERT_EQ(decoded.height, 21u);
  for (size_t i = 0; i < decoded.rgba.size(); i += 4) {
    EXPECT_NEAR(decoded.rgba[i], 0x30, 3);
    EXPECT_NEAR(decoded.rgba[i + 1], 0x80, 3);
    EXPECT_NEAR(decoded.rgba[i + 2], 0xC0, 3);
    // Alpha comes out 255 although the source alpha is 0x40. The colours match the straight values
    // rather than premultiplied ones, which would be about a quarter as large.
    ASSERT_EQ(decoded.rgba[i + 3], 255);
  }
}

TEST(JpegEncodeTest, QualityIsClampedAndZeroCountsAsOne) {
  const RgbaImage image = drawing_image(64, 48);
  // Quality 1 is the lowest reference. 0 and negative values must give identical bytes, and
  // anything above 100 must match 100.
  const Bytes lowest = jpeg::encode(image, 1);
  ASSERT_FALSE(lowest.empty());
  EXPECT_EQ(jpeg::encode(image, 0), lowest);
  EXPECT_EQ(jpeg::encode(image, -40), lowest);
  EXPECT_NE(jpeg::encode(image, 90), lowest);
  EXPECT_EQ(jpeg::encode(image, 1000), jpeg::encode(image, 100));
  // For this drawing, a lower quality must also give a smaller file.
  EXPECT_LT(lowest.size(), jpeg::encode(image, 90).size());
}

TEST(JpegEncodeTest, RefusesEmptyMismatchedAndOversizedImages) {
  EXPECT_TRUE(jpeg::encode(RgbaImage{}, 90).empty());
  // 3×3 needs 36 bytes, so 35 is a mismatch.
  EXPECT_TRUE(jpeg::encode(RgbaImage{3, 3, Bytes(35)}, 90).empty());
  // A width of 65536 is refused even though the buffer matches its 65536 × 4 bytes exactly.
  EXPECT_TRUE(jpeg::encode(RgbaImage{65536, 1, Bytes(65536 * 4)}, 90).empty());
}

TEST(ResizeTriangleTest, FlatStaysFlat) {
  const struct {
    uint32_t from_w, from_h, to_w, to_h;
  } cases[] = {{100, 60, 37, 11}, {1000, 10, 512, 5}, {3, 3, 7, 5}, {5, 1, 1, 1}, {9, 9, 9, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from_w) + "x" + std::to_string(c.from_h) + " to " +
                 std::to_string(c.to_w) + "x" + std::to_string(c.to_h));
    const RgbaImage resized =
        image_ops::resize_triangle(flat_image(c.from_w, c.from_h, 0xC86432B4), c.to_w, c.to_h);
    ASSERT_EQ(resized.width, c.to_w);
    ASSERT_EQ(resized.height, c.to_h);
    EXPECT_TRUE(resized.pixels == flat_image(c.to_w, c.to_h, 0xC86432B4).pixels);
  }
}

TEST(ResizeTriangleTest, HalvingACheckerGivesGreyToTheEdges) {
  // Each 2×2 block of the one-pixel checker holds two white and two black pixels, for a mean of
  // 127.5. The tolerance of 1 accepts either 127 or 128, and the loops include the border rows and
  // columns.
  const RgbaImage resized = image_ops::resize_triangle(checker_image(40, 30), 20, 15);
  for (uint32_t y = 0; y < 15; ++y) {
    for (uint32_t x = 0; x < 20; ++x) {
      const uint8_t* p = pixel_at(resized, x, y);
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(p[c], 127.5, 1) << x << "," << y;
      ASSERT_EQ(p[3], 255);
    }
  }
}

TEST(ResizeTriangleTest, SameSizeKeepsEveryPixel) {
  const RgbaImage noise = noise_image(23, 17, 5);
  RgbaImage opaque = noise;
  // Alpha is forced to 255 so alpha weighting cannot alter the colours, and a same-size resize
  // must return the exact bytes.
  for (size_t i = 3; i < opaque.pixels.size(); i += 4) opaque.pixels[i] = 255;
  EXPECT_TRUE(image_ops::resize_triangle(opaque, 23, 17).pixels == opaque.pixels);
}

TEST(ResizeTriangleTest, TransparentPixelsDoNotDarkenTheirNeighbours) {
  // White opaque columns beside transparent black ones: halving keeps the colour white and
  // averages the coverage.
  RgbaImage image = flat_image(8, 4, 0x00000000);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; x += 2) std::memset(&image.pixels[(y * 8 + x) * 4], 255, 4);
  const RgbaImage resized = image_ops::resize_triangle(image, 4, 2);
  for (size_t i = 0; i < resized.pixels.size(); i += 4) {
    // Red stays 255 because the transparent neighbours carry no colour weight; a plain average
    // would give about 127. Alpha is averaged, so it comes out near half.
    EXPECT_EQ(resized.pixels[i], 255);
    EXPECT_NEAR(resized.pixels[i + 3], 127.5, 1);
  }
}

TEST(ResizeTriangleTest, EmptyInputsGiveAnEmptyImage) {
  // Each degenerate input gives width 0: no pixels, a zero target width, or a 4×4 image holding
  // only 3 bytes.
  EXPECT_EQ(image_ops::resize_triangle(RgbaImage{}, 4, 4).width, 0u);
  EXPECT_EQ(image_ops::resize_triangle(flat_image(4, 4, 0xFFFFFFFF), 0, 4).width, 0u);
  EXPECT_EQ(image_ops::resize_triangle(RgbaImage{4, 4, Bytes(3)}, 2, 2).width, 0u);
}

TEST(WatermarkTest, EmbeddedPictureDecodes) {
  const RgbaImage& picture = image_ops::watermark_picture();
  ASSERT_EQ(picture.width, 1622u);
  ASSERT_EQ(picture.height, 244u);
  size_t covered = 0, clear = 0;
  for (size_t i = 3; i < picture.pixels.size(); i += 4) {
    covered += picture.pixels[i] == 255;
    clear += picture.pixels[i] == 0;
  }
  // pixels.size() / 4 is the pixel count. More than 1 in 50 pixels must be fully opaque and more
  // than half fully transparent.
  EXPECT_GT(covered, picture.pixels.size() / 4 / 50);
  EXPECT_GT(clear, picture.pixels.size() / 4 / 2);
}

TEST(WatermarkTest, OverlayForAThousandByEightHundredImage) {
  const image_ops::Overlay overlay = image_ops::make_watermark_overlay(1000, 800);
  EXPECT_EQ(overlay.image.width, 260u);
  EXPECT_EQ(overlay.image.height, 39u);  // round(260 / 1622 * 244)
  EXPECT_EQ(overlay.x, 24);
  EXPECT_EQ(overlay.y, 24);
  uint8_t strongest = 0;
  for (size_t i = 0; i < overlay.image.pixels.size(); i += 4) {
    // Every overlay pixel carries the same colour 122, 125, 130; only alpha follows the picture.
    ASSERT_EQ(overlay.image.pixels[i], 122);
    ASSERT_EQ(overlay.image.pixels[i + 1], 125);
    ASSERT_EQ(overlay.image.pixels[i + 2], 130);
    strongest = std::max(strongest, overlay.image.pixels[i + 3]);
  }
  EXPECT_EQ(strongest, 140);  // round(255 x 0.55)
}

TEST(WatermarkTest, OverlaySizeLimits) {
  const struct {
    uint32_t width, height, mark_width;
    int margin;
  } cases[] = {{100, 50, 64, 2}, {20000, 9000, 1622, 270}, {1, 1, 64, 0}};
  for (const auto& c : cases) {
    const image_ops::Overlay overlay = image_ops::make_watermark_overlay(c.width, c.height);
    EXPECT_EQ(overlay.image.width, c.mark_width) << c.width;
    EXPECT_EQ(overlay.x, c.margin) << c.width;
  }
}

TEST(WatermarkTest, BlendFollowsTheOverFormulaAndLeavesTheRestAlone) {
  RgbaImage image = drawing_image(1000, 800);
  const RgbaImage original = image;
  const image_ops::Overlay overlay = image_ops::make_watermark_overlay(1000, 800);
  image_ops::blend_overlay(image, overlay);
  size_t changed = 0;
  for (uint32_t y = 0; y < 800; ++y) {
    for (uint32_t x = 0; x < 1000; ++x) {
      const uint8_t* before = pixel_at(original, x, y);
      const uint8_t* after = pixel_at(image, x, y);
      // For 1000×800 the overlay sits at (24, 24) and is 260×39, as the test above checks.
      const bool inside = x >= 24 && x < 24 + 260 && y >= 24 && y < 24 + 39;
      const double a = inside ? pixel_at(overlay.image, x - 24, y - 24)[3] / 255.0 : 0;
      // Overlay alpha 0 or 1 gives a ≤ 0.004, since 1/255 ≈ 0.0039. Such pixels, like all pixels
      // outside the overlay, must be unchanged byte for byte.
      if (a <= 0.004) {
        ASSERT_EQ(std::memcmp(before, after, 4), 0) << x << "," << y;
        continue;
      }
      ++changed;
      // Only reached inside the overlay, where a is non-zero, so x − 24 and y − 24 do not wrap.
      const uint8_t* over = pixel_at(overlay.image, x - 24, y - 24);
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(after[c], a * over[c] + (1 - a) * before[c], 0.5) << x << "," << y;
      // The resulting alpha is a + (1 − a) × destination alpha, capped at 255.
      ASSERT_NEAR(after[3], std::min((a + (1 - a) * before[3] / 255.0) * 255, 255.0), 0.5);
    }
  }
  // At least 500 pixels must actually have blended, so the checks above are not all skipped.
  EXPECT_GT(changed, 500u);
}

TEST(WatermarkTest, OverlayIsClippedToTheImage) {
  RgbaImage image = flat_image(30, 12, 0xFFFFFFFF);
  // A 10×10 black square at (−5, 7) overlaps only columns 0 to 4 and rows 7 to 11 of the 30×12
  // white image; the rest falls off the left and bottom edges.
  image_ops::Overlay overlay{flat_image(10, 10, 0x000000FF), -5, 7};
  image_ops::blend_overlay(image, overlay);
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 30; ++x)
      EXPECT_EQ(pixel_at(image, x, y)[0], x < 5 && y >= 7 ? 0 : 255) << x << "," << y;
  // The square now starts at column 40, past the image's last column, 29.
  overlay.x = 40;
  image_ops::blend_overlay(image, overlay);  // wholly outside: nothing happens
}

TEST(DownscalePngTest, SizesAfterClampingTheLimit) {
  const struct {
    uint32_t width, height, max_size, out_width, out_height;
  } cases[] = {
      {1000, 10, 512, 512, 5},   {1000, 10, 100000, 512, 5}, {1000, 10, 0, 16, 1},
      {10, 1000, 100, 1, 100},   {200, 100, 16, 16, 8},      {300, 200, 512, 300, 200},
      {512, 512, 512, 512, 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                 std::to_string(c.max_size));
    const std::string text =
        image_ops::downscale_png_b64(flat_image(c.width, c.height, 0x336699FF), c.max_size);
    // The result is base64 text of a PNG, so it is decoded twice: from text to bytes, then to
    // pixels.
    const auto bytes = base64::decode(text);
    ASSERT_TRUE(bytes.has_value());
    const DecodedImage decoded = decode_or_fail(*bytes);
    EXPECT_EQ(decoded.width, c.out_width);
    EXPECT_EQ(decoded.height, c.out_height);
    EXPECT_TRUE(decoded.rgba == flat_image(c.out_width, c.out_height, 0x336699FF).pixels);
  }
  // An empty image yields an empty string.
  EXPECT_EQ(image_ops::downscale_png_b64(RgbaImage{}, 256), "");
}

}  // namespace
}  // namespace scrivel
