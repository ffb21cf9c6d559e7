/*
 * lzw_compress turns a frame's palette indices into variable-width LZW codes, packed least
 * significant bit first by BitWriter. GifEncoder::open writes the header, screen descriptor and
 * global palette. write_repeat_forever adds the loop extension. write_frame wraps each frame's
 * compressed bytes in a graphic control block, an image descriptor and 255-byte sub-blocks, and
 * finish writes the trailer. All output passes through write, which refuses anything after finish.
 * The LZW table and byte buffers live in the encoder so each frame reuses their storage.
 */
#include "image/gif_encode.h"

#include <algorithm>
#include <cmath>

namespace scrivel::gif_export {
namespace {

constexpr int kMinCodeSize = 8;  // 256 palette entries
constexpr uint32_t kClearCode = 1u << kMinCodeSize;
constexpr uint32_t kEndCode = kClearCode + 1;
constexpr uint32_t kFirstFreeCode = kClearCode + 2;
// Codes never grow past 12 bits, which caps the table at 4096 codes.
constexpr int kMaxCodeBits = 12;
constexpr uint32_t kCodeLimit = 1u << kMaxCodeBits;
// Open-addressed table of (prefix code, next index) → code; at most 4096 entries, so it stays
// under half full.
constexpr uint32_t kHashSize = 8192;
constexpr uint32_t kNoEntry = UINT32_MAX;

// Packs codes into bytes least significant bit first; a byte is emitted once 8 bits are pending,
// so no more than 19 bits are ever held.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void put(uint32_t code, int bits) {
    // With 0 bits pending, the 9-bit code 256 emits byte 0x00 and keeps 1 bit.
    accumulator_ |= uint64_t(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      out_.push_back(uint8_t(accumulator_));
      accumulator_ >>= 8;
      count_ -= 8;
    }
  }
  void flush() {
    // The last partial byte is padded with zero bits.
    if (count_ > 0) out_.push_back(uint8_t(accumulator_));
    accumulator_ = 0;
    count_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t accumulator_ = 0;
  int count_ = 0;
};

// Little-endian, as GIF stores its numbers.
void put_u16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

}  // namespace

uint16_t frame_delay_centiseconds(uint32_t fps) {
  if (fps == 0) return UINT16_MAX;
  // 30 fps gives 3.33, so 3; 60 fps gives 2; 100 fps gives 1, which is raised to 2.
  return uint16_t(std::max(std::lround(100.0 / double(fps)), 2L));
}

void lzw_compress(std::span<const uint8_t> indices, LzwTable& table, std::vector<uint8_t>& out) {
  out.clear();
  BitWriter bits(out);
  auto& keys = table.keys;
  auto& codes = table.codes;
  // Sizes are set on every call, but only `reset` clears the keys, so no entry from a previous
  // frame survives.
  keys.resize(kHashSize);
  codes.resize(kHashSize);
  int code_bits = kMinCodeSize + 1;
  uint32_t next_code = kFirstFreeCode;
  auto reset = [&] {
    std::fill(keys.begin(), keys.end(), kNoEntry);
    code_bits = kMinCodeSize + 1;
    next_code = kFirstFreeCode;
  };
  // A decoder counts one table entry per code it reads and widens its codes once the count
  // passes the current width's range; the encoder widens at the same moment.
  auto count_entry = [&] {
    ++next_code;
    // Entry 512 is stored while codes are 9 bits wide; the count then reaches 513 and the
    // following codes are written with 10 bits.
    if (next_code > (1u << code_bits) && code_bits < kMaxCodeBits) ++code_bits;
  };

  reset();
  bits.put(kClearCode, code_bits);
  if (!indices.empty()) {
    // The first index starts the current string; no code is written until the string cannot be
    // extended.
    uint32_t prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      const uint32_t byte = indices[i];
      // The key joins a prefix code of up to 12 bits with the next index, so each (string, index)
      // pair has its own 20-bit key.
      const uint32_t key = prefix << 8 | byte;
      // The key is hashed into 13 bits to pick one of 8192 slots, then linear probing moves on,
      // wrapping at the end, until the key or an empty slot is found.
      uint32_t slot = (key * 2654435761u) >> (32 - 13);
      while (keys[slot] != kNoEntry && keys[slot] != key) slot = (slot + 1) & (kHashSize - 1);
      // The extended string is already known, so it becomes the current string.
      if (keys[slot] == key) {
        prefix = codes[slot];
        continue;
      }
      // Writes the longest known string and stores string plus index as the next code.
      bits.put(prefix, code_bits);
      keys[slot] = key;
      codes[slot] = next_code;
      count_entry();
      // Once code 4095 has been given out, a clear code is written at 12 bits and both sides
      // return to 9-bit codes.
      if (next_code == kCodeLimit) {
        bits.put(kClearCode, code_bits);
        reset();
      }
      prefix = byte;
    }
    // The last string is written, and counted so the end code uses the width a decoder expects.
    bits.put(prefix, code_bits);
    count_entry();
  }
  // Empty input gives only a clear code and an end code, both 9 bits.
  bits.put(kEndCode, code_bits);
  bits.flush();
}

std::variant<GifEncoder, std::string> GifEncoder::open(ByteSink& sink, uint32_t width,
                                                       uint32_t height,
                                                       const std::array<uint8_t, 768>& palette) {
  // GIF screen sizes are 16-bit fields.
  if (width == 0 || height == 0 || width > 65535 || height > 65535)
    return "size " + std::to_string(width) + "x" + std::to_string(height) + " out of range";
  GifEncoder encoder(sink, width, height);
  std::vector<uint8_t> head = {'G', 'I', 'F', '8', '9', 'a'};
  put_u16(head, width);
  put_u16(head, height);
  // Global table present, 8 bits of colour resolution, unsorted, 2^(7+1) entries.
  head.push_back(0xF7);
  head.push_back(0);  // background colour index
  head.push_back(0);  // square pixels
  head.insert(head.end(), palette.begin(), palette.end());
  if (auto error = encoder.write(head)) return *error;
  return encoder;
}

std::optional<std::string> GifEncoder::write_repeat_forever() {
  // The last sub-block is id 1 with a loop count of 0 (two bytes), followed by the block
  // terminator.
  static constexpr uint8_t kLoop[] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                                      'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  return write(kLoop);
}

std::optional<std::string> GifEncoder::write_frame(std::span<const uint8_t> indices, uint16_t delay,
                                                   bool transparent) {
  if (indices.size() != size_t(width_) * height_)
    return "frame has " + std::to_string(indices.size()) + " indices, expected " +
           std::to_string(size_t(width_) * height_);
  block_.clear();
  // Graphic control: disposal 2 (restore to background) with transparent index 0, else 1 (keep).
  const uint8_t disposal = transparent ? 2 : 1;
  // Packed byte: transparent gives 2<<2|1 = 0x09, opaque gives 1<<2 = 0x04.
  block_.insert(block_.end(), {0x21, 0xF9, 0x04, uint8_t(disposal << 2 | (transparent ? 1 : 0))});
  put_u16(block_, delay);
  // Transparent index 0, then the block terminator.
  block_.insert(block_.end(), {0x00, 0x00});
  // Image descriptor: the whole screen, no local palette, not interlaced.
  block_.push_back(0x2C);
  put_u16(block_, 0);
  put_u16(block_, 0);
  put_u16(block_, width_);
  put_u16(block_, height_);
  block_.push_back(0);
  // The minimum code size from which a decoder derives the clear code 256 and the end code 257.
  block_.push_back(kMinCodeSize);
  lzw_compress(indices, table_, codes_);
  // 600 compressed bytes become sub-blocks of 255, 255 and 90, each preceded by its length.
  for (size_t at = 0; at < codes_.size(); at += 255) {
    const size_t length = std::min<size_t>(255, codes_.size() - at);
    block_.push_back(uint8_t(length));
    block_.insert(block_.end(), codes_.begin() + ptrdiff_t(at),
                  codes_.begin() + ptrdiff_t(at + length));
  }
  // A zero-length sub-block ends the image data.
  block_.push_back(0);
  return write(block_);
}

std::optional<std::string> GifEncoder::finish() {
  static constexpr uint8_t kTrailer[] = {0x3B};
  auto error = write(kTrailer);
  // Set even when the trailer write fails, so every later write is refused.
  finished_ = true;
  return error;
}

std::optional<std::string> GifEncoder::write(std::span<const uint8_t> bytes) {
  if (finished_) return "encoder already finished";
  return sink_->write(bytes);
}

}  // namespace scrivel::gif_export
