// Animated PNG writing: a declared number of full-size frames, each shown for a fixed delay,
// played forever; 8-bit RGBA, or 8-bit palette indices with a palette that carries alpha.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "image/byte_sink.h"
#include "image/image.h"
#include "image/neuquant.h"

namespace scrivel::apng {

struct Header {
  uint32_t width = 0, height = 0;
  uint32_t frames = 0;  // exactly this many are written before `finish`
  uint16_t delay_numerator = 1, delay_denominator = 1;  // seconds per frame
  // Empty for RGBA frames; otherwise 1..256 entries (PLTE and tRNS) and indexed frames.
  std::vector<neuquant::Colour> palette;
};

class Writer {
 public:
  // Writes the signature, the header chunk, the palette (indexed) and the animation control
  // (frame count, 0 plays: forever).
  static std::variant<Writer, std::string> open(ByteSink& sink, Header header);

  // The next frame, of the header's size: RGBA writers take pictures, indexed writers indices.
  std::optional<std::string> write_frame(const RgbaImage& frame);
  std::optional<std::string> write_indexed_frame(std::span<const uint8_t> indices);

  // The end chunk; an error when fewer frames were written than declared.
  std::optional<std::string> finish();

 private:
  Writer(ByteSink& sink, Header header) : sink_(&sink), header_(std::move(header)) {}
  std::optional<std::string> write_image_data(std::span<const uint8_t> filtered_rows);

  ByteSink* sink_;
  Header header_;
  uint32_t frames_written_ = 0, sequence_ = 0;
  bool finished_ = false;
  std::vector<uint8_t> chunk_;  // kept between frames
};

}  // namespace scrivel::apng
