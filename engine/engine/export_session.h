// An animated export in progress (GIF, animated PNG, sticker or numbered JPEG frames): what it was
// asked for, where its frames go, and the steps the frame tick takes it through. Everything here
// is free of the GPU: the engine renders each frame, hands the read pixels in and emits what comes
// out (engine_export_session.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "data/commands.h"
#include "data/document.h"
#include "data/events.h"
#include "data/memfs.h"
#include "engine/gpu_jobs.h"
#include "image/apng_encode.h"
#include "image/byte_sink.h"
#include "image/gif_encode.h"
#include "image/gif_palette.h"
#include "image/image_ops.h"
#include "renderer/renderer_api.h"

namespace scrivel::gif_export {

// An export's file in the file table, appended to as its encoder writes.
class FileTableSink final : public ByteSink {
 public:
  explicit FileTableSink(std::string_view path) : writer_(memfs::create(path)) {}
  std::optional<std::string> write(std::span<const uint8_t> bytes) override {
    writer_.write(bytes.data(), bytes.size());
    return std::nullopt;
  }

 private:
  memfs::FileWriter writer_;
};

// The sinks an exported frame goes to. A GIF waits for its palette frame before its encoder opens.
struct GifAwaitingPalette {};
struct GifFrames {
  GifPalette palette;
  GifEncoder encoder;
  std::vector<uint8_t> indices;  // kept between frames
};
struct ApngFrames {
  apng::Writer writer;
};
struct StickerFrames {
  std::vector<RgbaImage> captured;  // fitted to the sticker square
  bool pixel_art = false;
};
struct FrameFiles {};
using FrameSink =
    std::variant<GifAwaitingPalette, GifFrames, ApngFrames, StickerFrames, FrameFiles>;

inline constexpr int kFrameJpegQuality = 90;

// Frame count and rate of an export: duration clamped to min_secs..max_secs (the least when not a
// number), fps to 5..30, frames max(round(duration·fps), 1).
struct Timing {
  uint32_t fps = 0;
  uint32_t frames = 0;
  float duration_secs = 0;
};
Timing timing(float duration_secs, uint32_t fps, float min_secs, float max_secs);
// The scale of an exported frame: 0.05..1 (1 when not a number).
float clamp_scale(float scale);
// A canvas side after scaling: unchanged from 0.999 up, else max(round(scale·side), 1).
uint32_t scaled_side(uint32_t side, float scale);
// The sticker's scale: 1 for pixel art, else 408 / the longer side within 0.05..1.
float sticker_scale(CanvasSize canvas, bool pixel_art);

struct GifExportSession {
  std::string path;  // the file, or the folder of a frame sequence
  Timing timing;
  uint32_t frame = 0;  // frames written so far
  float scale = 1;
  bool transparent = false, soften = false, progressive = false, watermark = false;
  float speed = 1, wiggle = 1;
  uint32_t width = 0, height = 0;  // of the last processed frame
  std::optional<image_ops::Overlay> overlay;
  std::unique_ptr<PixelsInFlight> pending;
  bool pending_is_palette_frame = false;
  // The file GIF and animated PNG encoders write to; its address stays put while they hold it.
  std::unique_ptr<FileTableSink> file;
  FrameSink sink;
};

// The session a begin command asks for, its file created (a GIF's or animated PNG's) or its folder
// emptied (a frame sequence's), or the failure text. `canvas` is the document's size.
using Started = std::variant<std::unique_ptr<GifExportSession>, std::string>;
Started start_gif(const cmd::BeginGifExport& c, CanvasSize canvas);
Started start_apng(const cmd::BeginApngExport& c, CanvasSize canvas);
Started start_frame_sequence(const cmd::BeginFrameSequenceExport& c);
Started start_sticker(const cmd::BeginStickerExport& c, CanvasSize canvas, bool pixel_art);

// Removes what a session has written so far (its file or folder; a sticker writes nothing until
// it is done).
void discard_output(const GifExportSession& session);

// What the next frame shows: the animation time (the live clock when absent) and how much of the
// drawing is drawn (all of it, stroke by stroke, when absent).
struct FramePlan {
  std::optional<float> time;
  std::optional<float> progress;
  // The loop length layer effects fit their periods to.
  float effect_loop_length = 0;
};
FramePlan next_frame(const GifExportSession& session);
// "palette frame" or "frame {k}": how failures name the frame they happened on.
std::string frame_label(const GifExportSession& session);

// Takes the pixels of the pending frame through the processing chain into the sink. A written
// frame advances the frame counter; the palette frame does not. An error is the export's failure
// text.
std::optional<std::string> consume_frame(GifExportSession& session, readbacks::ReadResult read);

// Ends a session whose frames are all written: the encoder closed, the sticker fitted and written,
// and the event that reports it; or the failure text.
std::variant<EngineEvent, std::string> finish(GifExportSession& session);

}  // namespace scrivel::gif_export
