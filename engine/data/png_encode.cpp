/*
 * Turns an RGBA image into PNG bytes in two passes. First it filters each row with the predictor
 * that choose_filter picks, into one buffer where each row is led by its filter byte. Then it
 * compresses that buffer as a single zlib stream and wraps it in the signature and the IHDR, IDAT
 * and IEND chunks. Each chunk is opened by begin_chunk with a zero length, filled by the caller,
 * and closed by finish_chunk, which patches the length and appends the CRC. One chunk must be
 * closed before the next opens.
 */
#include "data/png_encode.h"

#include <array>
#include <cstring>

#include "data/deflate.h"

namespace scrivel::png {
namespace {

// Four bytes per pixel. This is also how far back the filters look for the left neighbour `a` of
// the same channel.
constexpr uint32_t kBytesPerPixel = 4;
// PNG lengths are 31-bit numbers.
constexpr uint32_t kMaxDimension = 0x7FFFFFFF;
constexpr size_t kMaxChunkData = 0x7FFFFFFF;

// Builds the table for the reflected CRC-32 polynomial at compile time: entry n is n put through
// eight shift-and-xor steps.
constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = make_crc_table();

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Predicts p = a + b - c and returns the neighbour nearest to p, with ties going to a, then b.
// Example: a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so it returns c.
uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = int(a) + int(b) - int(c);
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// A filtered byte's distance from zero, read as a signed byte.
uint32_t magnitude(uint8_t value) {
  // For example, 255 (that is, -1) gives 1, and 128 gives 128.
  return value < 128 ? value : 256u - value;
}

// The filter with the smallest sum of magnitudes over the row: the usual predictor of the one
// that deflate compresses best.
Filter choose_filter(const uint8_t* row, const uint8_t* prior, size_t size) {
  uint32_t none = 0, sub = 0, up = 0, average = 0, paeth_sum = 0;
  for (size_t i = 0; i < size; ++i) {
    // Bytes left of the first pixel count as 0, and for the first image row `prior` is the zero
    // row, so every neighbour is defined.
    const uint8_t a = i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0;
    const uint8_t c = i >= kBytesPerPixel ? prior[i - kBytesPerPixel] : 0;
    const uint8_t x = row[i], b = prior[i];
    none += magnitude(x);
    sub += magnitude(uint8_t(x - a));
    up += magnitude(uint8_t(x - b));
    average += magnitude(uint8_t(x - ((a + b) >> 1)));
    paeth_sum += magnitude(uint8_t(x - paeth(a, b, c)));
  }
  // Only a strictly smaller sum replaces the best, so ties keep the earlier filter in the order
  // None, Sub, Up, Average, Paeth.
  Filter best = kNone;
  uint32_t best_sum = none;
  const std::pair<Filter, uint32_t> others[] = {
      {kSub, sub}, {kUp, up}, {kAverage, average}, {kPaeth, paeth_sum}};
  for (const auto& [filter, sum] : others) {
    if (sum < best_sum) {
      best = filter;
      best_sum = sum;
    }
  }
  return best;
}

// Applies the same predictors that choose_filter scored. The subtraction wraps modulo 256, which a
// decoder undoes by adding the prediction back.
void filter_row(Filter filter, const uint8_t* row, const uint8_t* prior, size_t size,
                uint8_t* out) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t a = i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0;
    const uint8_t c = i >= kBytesPerPixel ? prior[i - kBytesPerPixel] : 0;
    const uint8_t b = prior[i];
    uint8_t predicted = 0;
    switch (filter) {
      case kNone:
        break;
      case kSub:
        predicted = a;
        break;
      case kUp:
        predicted = b;
        break;
      case kAverage:
        // a + b is added as int, so the sum (up to 510) is halved before it is narrowed.
        predicted = uint8_t((a + b) >> 1);
        break;
      case kPaeth:
        predicted = paeth(a, b, c);
        break;
    }
    out[i] = uint8_t(row[i] - predicted);
  }
}

// Big-endian, as PNG stores all its integers.
void put_u32(std::vector<uint8_t>& out, uint32_t value) {
  const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                            uint8_t(value)};
  out.insert(out.end(), bytes, bytes + 4);
}

// Closes the chunk whose length field starts at `start`: its length and CRC.
void finish_chunk(std::vector<uint8_t>& out, size_t start) {
  // `start` points at the 4-byte length, followed by the 4-byte type, so the data is everything
  // after those 8 bytes. The CRC covers the type and the data, which is data_size + 4 bytes from
  // start + 4.
  const size_t data_size = out.size() - start - 8;
  const uint32_t length = uint32_t(data_size);
  const uint8_t length_bytes[4] = {uint8_t(length >> 24), uint8_t(length >> 16),
                                   uint8_t(length >> 8), uint8_t(length)};
  std::memcpy(out.data() + start, length_bytes, 4);
  put_u32(out, crc32(std::span<const uint8_t>(out.data() + start + 4, data_size + 4)));
}

// Copies only the four type letters, not the literal's terminator, and returns the offset that
// finish_chunk needs.
size_t begin_chunk(std::vector<uint8_t>& out, const char (&type)[5]) {
  const size_t start = out.size();
  put_u32(out, 0);
  out.insert(out.end(), type, type + 4);
  return start;
}

}  // namespace

// Inverting on the way in and out lets a result be passed back as `crc`: crc32(b, crc32(a)) equals
// the CRC of a followed by b.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  crc = ~crc;
  for (const uint8_t byte : bytes) crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::vector<uint8_t> encode(const RgbaImage& image) {
  if (!has_valid_pixels(image) || image.width > kMaxDimension || image.height > kMaxDimension)
    return {};
  const size_t row_size = size_t(image.width) * kBytesPerPixel;
  // Each row takes one filter byte plus row_size bytes. For example, width 3 gives 13 bytes per
  // row.
  std::vector<uint8_t> filtered(image.height * (row_size + 1));
  const std::vector<uint8_t> zero_row(row_size, 0);
  for (size_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.pixels.data() + y * row_size;
    const uint8_t* prior = y > 0 ? row - row_size : zero_row.data();
    uint8_t* out = filtered.data() + y * (row_size + 1);
    const Filter filter = choose_filter(row, prior, row_size);
    out[0] = filter;
    filter_row(filter, row, prior, row_size, out + 1);
  }

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Only a capacity guess for the compressed output plus the chunk overhead.
  out.reserve(filtered.size() / 8 + 1024);
  const size_t header = begin_chunk(out, "IHDR");
  put_u32(out, image.width);
  put_u32(out, image.height);
  // 8 bits per channel, RGBA, deflate, adaptive filtering, no interlacing.
  const uint8_t format[5] = {8, 6, 0, 0, 0};
  out.insert(out.end(), format, format + 5);
  finish_chunk(out, header);

  const size_t data = begin_chunk(out, "IDAT");
  deflate::zlib_compress(filtered, out);
  // The length counts only the bytes after this IDAT's length and type fields.
  if (out.size() - data - 8 <= kMaxChunkData) {
    finish_chunk(out, data);
  } else {
    // Too long for one chunk: the stream continues over several.
    const std::vector<uint8_t> stream(out.begin() + std::ptrdiff_t(data + 8), out.end());
    // Drops the IDAT header begun above together with the stream, which was copied out first. The
    // stream is then re-emitted in pieces of at most kMaxChunkData bytes, each with its own header
    // and CRC.
    out.resize(data);
    for (size_t offset = 0; offset < stream.size(); offset += kMaxChunkData) {
      const size_t chunk = begin_chunk(out, "IDAT");
      const size_t size = std::min(kMaxChunkData, stream.size() - offset);
      out.insert(out.end(), stream.begin() + std::ptrdiff_t(offset),
                 stream.begin() + std::ptrdiff_t(offset + size));
      finish_chunk(out, chunk);
    }
  }
  // An empty chunk: its length is 0 and its CRC covers only the type.
  finish_chunk(out, begin_chunk(out, "IEND"));
  return out;
}

}  // namespace scrivel::png
