/*
 * Fits captured frames into a sticker under a byte limit. encode_fitted walks the attempts from
 * fit_ladder and chooses frames for each with attempt_frames. It passes them to a caller-supplied
 * encoder, of which encode_attempt is one. encode_attempt writes an APNG, either truecolour or
 * indexed against a NeuQuant palette learned from a subset of the captured frames. encode_fitted
 * returns the first result within byte_limit, or the smallest result when none fits. fit_side and
 * fit_pixels pad a frame to a centred square and scale it to a fixed side, smoothly or by nearest
 * neighbour.
 */
#include "image/sticker_fit.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "image/apng_encode.h"
#include "image/neuquant.h"
#include "image/resample.h"

namespace scrivel::sticker_export {
namespace {

constexpr uint32_t kPaletteTrainingStride = 6;  // every sixth captured frame
constexpr int kPaletteSamplingFactor = 10;

using Resize = RgbaImage (*)(const RgbaImage&, uint32_t, uint32_t);

RgbaImage fit_square(const RgbaImage& frame, uint32_t side, Resize resize) {
  const uint32_t m = std::max(frame.width, frame.height);
  // Returns an empty image for a zero size or too few pixels.
  if (m == 0 || frame.pixels.size() < size_t(frame.width) * frame.height * 4) return {};
  RgbaImage square{m, m, std::vector<uint8_t>(size_t(m) * m * 4, 0)};
  // Centres the frame; on an odd difference the extra padding goes right or bottom. The padding
  // stays transparent black.
  const uint32_t left = (m - frame.width) >> 1, top = (m - frame.height) >> 1;
  for (uint32_t y = 0; y < frame.height; ++y)
    std::copy_n(&frame.pixels[size_t(y) * frame.width * 4], size_t(frame.width) * 4,
                &square.pixels[(size_t(top + y) * m + left) * 4]);
  // Skips resampling when the square already has the target side.
  return m == side ? square : resize(square, side, side);
}

std::vector<neuquant::Colour> learn_palette(uint32_t colours, std::span<const RgbaImage> captured) {
  std::vector<uint8_t> training;
  // Every sixth captured frame is concatenated into one training buffer.
  for (size_t i = 0; i < captured.size(); i += kPaletteTrainingStride)
    training.insert(training.end(), captured[i].pixels.begin(), captured[i].pixels.end());
  auto palette =
      neuquant::quantise(training, int(colours), kPaletteSamplingFactor, neuquant::Channels::Rgba);
  const auto least_alpha = std::min_element(
      palette.begin(), palette.end(),
      [](const neuquant::Colour& a, const neuquant::Colour& b) { return a.a < b.a; });
  // Forces the entry with the least alpha to 0, so the palette always has a transparent entry for
  // encode_attempt to find.
  least_alpha->a = 0;
  return palette;
}

}  // namespace

RgbaImage fit_side(const RgbaImage& frame) {
  return fit_square(frame, kStickerSide, &image_ops::resize_lanczos3);
}

RgbaImage fit_pixels(const RgbaImage& frame) {
  return fit_square(frame, kPixelArtSide, &image_ops::resize_nearest);
}

std::vector<Attempt> fit_ladder(float duration_secs) {
  // Non-positive, NaN or infinite durations give an empty ladder.
  if (!(duration_secs > 0) || !std::isfinite(duration_secs)) return {};
  // Frame rate drops 12 → 10 → 8 in truecolour, then 8 fps with 256 and then 64 colours, then the
  // duration shrinks by 1 s per step; e.g. 3.5 s adds 2.5 s and 1.5 s.
  std::vector<Attempt> ladder = {{12, duration_secs, 0},
                                 {10, duration_secs, 0},
                                 {8, duration_secs, 0},
                                 {8, duration_secs, 256},
                                 {8, duration_secs, 64}};
  for (float shorter = duration_secs - 1; shorter >= 1; shorter -= 1)
    ladder.push_back({8, shorter, 64});
  return ladder;
}

std::vector<const RgbaImage*> attempt_frames(const Attempt& attempt,
                                             std::span<const RgbaImage> captured) {
  std::vector<const RgbaImage*> frames;
  if (attempt.fps == 0) return frames;
  // Frame count is duration·fps rounded; e.g. 3 s at 8 fps gives 24.
  const auto count = std::lround(double(attempt.duration_secs) * attempt.fps);
  for (long i = 0; i < count; ++i) {
    // Integer division picks the captured frame due at frame i's time; the list stops at the first
    // pick beyond the capture.
    const size_t pick = size_t(uint64_t(i) * kCaptureFps / attempt.fps);
    if (pick >= captured.size()) break;
    frames.push_back(&captured[pick]);
  }
  return frames;
}

std::variant<std::vector<uint8_t>, std::string> encode_attempt(
    const Attempt& attempt, std::span<const RgbaImage* const> frames,
    std::span<const RgbaImage> captured) {
  if (frames.empty()) return std::string("no frames");
  apng::Header header;
  header.width = frames[0]->width;
  header.height = frames[0]->height;
  header.frames = uint32_t(frames.size());
  header.delay_numerator = 1;
  // Each frame shows for 1/fps seconds.
  header.delay_denominator = uint16_t(attempt.fps);
  if (attempt.colours > 0) header.palette = learn_palette(attempt.colours, captured);
  MemorySink sink;
  auto opened = apng::Writer::open(sink, header);
  if (auto* error = std::get_if<std::string>(&opened)) return *error;
  auto& writer = std::get<apng::Writer>(opened);
  if (attempt.colours == 0) {
    for (const RgbaImage* frame : frames)
      if (auto error = writer.write_frame(*frame)) return *error;
  } else {
    const neuquant::NearestColour nearest(header.palette);
    // Index of the first fully transparent palette entry.
    const auto transparent =
        uint8_t(std::find_if(header.palette.begin(), header.palette.end(),
                             [](const neuquant::Colour& c) { return c.a == 0; }) -
                header.palette.begin());
    std::vector<uint8_t> indices;
    for (const RgbaImage* frame : frames) {
      indices.resize(frame->pixels.size() / 4);
      for (size_t i = 0; i < indices.size(); ++i) {
        const uint8_t* p = &frame->pixels[i * 4];
        // Alpha-0 pixels go straight to the transparent entry; others match on all four channels.
        indices[i] = p[3] == 0 ? transparent : nearest.nearest({p[0], p[1], p[2], p[3]});
      }
      if (auto error = writer.write_indexed_frame(indices)) return *error;
    }
  }
  if (auto error = writer.finish()) return *error;
  return sink.take();
}

std::variant<FittedSticker, std::string> encode_fitted(std::span<const RgbaImage> captured,
                                                       float duration_secs, size_t byte_limit,
                                                       const AttemptEncoder& encoder) {
  if (captured.empty()) return std::string("no frames");
  const auto ladder = fit_ladder(duration_secs);
  if (ladder.empty()) return std::string("empty fit ladder");
  std::optional<FittedSticker> smallest;
  for (size_t step = 0; step < ladder.size(); ++step) {
    const Attempt& attempt = ladder[step];
    const auto frames = attempt_frames(attempt, captured);
    // An attempt with no frames, or an encoder error, ends the whole search with an error, even
    // after earlier attempts produced bytes.
    if (frames.empty()) return std::string("no frames");
    auto encoded = encoder(attempt, frames, captured);
    if (auto* error = std::get_if<std::string>(&encoded)) return *error;
    auto& bytes = std::get<std::vector<uint8_t>>(encoded);
    if (bytes.size() <= byte_limit)
      return FittedSticker{std::move(bytes), attempt.fps, attempt.duration_secs, uint32_t(step + 1),
                           true};
    if (!smallest || bytes.size() < smallest->bytes.size())
      smallest = FittedSticker{std::move(bytes), attempt.fps, attempt.duration_secs,
                               uint32_t(ladder.size()), false};
  }
  // smallest is set here, since the ladder is not empty and each pass either returns or leaves
  // smallest set.
  return std::move(*smallest);
}

}  // namespace scrivel::sticker_export
