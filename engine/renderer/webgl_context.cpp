#ifdef __EMSCRIPTEN__

#include "renderer/webgl_context.h"

#include <emscripten/html5_webgl.h>

#include "renderer/gl.h"

extern "C" {
// engine/renderer/webgl_context.js
int scrivel_webgl2_create_context(uintptr_t canvas_handle);
void scrivel_webgl2_resize_canvas(int context, uint32_t width, uint32_t height);
}

namespace scrivel {
namespace {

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
  void resize_window_surface(uint32_t width, uint32_t height) override {
    scrivel_webgl2_resize_canvas(handle_, width, height);
  }
  void make_current() override { emscripten_webgl_make_context_current(handle_); }

 private:
  int handle_;
};

}  // namespace

std::variant<std::unique_ptr<GlContext>, std::string> create_webgl_context(
    uintptr_t canvas_handle) {
  const int handle = scrivel_webgl2_create_context(canvas_handle);
  if (handle <= 0) return std::string("WebGL2 is unavailable on this canvas");
  if (emscripten_webgl_make_context_current(handle) != EMSCRIPTEN_RESULT_SUCCESS) {
    emscripten_webgl_destroy_context(handle);
    return std::string("the WebGL2 context cannot be made current");
  }
  return std::unique_ptr<GlContext>(std::make_unique<WebGlContext>(handle));
}

}  // namespace scrivel

#endif
