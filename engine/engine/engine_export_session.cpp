// Animated exports inside the frame tick: a begin command sets up the session (cancelling any
// running one), and each tick takes it one step: the pending frame's pixels, once they have
// arrived, go through the session, then the next frame is rendered and its read-back started. At
// most one read-back is in flight, so the interface stays responsive while a long export runs.
#include <string>
#include <utility>

#include "engine/engine.h"
#include "engine/export_session.h"

namespace scrivel {

void Engine::apply(cmd::BeginGifExport& c) {
  cancel_gif_export();
  begin_export(gif_export::start_gif(c, scene_.canvas));
}

void Engine::apply(cmd::BeginApngExport& c) {
  cancel_gif_export();
  begin_export(gif_export::start_apng(c, scene_.canvas));
}

void Engine::apply(cmd::BeginStickerExport& c) {
  cancel_gif_export();
  bool pixel_art = false;
  for (const Layer& layer : scene_.layers)
    for (const StrokeData& stroke : layer.strokes)
      pixel_art = pixel_art || stroke_brush(stroke).pixelate.has_value();
  begin_export(gif_export::start_sticker(c, scene_.canvas, pixel_art));
}

void Engine::apply(cmd::BeginFrameSequenceExport& c) {
  cancel_gif_export();
  begin_export(gif_export::start_frame_sequence(c));
}

void Engine::apply(cmd::CancelGifExport&) {
  cancel_gif_export();
}

void Engine::begin_export(gif_export::Started started) {
  if (auto* error = std::get_if<std::string>(&started)) {
    emit_gif_failed(std::move(*error));
    return;
  }
  export_session_ = std::move(std::get<0>(started));
}

void Engine::cancel_gif_export() {
  if (!export_session_) return;
  const std::unique_ptr<gif_export::GifExportSession> session = std::move(export_session_);
  session->pending.reset();
  gif_export::discard_output(*session);
}

void Engine::fail_export(std::string message) {
  // What was written so far stays in the file table.
  export_session_.reset();
  emit_gif_failed(std::move(message));
}

void Engine::abandon_export_read(const std::string& error) {
  if (!export_session_ || !export_session_->pending) return;
  fail_export(gif_export::frame_label(*export_session_) + ": " + error);
}

void Engine::advance_export() {
  if (!export_session_) return;
  gif_export::GifExportSession& session = *export_session_;
  if (session.pending) {
    std::optional<std::vector<uint8_t>> polled = session.pending->poll();
    if (!polled) return;
    const auto width = uint32_t(session.pending->width());
    const auto height = uint32_t(session.pending->height());
    session.pending.reset();
    const uint32_t written = session.frame;
    if (auto error = gif_export::consume_frame(
            session,
            readbacks::read_mapped(std::move(polled), width, height, session.transparent))) {
      fail_export(std::move(*error));
      return;
    }
    if (session.frame != written) emit(ev::GifExportProgress{session.frame, session.timing.frames});
    if (session.frame >= session.timing.frames) {
      auto finished = gif_export::finish(session);
      export_session_.reset();
      if (auto* error = std::get_if<std::string>(&finished))
        emit_gif_failed(std::move(*error));
      else
        emit(std::move(std::get<EngineEvent>(finished)));
      return;
    }
  }
  const gif_export::FramePlan plan = gif_export::next_frame(session);
  ExportFrameRequest request;
  request.transparent = session.transparent;
  request.progress = plan.progress;
  request.effect_loop_length = plan.effect_loop_length;
  StartedRead read =
      export_frame_with_motion(Motion{plan.time, session.speed, session.wiggle}, request);
  if (auto* error = std::get_if<std::string>(&read)) {
    fail_export(gif_export::frame_label(session) + ": " + *error);
    return;
  }
  session.pending = std::move(std::get<0>(read));
}

}  // namespace scrivel
