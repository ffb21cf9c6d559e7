// Animated GIF writing: one global 256-entry palette, endless looping, one LZW-compressed image
// per frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "image/byte_sink.h"

namespace scrivel::gif_export {

// Frame delay in hundredths of a second: round(100 / fps), at least 2 (shorter delays are shown
// at 10 per second by common viewers); the longest delay for 0 fps.
uint16_t frame_delay_centiseconds(uint32_t fps);

// The string table of the LZW compressor, kept by the caller so frames reuse it.
struct LzwTable {
  std::vector<uint32_t> keys, codes;
};

// Compressed bytes of 8-bit palette indices into `out`: the LZW code stream (9 to 12 bit codes, a
// clear code first and whenever the 4096-code table is full, the end code last) without
// sub-block framing.
void lzw_compress(std::span<const uint8_t> indices, LzwTable& table, std::vector<uint8_t>& out);

class GifEncoder {
 public:
  // Writes the header, the logical screen of width x height (1..65535) and the global palette.
  static std::variant<GifEncoder, std::string> open(ByteSink& sink, uint32_t width, uint32_t height,
                                                    const std::array<uint8_t, 768>& palette);

  // The NETSCAPE2.0 application extension with 0 repetitions: play forever.
  std::optional<std::string> write_repeat_forever();

  // One full-screen image of width·height palette indices. With `transparent`, index 0 is
  // transparent and the frame is cleared to the background before the next one; otherwise the
  // frame stays under the next one.
  std::optional<std::string> write_frame(std::span<const uint8_t> indices, uint16_t delay,
                                         bool transparent);

  // The trailer; nothing can be written after it.
  std::optional<std::string> finish();

 private:
  GifEncoder(ByteSink& sink, uint32_t width, uint32_t height)
      : sink_(&sink), width_(width), height_(height) {}
  std::optional<std::string> write(std::span<const uint8_t> bytes);

  ByteSink* sink_;
  uint32_t width_, height_;
  bool finished_ = false;
  LzwTable table_;  // kept between frames, as are the buffers
  std::vector<uint8_t> codes_, block_;
};

}  // namespace scrivel::gif_export
