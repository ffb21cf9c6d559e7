/*
 * Builds the WebGL2 side of the renderer: a handle from the JavaScript helper becomes a
 * WebGlContext that owns it, and start_webgl_renderer_build wraps that context in a pending build
 * whose first poll creates the GlRenderer. The context is made current when it is created and
 * sized before the build is handed out, so the canvas already has its surface size before any GL
 * object is made.
 */
#ifdef __EMSCRIPTEN__

#include "renderer/webgl_context.h"

#include <emscripten/html5_webgl.h>

#include "renderer/gl.h"
#include "renderer/gl_renderer.h"

extern "C" {
// engine/renderer/webgl_context.js
int scrivel_webgl2_create_context(uintptr_t canvas_handle);
void scrivel_webgl2_set_canvas_size(int context_handle, uint32_t width, uint32_t height);
}

namespace scrivel {
namespace {

// Owns one context handle, which is destroyed with the object; copying is deleted so no two
// objects destroy the same handle.
class WebGlContext final : public GlContext {
 public:
  explicit WebGlContext(int handle) : handle_(handle) {}
  ~WebGlContext() override { emscripten_webgl_destroy_context(handle_); }
  WebGlContext(const WebGlContext&) = delete;
  WebGlContext& operator=(const WebGlContext&) = delete;

  std::string backend_name() const override { return "WebGL2"; }
  std::string renderer_name() const override {
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "unknown";
  }
  bool has_window_surface() const override { return true; }
  // A drawing buffer that reports a zero or negative size is given as 1, so callers never get an
  // empty surface.
  void window_surface_size(uint32_t& width, uint32_t& height) const override {
    int w = 0, h = 0;
    emscripten_webgl_get_drawing_buffer_size(handle_, &w, &h);
    width = uint32_t(w > 0 ? w : 1);
    height = uint32_t(h > 0 ? h : 1);
  }
  // The canvas is only written when the size changes: every write clears its drawing buffer.
  void resize_window_surface(uint32_t width, uint32_t height) override {
    // Zero sizes are ignored, and because the asked size starts at 0, the first non-zero request
    // always reaches the canvas.
    if (width == 0 || height == 0 || (width == asked_width_ && height == asked_height_)) return;
    scrivel_webgl2_set_canvas_size(handle_, width, height);
    asked_width_ = width;
    asked_height_ = height;
  }
  void make_current() override { emscripten_webgl_make_context_current(handle_); }
  // The browser answers getError only after its GPU process has run every command sent before.
  bool error_reads_wait_for_gpu() const override { return true; }

 private:
  int handle_;
  uint32_t asked_width_ = 0, asked_height_ = 0;
};

// The context exists from the start (it is the surface); programs, buffers and the rest are
// built at the first poll, inside a frame tick.
class WebGlRendererBuild final : public PendingRendererBuild {
 public:
  explicit WebGlRendererBuild(std::unique_ptr<GlContext> context) : context_(std::move(context)) {}
  // Returns nothing while no context is held; otherwise the context goes to GlRenderer::create,
  // and either its error text or the renderer fills the result.
  std::optional<Result> poll() override {
    if (!context_) return std::nullopt;
    Result result;
    auto renderer = GlRenderer::create(std::move(context_));
    if (auto* error = std::get_if<std::string>(&renderer))
      result.error = *error;
    else
      result.renderer = std::move(std::get<std::unique_ptr<GlRenderer>>(renderer));
    return result;
  }

 private:
  std::unique_ptr<GlContext> context_;
};

}  // namespace

std::variant<std::unique_ptr<PendingRendererBuild>, std::string> start_webgl_renderer_build(
    uintptr_t canvas_handle, uint32_t surface_width, uint32_t surface_height) {
  auto context = create_webgl_context(canvas_handle);
  if (auto* error = std::get_if<std::string>(&context)) return *error;
  auto& made = std::get<std::unique_ptr<GlContext>>(context);
  // A 0 in either dimension is dropped by the early return in resize_window_surface, so the canvas
  // keeps its size.
  made->resize_window_surface(surface_width, surface_height);
  return std::unique_ptr<PendingRendererBuild>(
      std::make_unique<WebGlRendererBuild>(std::move(made)));
}

std::variant<std::unique_ptr<GlContext>, std::string> create_webgl_context(
    uintptr_t canvas_handle) {
  const int handle = scrivel_webgl2_create_context(canvas_handle);
  // The helper gives a handle of 0 or less when no context could be made.
  if (handle <= 0) return std::string("WebGL2 is unavailable on this canvas");
  // A context that cannot be made current is destroyed at once, so the failed call leaves no
  // context behind.
  if (emscripten_webgl_make_context_current(handle) != EMSCRIPTEN_RESULT_SUCCESS) {
    emscripten_webgl_destroy_context(handle);
    return std::string("the WebGL2 context cannot be made current");
  }
  return std::unique_ptr<GlContext>(std::make_unique<WebGlContext>(handle));
}

}  // namespace scrivel

#endif
