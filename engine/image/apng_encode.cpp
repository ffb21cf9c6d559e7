/*
 * Writer::open checks the header, then sends the PNG signature, IHDR, the palette chunks (indexed
 * only) and acTL to the sink in one write. Each write_frame or write_indexed_frame turns a frame
 * into filtered rows and passes them to write_image_data, which emits fcTL plus IDAT (first frame)
 * or fdAT (later frames). The calls must come in order: open, exactly `frames` frames, then finish
 * for IEND. `chunk_` is reused as the output buffer for every write, and `sequence_` numbers fcTL
 * and fdAT chunks together.
 */
#include "image/apng_encode.h"

#include "image/deflate.h"
#include "image/png_encode.h"

namespace scrivel::apng {
namespace {

// PNG sizes and chunk lengths are 31-bit numbers.
constexpr uint32_t kMaxPngNumber = 0x7FFFFFFF;
// Colour type codes for IHDR: 6 for RGBA frames, 3 for palette indices.
constexpr uint8_t kColourIndexed = 3, kColourRgba = 6;

// Big-endian, like every PNG number; used only for the two fcTL delay fields.
void put_u16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

}  // namespace

std::variant<Writer, std::string> Writer::open(ByteSink& sink, Header header) {
  // Checked before anything reaches the sink, so a refused header writes no bytes; a zero side or
  // one above the 31-bit limit is refused.
  if (header.width == 0 || header.height == 0 || header.width > kMaxPngNumber ||
      header.height > kMaxPngNumber)
    return "size " + std::to_string(header.width) + "x" + std::to_string(header.height) +
           " out of range";
  if (header.frames == 0) return std::string("no frames");
  if (header.delay_denominator == 0) return std::string("frame delay has denominator 0");
  if (header.palette.size() > 256)
    return "palette of " + std::to_string(header.palette.size()) + " entries";
  // The header is moved into the writer, so `h` must point at the writer's copy and not at the
  // parameter.
  Writer writer(sink, std::move(header));
  const Header& h = writer.header_;
  std::vector<uint8_t>& out = writer.chunk_;
  out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  size_t chunk = png::begin_chunk(out, "IHDR");
  png::put_u32(out, h.width);
  png::put_u32(out, h.height);
  // 8 bits per sample, deflate, adaptive filtering, no interlacing.
  out.insert(out.end(), {8, h.palette.empty() ? kColourRgba : kColourIndexed, 0, 0, 0});
  png::finish_chunk(out, chunk);
  // tRNS gives one alpha byte per PLTE entry in the same order, so a 256-entry palette writes 768
  // PLTE bytes and 256 tRNS bytes.
  if (!h.palette.empty()) {
    chunk = png::begin_chunk(out, "PLTE");
    for (const auto& c : h.palette) out.insert(out.end(), {c.r, c.g, c.b});
    png::finish_chunk(out, chunk);
    chunk = png::begin_chunk(out, "tRNS");
    for (const auto& c : h.palette) out.push_back(c.a);
    png::finish_chunk(out, chunk);
  }
  chunk = png::begin_chunk(out, "acTL");
  png::put_u32(out, h.frames);
  png::put_u32(out, 0);  // plays: forever
  png::finish_chunk(out, chunk);
  // If the sink fails, the writer is dropped and only the error is returned.
  if (auto error = sink.write(out)) return *error;
  return writer;
}

std::optional<std::string> Writer::write_frame(const RgbaImage& frame) {
  if (!header_.palette.empty()) return std::string("RGBA frame for an indexed image");
  if (frame.width != header_.width || frame.height != header_.height || !has_valid_pixels(frame))
    return "frame " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + " with " +
           std::to_string(frame.pixels.size()) + " bytes, expected " +
           std::to_string(header_.width) + "x" + std::to_string(header_.height);
  return write_image_data(png::filter_rows(frame).view());
}

std::optional<std::string> Writer::write_indexed_frame(std::span<const uint8_t> indices) {
  if (header_.palette.empty()) return std::string("indexed frame for an RGBA image");
  // Multiplied in size_t so a large width times height does not wrap in 32 bits.
  const size_t expected = size_t(header_.width) * header_.height;
  if (indices.size() != expected)
    return "frame has " + std::to_string(indices.size()) + " indices, expected " +
           std::to_string(expected);
  // A 16-entry palette accepts indices 0..15 and refuses 16.
  for (uint8_t index : indices)
    if (index >= header_.palette.size())
      return "index " + std::to_string(index) + " beyond the palette of " +
             std::to_string(header_.palette.size());
  // Palette indices are not numbers that predict each other: every row stays unfiltered.
  std::vector<uint8_t> rows;
  // Each row gets a filter-type byte 0 before its indices, so a 3x2 frame becomes 2 + 6 = 8 bytes.
  rows.reserve(expected + header_.height);
  for (uint32_t y = 0; y < header_.height; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), indices.begin() + ptrdiff_t(size_t(y) * header_.width),
                indices.begin() + ptrdiff_t(size_t(y + 1) * header_.width));
  }
  return write_image_data(rows);
}

std::optional<std::string> Writer::write_image_data(std::span<const uint8_t> filtered_rows) {
  if (finished_) return std::string("writer already finished");
  // acTL has already declared the frame count, so an extra frame is refused.
  if (frames_written_ == header_.frames)
    return "more than the " + std::to_string(header_.frames) + " frames declared";
  std::vector<uint8_t>& out = chunk_;
  out.clear();
  // Every frame covers the whole image and replaces it (no disposal, no blending).
  size_t chunk = png::begin_chunk(out, "fcTL");
  // fcTL and fdAT share one counter starting at 0: frame 0 uses 0 (IDAT has no number), frame 1
  // uses 1 and 2, frame 2 uses 3 and 4.
  png::put_u32(out, sequence_++);
  png::put_u32(out, header_.width);
  png::put_u32(out, header_.height);
  // x and y offset 0: each frame starts at the top left corner.
  png::put_u32(out, 0);
  png::put_u32(out, 0);
  put_u16(out, header_.delay_numerator);
  put_u16(out, header_.delay_denominator);
  out.push_back(0);  // dispose: none
  out.push_back(0);  // blend: source
  png::finish_chunk(out, chunk);
  // The first frame is the default image (IDAT); later ones are frame data with a sequence number.
  if (frames_written_ == 0) {
    chunk = png::begin_chunk(out, "IDAT");
  } else {
    chunk = png::begin_chunk(out, "fdAT");
    png::put_u32(out, sequence_++);
  }
  deflate::zlib_compress(filtered_rows, out);
  // Compressed data longer than a 31-bit chunk length is refused before the chunk is finished, so
  // none of this frame reaches the sink.
  if (out.size() - chunk - 8 > kMaxPngNumber) return std::string("frame data too large");
  png::finish_chunk(out, chunk);
  // The frame is counted only after the sink accepts it.
  if (auto error = sink_->write(out)) return error;
  ++frames_written_;
  return std::nullopt;
}

std::optional<std::string> Writer::finish() {
  if (finished_) return std::string("writer already finished");
  // A short count is reported without marking the writer finished, so the missing frames can still
  // be written and finish called again.
  if (frames_written_ != header_.frames)
    return "wrote " + std::to_string(frames_written_) + " of " + std::to_string(header_.frames) +
           " frames";
  finished_ = true;
  chunk_.clear();
  // IEND carries no data.
  png::finish_chunk(chunk_, png::begin_chunk(chunk_, "IEND"));
  return sink_->write(chunk_);
}

}  // namespace scrivel::apng
