// The read-back queue inside the frame tick: jobs whose pixels have arrived are completed in
// request order (images encoded, thumbnails reduced, picked colours reported); and the
// eyedropper, which queues them.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "data/base64.h"
#include "data/diag.h"
#include "engine/engine.h"
#include "engine/export_frame.h"
#include "image/image_ops.h"
#include "image/jpeg_encode.h"
#include "image/png_encode.h"

namespace scrivel {
namespace {

// The detail of a failed read, or nothing when the pixels are there.
const std::string* read_error(const readbacks::ReadResult& result) {
  // A null result means the variant holds pixels.
  return std::get_if<std::string>(&result);
}

}  // namespace

bool Engine::gpu_work_pending() const {
  // Held previews and a running export count as pending GPU work even when no read-back is queued.
  return !gpu_jobs_.empty() || !held_previews_.empty() || export_session_ != nullptr;
}

// Jobs finish strictly in queue order: the loop stops at the first job whose pixels have not
// arrived, even if later jobs are already done.
void Engine::complete_gpu_jobs() {
  while (!gpu_jobs_.empty()) {
    std::optional<std::vector<uint8_t>> polled = gpu_jobs_.front().pixels->poll();
    if (!polled) return;
    // The job is popped before its purpose runs. Any job that the purpose queues then goes behind
    // the rest and is handled in this same loop once its pixels arrive.
    readbacks::GpuJob job = std::move(gpu_jobs_.front());
    gpu_jobs_.pop_front();
    readbacks::ReadResult result =
        readbacks::read_mapped(std::move(polled), uint32_t(job.pixels->width()),
                               uint32_t(job.pixels->height()), job.unpremultiply);
    // The read-back's buffer goes before the job's purpose runs, which may start another.
    job.pixels.reset();
    std::visit([&](auto& purpose) { complete(purpose, std::move(result)); }, job.purpose);
  }
}

void Engine::fail_gpu_jobs(const std::string& error) {
  // The queue is moved out and the member cleared, so jobs queued by the completions below land in
  // the empty member queue and this call does not fail them.
  readbacks::Queue jobs = std::move(gpu_jobs_);
  gpu_jobs_.clear();
  for (readbacks::GpuJob& job : jobs) {
    job.pixels.reset();
    std::visit([&](auto& purpose) { complete(purpose, error); }, job.purpose);
  }
}

void Engine::complete(readbacks::StillImage& job, readbacks::ReadResult result) {
  if (const std::string* error = read_error(result)) {
    // A failed still export is shown to the user as an error, while a failed thumbnail or preview
    // is only logged.
    emit(ev::Error{"export failed: " + *error});
    return;
  }
  RgbaImage& image = std::get<RgbaImage>(result);
  if (job.watermark)
    image_ops::blend_overlay(image, image_ops::make_watermark_overlay(image.width, image.height));
  const std::vector<uint8_t> bytes =
      job.jpeg ? jpeg::encode(image, export_frame::jpeg_quality(job.quality)) : png::encode(image);
  // An encoder that returns no bytes counts as a failure, and nothing is exported.
  if (bytes.empty()) {
    emit(ev::Error{std::string("export encode failed: ") + (job.jpeg ? "JPEG" : "PNG") +
                   " encoder gave no bytes"});
    return;
  }
  emit(ev::ImageExported{base64::encode(bytes), image.width, image.height,
                         job.jpeg ? "jpeg" : "png"});
}

void Engine::complete(readbacks::ProjectThumbnail& job, readbacks::ReadResult result) {
  if (const std::string* error = read_error(result)) {
    diag::line("[ENGINE] project thumbnail failed: " + *error);
    return;
  }
  emit(ev::ProjectThumbnail{
      image_ops::downscale_png_b64(std::get<RgbaImage>(result), job.max_size)});
}

void Engine::complete(readbacks::SharePreview& job, readbacks::ReadResult result) {
  if (const std::string* error = read_error(result)) {
    diag::line("[ENGINE] share preview failed: " + *error);
    return;
  }
  emit(ev::SharePreviewFrame{
      image_ops::downscale_png_b64(std::get<RgbaImage>(result), job.max_size)});
}

void Engine::complete(readbacks::LayerThumbnail& job, readbacks::ReadResult result) {
  if (const std::string* error = read_error(result)) {
    diag::line("[ENGINE] layer thumbnail failed: " + *error);
    return;
  }
  emit(ev::LayerThumbnail{std::move(job.layer_id),
                          image_ops::downscale_png_b64(std::get<RgbaImage>(result), job.max_size)});
}

void Engine::complete(readbacks::ColorPick& job, readbacks::ReadResult result) {
  if (const std::string* error = read_error(result)) {
    diag::line("[ENGINE] colour pick failed: " + *error);
    return;
  }
  // Only bytes 0 to 2 (red, green, blue) are used and alpha is ignored. For example, 255, 128, 0
  // becomes "#FF8000", and the 7 characters plus the terminator fit text[8].
  const std::vector<uint8_t>& pixel = std::get<RgbaImage>(result).pixels;
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", pixel[0], pixel[1], pixel[2]);
  // This is kept so that sample_color can answer preview picks while a read-back is in flight.
  last_picked_color_ = text;
  emit(ev::ColorPicked{text, job.preview, job.x, job.y});
}

void Engine::complete(readbacks::FloodFill& job, readbacks::ReadResult result) {
  // Errors are passed on as well: the fill's own deliver handles both outcomes.
  job.deliver(std::move(result));
}

// Every frame job shares one strip, and frames are added in completion order. With expected 4, the
// strip is answered after the fourth frame arrives.
void Engine::complete(readbacks::BrushPreviewFrame& job, readbacks::ReadResult result) {
  readbacks::BrushPreviewFrames& strip = *job.strip;
  // The frames after a failed one are dropped: the strip was answered with those before it.
  if (strip.answered) return;
  if (const std::string* error = read_error(result)) {
    diag::line("[ENGINE] brush preview " + strip.id + " failed: " + *error);
    answer_brush_preview(strip);
    return;
  }
  strip.frames.push_back(image_ops::downscale_png_b64(std::get<RgbaImage>(result), 512));
  if (strip.frames.size() >= strip.expected) answer_brush_preview(strip);
}

void Engine::answer_brush_preview(readbacks::BrushPreviewFrames& strip) {
  strip.answered = true;
  // The id and frames are moved out; any later frame of this strip stops at the answered check.
  emit(ev::BrushPreviewRendered{std::move(strip.id), std::move(strip.frames)});
}

// Textures are updated and the composite layers collected before the frame copies
// composite_layers_.
CompositeFrame Engine::canvas_frame() {
  update_layer_textures();
  // The canvas as it looks at the clock: every moving stroke is up to date, whatever the throttle.
  refresh_animated_strokes(Throttle{});
  collect_composite_layers();
  CompositeFrame frame;
  frame.background = scene_.background;
  frame.canvas = scene_.canvas;
  frame.layers = composite_layers_;
  return frame;
}

void Engine::sample_color(float x, float y, bool preview) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const StrokePoint point = screen_to_canvas(x, y);
  // The right and bottom edges are excluded. On an 800-wide canvas x = 799.5 passes and truncates
  // to pixel 799, while x = 800 is rejected.
  if (!(point.x >= 0 && point.y >= 0 && point.x < float(scene_.canvas.width) &&
        point.y < float(scene_.canvas.height)))
    return;
  // At most one preview read-back is in flight; meanwhile the pointer moves with the last colour.
  if (preview && readbacks::preview_pick_queued(gpu_jobs_)) {
    // If no colour has been picked yet, a preview request made while a pick is in flight emits
    // nothing.
    if (last_picked_color_) emit(ev::ColorPicked{*last_picked_color_, true, x, y});
    return;
  }
  if (!renderer_) return;
  std::unique_ptr<PixelsInFlight> pixels =
      renderer_->read_canvas_pixel(canvas_frame(), uint32_t(point.x), uint32_t(point.y));
  if (!pixels) return;
  queue_gpu_job(std::move(pixels), true, readbacks::ColorPick{preview, x, y});
}

}  // namespace scrivel
