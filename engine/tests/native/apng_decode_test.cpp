// The animated PNG writer's output read back: the chunk sequence walked here, every frame's image
// data decoded by libpng (the default image as it is; later frames rebuilt as still PNGs) and
// every CRC checked with zlib.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "../export_fixture.h"
#include "image/apng_encode.h"
#include "image/sticker_fit.h"

namespace scrivel::apng {
namespace {

using testing_support::image_of;

// One chunk as walk_chunks cuts it: the four-character type and the data alone, with the length
// and CRC fields already used and dropped.
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// Big-endian read of four bytes, the byte order of every PNG length, CRC and acTL or fcTL field:
// bytes 00 00 01 0C give 268.
uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Cuts the file after its eight-byte signature into chunks, each a 4-byte length, a 4-byte type,
// the data and a 4-byte CRC, so a chunk takes 12 bytes plus its data; each CRC is compared with
// zlib's and a mismatch names the chunk's offset.
std::vector<Chunk> walk_chunks(const std::vector<uint8_t>& bytes) {
  std::vector<Chunk> chunks;
  EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1A\n", 8), 0);
  // Stops once fewer than 12 bytes remain, the size of a chunk with no data such as IEND.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = be32(&bytes[at]);
    EXPECT_LE(at + 12 + length, bytes.size());
    // The CRC covers the type and the data but not the length field, hence the start at at + 4 and
    // the length + 4 bytes.
    const uint32_t crc = uint32_t(::crc32(0, &bytes[at + 4], length + 4));
    EXPECT_EQ(be32(&bytes[at + 8 + length]), crc) << "chunk at " << at;
    chunks.push_back({std::string(reinterpret_cast<const char*>(&bytes[at + 4]), 4),
                      std::vector<uint8_t>(&bytes[at + 8], &bytes[at + 8 + length])});
    at += 12 + length;
  }
  return chunks;
}

// Writes one chunk in the layout walk_chunks reads; every caller passes a four-character type.
void append_chunk(std::vector<uint8_t>& out, const std::string& type,
                  const std::vector<uint8_t>& data) {
  const uint32_t length = uint32_t(data.size());
  out.insert(out.end(),
             {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
  // start marks the type's first byte, so the CRC below covers the type and data only, as
  // walk_chunks checks it.
  const size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uint32_t crc = uint32_t(::crc32(0, &out[start], uInt(out.size() - start)));
  out.insert(out.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
}

// libpng's RGBA reading of a still PNG.
RgbaImage read_png(const std::vector<uint8_t>& bytes) {
  // libpng's simplified API needs the struct zeroed and its version set before reading.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    ADD_FAILURE() << image.message;
    return {};
  }
  // The format is set after the header is read, so libpng converts whatever colour type the file
  // holds, palette with tRNS included, to 8-bit RGBA; PNG_IMAGE_SIZE depends on the format and so
  // comes after.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  // A stride of 0 asks for tightly packed rows, which is the layout the buffer was sized for.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    ADD_FAILURE() << image.message;
    return {};
  }
  return out;
}

// plays starts at 99, not 0, so a file without acTL cannot pass a check for 0 plays, which means
// loop forever.
struct Animation {
  uint32_t frames = 0, plays = 99;
  std::vector<uint32_t> sequence;  // fcTL and fdAT sequence numbers in file order
  // Each fcTL's delay as numerator and denominator.
  std::vector<std::pair<uint16_t, uint16_t>> delays;
  std::vector<RgbaImage> images;  // every frame, decoded by libpng
  // Every chunk type in file order, so a test can check the whole sequence at once.
  std::vector<std::string> order;
};

// The default image is read from the file as it is, which a plain PNG decoder can do because the
// animation chunks are ancillary; each later frame is rebuilt as a still PNG from the shared
// header chunks and that frame's data. The still keeps IHDR's size, which is why every fcTL must
// have offsets 0.
Animation read_animation(const std::vector<uint8_t>& bytes) {
  Animation out;
  const auto chunks = walk_chunks(bytes);
  std::vector<Chunk> head;  // IHDR, PLTE, tRNS: shared by every frame's still PNG
  std::vector<std::vector<uint8_t>> frame_data;
  for (const Chunk& chunk : chunks) {
    out.order.push_back(chunk.type);
    if (chunk.type == "IHDR" || chunk.type == "PLTE" || chunk.type == "tRNS") head.push_back(chunk);
    if (chunk.type == "acTL") {
      out.frames = be32(&chunk.data[0]);
      out.plays = be32(&chunk.data[4]);
    }
    if (chunk.type == "fcTL") {
      out.sequence.push_back(be32(&chunk.data[0]));
      // fcTL layout: sequence number at byte 0, width 4, height 8, x 12, y 16, then the 16-bit
      // delay numerator at 20 and denominator at 22.
      out.delays.push_back({uint16_t(chunk.data[20] << 8 | chunk.data[21]),
                            uint16_t(chunk.data[22] << 8 | chunk.data[23])});
      EXPECT_EQ(be32(&chunk.data[12]), 0u);  // x offset
      EXPECT_EQ(be32(&chunk.data[16]), 0u);  // y offset
    }
    // IDAT data belongs to the default image; fdAT data holds a 4-byte sequence number before the
    // same kind of compressed data, so those four bytes are dropped.
    if (chunk.type == "IDAT") frame_data.push_back(chunk.data);
    if (chunk.type == "fdAT") {
      out.sequence.push_back(be32(&chunk.data[0]));
      frame_data.emplace_back(chunk.data.begin() + 4, chunk.data.end());
    }
  }
  // The default image straight from the file; every frame as a still PNG of its data.
  out.images.push_back(read_png(bytes));
  // Starts at 1: frame_data[0] is the default image, already decoded from the file itself.
  for (size_t f = 1; f < frame_data.size(); ++f) {
    std::vector<uint8_t> still = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& chunk : head) append_chunk(still, chunk.type, chunk.data);
    append_chunk(still, "IDAT", frame_data[f]);
    append_chunk(still, "IEND", {});
    out.images.push_back(read_png(still));
  }
  return out;
}

// count frames of 13×7 whose colours change with f; column x == f is fully transparent and other
// alpha falls with y, from 255 to 135 at y = 6. The red channel wraps: x = 12, f = 2 gives 328,
// stored as 72.
std::vector<RgbaImage> moving_frames(uint32_t count) {
  std::vector<RgbaImage> frames;
  for (uint32_t f = 0; f < count; ++f)
    frames.push_back(image_of(13, 7, [f](uint32_t x, uint32_t y) {
      return std::array<uint8_t, 4>{uint8_t(x * 19 + f * 50), uint8_t(y * 30), uint8_t(f * 70),
                                    uint8_t(x == f ? 0 : 255 - y * 20)};
    }));
  return frames;
}

TEST(ApngWriter, RgbaAnimationReadsBack) {
  const auto frames = moving_frames(3);
  MemorySink sink;
  // Read back below as a 13×7 canvas, three frames and delays of 1/12; the empty palette leaves
  // out PLTE.
  auto writer = std::get<Writer>(Writer::open(sink, {13, 7, 3, 1, 12, {}}));
  for (const auto& frame : frames) ASSERT_EQ(writer.write_frame(frame), std::nullopt);
  ASSERT_EQ(writer.finish(), std::nullopt);

  const Animation animation = read_animation(sink.bytes());
  EXPECT_EQ(animation.order, (std::vector<std::string>{"IHDR", "acTL", "fcTL", "IDAT", "fcTL",
                                                       "fdAT", "fcTL", "fdAT", "IEND"}));
  EXPECT_EQ(animation.frames, 3u);
  EXPECT_EQ(animation.plays, 0u);
  // fcTL and fdAT share one counter and IDAT has none: fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT
  // 4.
  EXPECT_EQ(animation.sequence, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(animation.delays, (std::vector<std::pair<uint16_t, uint16_t>>(3, {1, 12})));
  ASSERT_EQ(animation.images.size(), 3u);
  // RGBA frames must come back byte for byte, including the colour of transparent pixels.
  for (size_t f = 0; f < 3; ++f) EXPECT_EQ(animation.images[f].pixels, frames[f].pixels) << f;
}

TEST(ApngWriter, IndexedAnimationCarriesPaletteAlpha) {
  // Index 0 is fully transparent and index 2 half so, which only a tRNS chunk can carry.
  const std::vector<neuquant::Colour> palette = {{0, 0, 0, 0}, {255, 0, 0, 255}, {0, 0, 255, 128}};
  MemorySink sink;
  auto writer = std::get<Writer>(Writer::open(sink, {3, 2, 2, 1, 8, palette}));
  const std::vector<uint8_t> first = {0, 1, 2, 2, 1, 0}, second = {1, 1, 1, 0, 0, 2};
  ASSERT_EQ(writer.write_indexed_frame(first), std::nullopt);
  ASSERT_EQ(writer.write_indexed_frame(second), std::nullopt);
  ASSERT_EQ(writer.finish(), std::nullopt);

  const Animation animation = read_animation(sink.bytes());
  EXPECT_EQ(animation.order, (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "acTL", "fcTL",
                                                       "IDAT", "fcTL", "fdAT", "IEND"}));
  EXPECT_EQ(animation.delays, (std::vector<std::pair<uint16_t, uint16_t>>(2, {1, 8})));
  ASSERT_EQ(animation.images.size(), 2u);
  // libpng expands each index through PLTE and tRNS, so every pixel must equal its palette entry
  // with alpha; for the second frame this holds only because read_animation copied both chunks
  // into the still.
  for (const auto& [image, indices] :
       {std::pair{animation.images[0], first}, std::pair{animation.images[1], second}})
    for (size_t i = 0; i < indices.size(); ++i) {
      const auto& c = palette[indices[i]];
      EXPECT_EQ(std::vector<uint8_t>(&image.pixels[i * 4], &image.pixels[i * 4 + 4]),
                (std::vector<uint8_t>{c.r, c.g, c.b, c.a}))
          << i;
    }
}

// A palette sticker attempt: transparent pixels stay transparent, the few colours survive.
TEST(ApngWriter, PaletteStickerKeepsTransparencyAndColours) {
  // Twelve 32×32 frames: stripes three columns wide in every eight are transparent and move one
  // column per frame; the rest is one of two opaque colours, top half and bottom half.
  std::vector<RgbaImage> captured;
  for (uint32_t f = 0; f < 12; ++f)
    captured.push_back(image_of(32, 32, [f](uint32_t x, uint32_t y) {
      if ((x + f) % 8 < 3) return std::array<uint8_t, 4>{0, 0, 0, 0};
      return y < 16 ? std::array<uint8_t, 4>{230, 60, 40, 255}
                    : std::array<uint8_t, 4>{30, 90, 220, 255};
    }));
  const sticker_export::Attempt attempt{8, 1, 64};
  const auto frames = sticker_export::attempt_frames(attempt, captured);
  const auto bytes =
      std::get<std::vector<uint8_t>>(sticker_export::encode_attempt(attempt, frames, captured));
  const Animation animation = read_animation(bytes);
  // The attempt must give eight frames from the twelve captured.
  EXPECT_EQ(animation.frames, 8u);
  ASSERT_EQ(animation.images.size(), 8u);
  for (size_t f = 0; f < frames.size(); ++f)
    for (size_t i = 0; i < frames[f]->pixels.size(); i += 4) {
      const uint8_t* want = &frames[f]->pixels[i];
      const uint8_t* got = &animation.images[f].pixels[i];
      // Transparent pixels are checked for alpha only, since their colour never shows; the others
      // may differ by 12 per channel, room for the palette's choice of colours.
      if (want[3] == 0) {
        ASSERT_EQ(got[3], 0) << f << " " << i;
        continue;
      }
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(got[c], want[c], 12) << f << " " << i << " " << c;
    }
}

}  // namespace
}  // namespace scrivel::apng
