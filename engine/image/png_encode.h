// PNG writing: 8-bit RGBA (colour type 6), each row with the filter that suits it best, image
// data compressed by our own deflate. The bytes are the same on every platform.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image/image.h"

namespace scrivel::png {

// PNG bytes of the image; empty when the size is 0 or does not match the pixels.
std::vector<uint8_t> encode(const RgbaImage& image);

// CRC-32 (as PNG chunks and zip use it) of the bytes continued from `crc` (0 for a fresh one).
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// Building blocks of PNG files, shared with the animated PNG writer.

// The image's rows, each led by the filter type that suits it best and filtered with it: image
// data before compression (height·(4·width + 1) bytes). The image must have valid pixels.
struct FilteredRows {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  std::span<const uint8_t> view() const { return {bytes.get(), size}; }
};
FilteredRows filter_rows(const RgbaImage& image);

// Appends the number as PNG stores numbers: 4 bytes, most significant first.
void put_u32(std::vector<uint8_t>& out, uint32_t value);
// Appends a chunk's length field (filled in by finish_chunk) and type; returns where it starts.
size_t begin_chunk(std::vector<uint8_t>& out, const char (&type)[5]);
// Closes the chunk started at `start`: its length (of everything appended since) and CRC.
void finish_chunk(std::vector<uint8_t>& out, size_t start);

}  // namespace scrivel::png
