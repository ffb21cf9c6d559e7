// The renderer's lifecycle (attach, build, release, hand-over), the surface and view sizes, and
// canvas read-back.
#include "engine/engine.h"

#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "data/diag.h"
#include "engine/engine_detail.h"

namespace scrivel {

void Engine::set_view_size(float width, float height) {
  // A non-finite or non-positive size is ignored and the last view size stays.
  if (std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)
    view_size_ = ViewSize{width, height};
}

void Engine::set_surface_size(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) {
    diag::line("[ENGINE] surface size " + std::to_string(width) + "x" + std::to_string(height) +
               " ignored");
    return;
  }
  const SurfaceSize size{width, height};
  // presents_on_surface_ is reset only when the size actually changes.
  if (surface_size_ == size) return;
  surface_size_ = size;
  presents_on_surface_ = 0;
}

void Engine::set_renderer(std::unique_ptr<Renderer> renderer) {
  // GPU errors from the outgoing renderer are added to the total before it is replaced.
  if (renderer_) gpu_errors_ += renderer_->take_gpu_errors();
  // Read-backs belong to the renderer they were started on.
  if (renderer_ != renderer) {
    fail_gpu_jobs("renderer not ready");
    abandon_export_read("renderer not ready");
  }
  // This runs while renderer_ is still the old renderer, so drop_pose_set reaches the renderer
  // that holds the sets.
  reset_pose_cycle();
  renderer_ = std::move(renderer);
  bakes_.image_uploads.clear();
  // Detaching (a null renderer) stops here, after the jobs, the pose cycle and the image uploads
  // have been cleared.
  if (!renderer_) return;
  renderer_->set_low_memory(low_memory_);
  renderer_->set_canvas_size(scene_.canvas);
  renderer_flags_applied_ = false;
  renderer_failure_.reset();
  // A new renderer holds none of the earlier bakes, so every bake is marked dirty and the pending
  // new strokes are dropped.
  dirty_bakes_.mark_all();
  bakes_.new_strokes.clear();
  presents_on_surface_ = 0;
  ++command_counter_;
}

void Engine::start_renderer_build(std::unique_ptr<PendingRendererBuild> build) {
  pending_renderer_ = std::move(build);
  pending_renderer_started_ = std::chrono::steady_clock::now();
  // If release_surface runs during the build, the generation changes and the new renderer is
  // treated as not attached when it arrives.
  pending_renderer_generation_ = surface_generation_;
}

void Engine::poll_pending_renderer() {
  if (!pending_renderer_) return;
  auto result = pending_renderer_->poll();
  // While the build is still running, poll gives nothing and the build is kept.
  if (!result) return;
  pending_renderer_.reset();
  const float build_ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() -
                                                                  pending_renderer_started_)
                             .count();
  if (result->renderer) {
    const bool attached = pending_renderer_generation_ == surface_generation_;
    std::string backend = result->renderer->backend_name();
    std::string adapter = result->renderer->adapter_name();
    diag::line("[MorvoEngine] Renderer ready in " + std::to_string(build_ms) + " ms (" + backend +
               " / " + adapter + ", attached: " + bool_text(attached) + ")");
    set_renderer(std::move(result->renderer));
    // Its canvas went away with the released surface: it must not draw there.
    if (!attached) renderer_->release_surface();
    emit(ev::RendererReady{std::move(backend), std::move(adapter), build_ms, attached});
  } else {
    std::string message = result->error.empty()
                              ? std::string("renderer build thread died without a result")
                              : result->error;
    diag::line("[MorvoEngine] Renderer build FAILED after " + std::to_string(build_ms) +
               " ms: " + message);
    // Kept so that renderer_state reports Failed until a renderer is set.
    renderer_failure_ = message;
    emit(ev::RendererFailed{std::move(message)});
  }
}

void Engine::release_surface() {
  // The generation is bumped even without a renderer, so a build in flight learns that the surface
  // went away.
  ++surface_generation_;
  if (renderer_) renderer_->release_surface();
}

std::unique_ptr<Renderer> Engine::take_renderer() {
  release_surface();
  // This leaves renderer_ null, so renderer_state reports None or Failed afterwards.
  return std::move(renderer_);
}

RendererState Engine::renderer_state() const {
  if (renderer_)
    return renderer_->has_surface() ? RendererState::Attached : RendererState::Detached;
  // Failed is reported only while no newer build is pending; set_renderer clears the failure.
  if (!pending_renderer_ && renderer_failure_) return RendererState::Failed;
  return RendererState::None;
}

void Engine::apply(cmd::Resize& c) {
  // The surface is sized in device pixels at the next frame; the view size (screen points) maps
  // pointer input and the camera onto the whole surface.
  set_surface_size(c.width, c.height);
  if (c.view_width && c.view_height && *c.view_width > 0 && *c.view_height > 0)
    set_view_size(*c.view_width, *c.view_height);
}

void Engine::apply(cmd::SetCanvasSize& c) {
  // The pose sets were drawn for the old canvas (its size is part of their content key), so they
  // are dropped before the canvas changes.
  reset_pose_cycle();
  scene_.canvas = clamp_canvas_dims(c.width, c.height);
  if (renderer_) renderer_->set_canvas_size(scene_.canvas);
  dirty_bakes_.mark_all();
}

std::unique_ptr<PixelsInFlight> Engine::read_canvas() {
  // With no renderer there is nothing to read, and null is returned.
  if (!renderer_) return nullptr;
  return renderer_->read_canvas(canvas_frame(), 1);
}

}  // namespace scrivel
