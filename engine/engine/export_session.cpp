/*
 * Drives an animated export from start to finish. A start_* function builds the session through
 * session_for, checks or creates its output and chooses its sink. For each frame the engine asks
 * next_frame what to render, then passes the read pixels to consume_frame, which runs process and
 * the WriteFrame visitor on the current sink. finish closes the sink through the Finish visitor
 * and yields the event to emit, and discard_output removes partial output. A GIF's first frame is
 * a palette frame that opens the encoder and is not counted as written.
 */
#include "engine/export_session.h"

#include <algorithm>
#include <cmath>

#include "engine/export_frame.h"
#include "image/frame_sequence.h"
#include "image/jpeg_encode.h"
#include "image/resample.h"
#include "image/sticker_fit.h"

namespace scrivel::gif_export {
namespace {

// Duration and rate bounds: 1 to 15 seconds (5 for stickers) at 5 to 30 frames per second.
constexpr float kMinSecs = 1, kMaxSecs = 15, kMaxStickerSecs = 5;
constexpr uint32_t kMinFps = 5, kMaxFps = 30;
constexpr float kMinScale = 0.05f;
// Scales from here up leave the frame at canvas size.
constexpr float kFullScale = 0.999f;
// Sides a GIF cannot describe (its sizes are 16-bit).
constexpr uint32_t kGifSideLimit = 65536;

// A path the file table cannot hold a file under: nothing but slashes, or nothing at all. A folder
// with that key would stand for every absolute path in the table.
std::optional<std::string> path_error(const std::string& path) {
  // The check works on the file-table key, so a path of only slashes is rejected just like an
  // empty one.
  if (memfs::key(path).empty()) return "cannot create " + path + ": empty path";
  return std::nullopt;
}

bool is_gif(const GifExportSession& session) {
  return std::holds_alternative<GifAwaitingPalette>(session.sink) ||
         std::holds_alternative<GifFrames>(session.sink);
}

// The processing chain: scale, soften, watermark, and for GIF the alpha dithered to on or off.
void process(GifExportSession& session, RgbaImage& image) {
  if (session.scale < kFullScale)
    image = image_ops::resize_lanczos3(image, scaled_side(image.width, session.scale),
                                       scaled_side(image.height, session.scale));
  if (session.soften) image = image_ops::soften(image);
  // Size is compared with the previous processed frame; the first frame always counts as resized
  // because the session starts at 0×0.
  const bool resized = image.width != session.width || image.height != session.height;
  session.width = image.width;
  session.height = image.height;
  if (session.watermark) {
    // The watermark overlay is built on the first frame and rebuilt only when the frame size
    // changes.
    if (!session.overlay || resized)
      session.overlay = image_ops::make_watermark_overlay(image.width, image.height);
    image_ops::blend_overlay(image, *session.overlay);
  }
  // Dithering runs last, so the watermark's alpha is dithered too.
  if (session.transparent && is_gif(session)) dither_alpha_1bit(image);
}

std::string with_detail(const char* what, const std::string& detail) {
  return std::string(what) + ": " + detail;
}

// A session with the settings its begin command has. A setting the command lacks stays off (an
// animated PNG has no soften, a frame sequence no transparency); the sticker sets its own timing
// and scale.
template <typename Begin>
std::unique_ptr<GifExportSession> session_for(const Begin& c, const std::string& path) {
  auto session = std::make_unique<GifExportSession>();
  session->path = path;
  // Each setting is copied only when the command type has that field; otherwise the session
  // default stays, off for the flags and 1 for scale.
  if constexpr (requires { c.fps; })
    session->timing = timing(c.duration_secs, c.fps, kMinSecs, kMaxSecs);
  if constexpr (requires { c.scale; }) session->scale = clamp_scale(c.scale);
  if constexpr (requires { c.transparent_background; })
    session->transparent = c.transparent_background;
  if constexpr (requires { c.soften; }) session->soften = c.soften;
  if constexpr (requires { c.progressive; }) session->progressive = c.progressive;
  if constexpr (requires { c.watermark; }) session->watermark = c.watermark;
  // Speed and wiggle are read from every begin command; a missing or non-finite value becomes 1.
  session->speed = export_frame::multiplier(c.speed_multiplier);
  session->wiggle = export_frame::multiplier(c.wiggle_multiplier);
  return session;
}

// Creates the file an encoder writes the session to; the failure text when the path cannot hold
// one.
std::optional<std::string> create_file(GifExportSession& session) {
  if (auto error = path_error(session.path)) return error;
  // The sink is held by unique_ptr so encoders can keep a reference to it while the session moves.
  session.file = std::make_unique<FileTableSink>(session.path);
  return std::nullopt;
}

// One sink step; an error is the export's failure text.
struct WriteFrame {
  GifExportSession& session;
  RgbaImage& image;

  std::optional<std::string> operator()(GifAwaitingPalette&) const {
    // The palette comes from the palette frame alone, and the encoder is opened at that frame's
    // size. The frame itself is not written.
    GifPalette palette = GifPalette::build(image);
    auto opened = GifEncoder::open(*session.file, image.width, image.height, palette.rgb);
    if (auto* error = std::get_if<std::string>(&opened)) return with_detail("gif encoder", *error);
    GifEncoder& encoder = std::get<GifEncoder>(opened);
    if (auto error = encoder.write_repeat_forever()) return with_detail("gif repeat", *error);
    // Replacing the sink moves later frames to the GifFrames overload.
    session.sink = GifFrames{std::move(palette), std::move(encoder), {}};
    return std::nullopt;
  }
  std::optional<std::string> operator()(GifFrames& gif) const {
    // indices is reused from frame to frame as the mapping buffer.
    gif.palette.map_frame(image, session.transparent, gif.indices);
    if (auto error = gif.encoder.write_frame(
            gif.indices, frame_delay_centiseconds(session.timing.fps), session.transparent))
      return with_detail("gif write", *error);
    return std::nullopt;
  }
  std::optional<std::string> operator()(ApngFrames& apng) const {
    if (auto error = apng.writer.write_frame(image)) return with_detail("apng write", *error);
    return std::nullopt;
  }
  std::optional<std::string> operator()(StickerFrames& sticker) const {
    // Sticker frames stay in memory until finish encodes them together.
    sticker.captured.push_back(sticker.pixel_art ? sticker_export::fit_pixels(image)
                                                 : sticker_export::fit_side(image));
    return std::nullopt;
  }
  std::optional<std::string> operator()(FrameFiles&) const {
    // Each frame's file name is built from the folder's key and the frame counter, so frames are
    // numbered from 0 in write order.
    const std::string name = frame_file_name(memfs::key(session.path), session.frame);
    std::vector<uint8_t> bytes = jpeg::encode(image, kFrameJpegQuality);
    if (bytes.empty()) return "frame write " + name + ": JPEG encoder gave no bytes";
    memfs::put(name, std::move(bytes));
    return std::nullopt;
  }
};

struct Finish {
  GifExportSession& session;

  // A GIF still waiting for its palette has received no frame, so finishing it fails.
  std::variant<EngineEvent, std::string> operator()(GifAwaitingPalette&) const {
    return std::string("gif write: no frames");
  }
  std::variant<EngineEvent, std::string> operator()(GifFrames& gif) const {
    if (auto error = gif.encoder.finish()) return with_detail("gif write", *error);
    return ev::GifExported{session.path};
  }
  std::variant<EngineEvent, std::string> operator()(ApngFrames& apng) const {
    if (auto error = apng.writer.finish()) return with_detail("apng finish", *error);
    return ev::GifExported{session.path};
  }
  std::variant<EngineEvent, std::string> operator()(StickerFrames& sticker) const {
    auto fitted = sticker_export::encode_fitted(sticker.captured, session.timing.duration_secs);
    if (auto* error = std::get_if<std::string>(&fitted)) return with_detail("sticker", *error);
    sticker_export::FittedSticker& result = std::get<sticker_export::FittedSticker>(fitted);
    // The size is read before the bytes are moved into the file table.
    const auto size = uint32_t(result.bytes.size());
    memfs::put(session.path, std::move(result.bytes));
    return ev::StickerExported{session.path,       size,       result.fps, result.duration_secs,
                               result.steps_tried, result.fits};
  }
  std::variant<EngineEvent, std::string> operator()(FrameFiles&) const {
    // The reported count is the planned frame total from timing, not the frame counter.
    return ev::FrameSequenceExported{session.path, session.timing.frames, session.timing.fps,
                                     session.width, session.height};
  }
};

}  // namespace

Timing timing(float duration_secs, uint32_t fps, float min_secs, float max_secs) {
  Timing out;
  // NaN becomes the minimum duration. For example, 2.5 s at 12 fps gives 30 frames, and an fps of
  // 40 is lowered to 30.
  out.duration_secs =
      std::isnan(duration_secs) ? min_secs : std::clamp(duration_secs, min_secs, max_secs);
  out.fps = std::clamp(fps, kMinFps, kMaxFps);
  out.frames = std::max(uint32_t(std::lround(double(out.duration_secs) * out.fps)), 1u);
  return out;
}

float clamp_scale(float scale) {
  // NaN becomes full size; any other value, infinities included, is clamped into 0.05..1.
  return std::isnan(scale) ? 1.0f : std::clamp(scale, kMinScale, 1.0f);
}

uint32_t scaled_side(uint32_t side, float scale) {
  if (scale >= kFullScale) return side;
  // For example, 0.5 × 801 = 400.5, which rounds to 401; a side never drops below 1.
  return std::max(uint32_t(std::lround(double(scale) * side)), 1u);
}

float sticker_scale(CanvasSize canvas, bool pixel_art) {
  if (pixel_art) return 1;
  // Listing 1 among the sides keeps the divisor positive for an empty canvas; pixel art stays at
  // full size.
  const uint32_t longer = std::max({canvas.width, canvas.height, 1u});
  return std::clamp(float(sticker_export::kStickerSide) / float(longer), kMinScale, 1.0f);
}

Started start_gif(const cmd::BeginGifExport& c, CanvasSize canvas) {
  auto session = session_for(c, c.path);
  // The rounded scaled sides are checked against the GIF limit before any file is created.
  if (std::llround(double(session->scale) * canvas.width) >= int64_t(kGifSideLimit) ||
      std::llround(double(session->scale) * canvas.height) >= int64_t(kGifSideLimit))
    return std::string("output too large for GIF");
  if (auto error = create_file(*session)) return *error;
  session->sink = GifAwaitingPalette{};
  return session;
}

Started start_apng(const cmd::BeginApngExport& c, CanvasSize canvas) {
  auto session = session_for(c, c.path);
  if (auto error = create_file(*session)) return *error;
  apng::Header header;
  header.width = scaled_side(canvas.width, session->scale);
  header.height = scaled_side(canvas.height, session->scale);
  header.frames = session->timing.frames;
  header.delay_numerator = 1;
  // Each frame's delay is 1/fps seconds; fps is at most 30, so it fits the 16-bit denominator.
  header.delay_denominator = uint16_t(session->timing.fps);
  auto opened = apng::Writer::open(*session->file, std::move(header));
  if (auto* error = std::get_if<std::string>(&opened)) return with_detail("apng encoder", *error);
  session->sink = ApngFrames{std::move(std::get<apng::Writer>(opened))};
  return session;
}

Started start_frame_sequence(const cmd::BeginFrameSequenceExport& c) {
  auto session = session_for(c, c.dir);
  // The path is checked before the folder is emptied, so frames from an earlier export do not mix
  // with new ones.
  if (auto error = path_error(c.dir)) return *error;
  memfs::remove_dir_all(c.dir);
  session->sink = FrameFiles{};
  return session;
}

Started start_sticker(const cmd::BeginStickerExport& c, CanvasSize canvas, bool pixel_art) {
  auto session = session_for(c, c.path);
  // Timing, scale and transparency set here replace whatever session_for chose: the rate is the
  // capture rate and the duration is at most 5 seconds.
  session->timing = timing(c.duration_secs, sticker_export::kCaptureFps, kMinSecs, kMaxStickerSecs);
  session->scale = sticker_scale(canvas, pixel_art);
  session->transparent = true;
  // A sticker only has its path checked here; its file is written when the export finishes.
  if (auto error = path_error(c.path)) return *error;
  session->sink = StickerFrames{{}, pixel_art};
  return session;
}

void discard_output(const GifExportSession& session) {
  if (std::holds_alternative<StickerFrames>(session.sink)) return;
  if (std::holds_alternative<FrameFiles>(session.sink)) {
    memfs::remove_dir_all(session.path);
    return;
  }
  memfs::remove_file(session.path);
}

FramePlan next_frame(const GifExportSession& session) {
  FramePlan plan;
  // The loop length is speed × duration in seconds: speed 2 with 30 frames at 10 fps gives 6.
  plan.effect_loop_length =
      session.speed * float(session.timing.frames) / float(session.timing.fps);
  if (std::holds_alternative<GifAwaitingPalette>(session.sink)) {
    // The palette is learnt from the whole drawing.
    plan.time = 0;
    if (session.progressive) plan.progress = 1;
  } else if (session.progressive) {
    // The drawing grows frame by frame while its motion follows the clock.
    plan.progress = float(session.frame + 1) / float(session.timing.frames);
  } else {
    // Frame 15 at 10 fps is rendered at 1.5 seconds.
    plan.time = float(session.frame) / float(session.timing.fps);
  }
  return plan;
}

std::string frame_label(const GifExportSession& session) {
  if (std::holds_alternative<GifAwaitingPalette>(session.sink)) return "palette frame";
  return "frame " + std::to_string(session.frame);
}

std::optional<std::string> consume_frame(GifExportSession& session, readbacks::ReadResult read) {
  if (auto* error = std::get_if<std::string>(&read)) return frame_label(session) + ": " + *error;
  RgbaImage& image = std::get<RgbaImage>(read);
  // Pixels that fail the size check stop the export before any processing.
  if (!has_valid_pixels(image)) return frame_label(session) + ": frame buffer size mismatch";
  process(session, image);
  // This is read before the visit, because writing the palette frame changes the sink to
  // GifFrames.
  const bool palette_frame = std::holds_alternative<GifAwaitingPalette>(session.sink);
  if (auto error = std::visit(WriteFrame{session, image}, session.sink)) return error;
  if (!palette_frame) ++session.frame;
  return std::nullopt;
}

std::variant<EngineEvent, std::string> finish(GifExportSession& session) {
  return std::visit(Finish{session}, session.sink);
}

}  // namespace scrivel::gif_export
