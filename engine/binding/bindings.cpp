// The module's JavaScript names. The object's `free` is embind's `delete()`.
#include <emscripten/bind.h>

#include "binding/web_engine.h"

// Registers WebEngine and the four file-table functions under the quoted JavaScript names; host
// code calls those names, not the C++ ones.
EMSCRIPTEN_BINDINGS(scrivel_web_engine) {
  using scrivel::WebEngine;
  // Only a default constructor is bound, so host code must call init first: until then the other
  // methods do nothing, return a fallback value, or (attachCanvas) throw.
  emscripten::class_<WebEngine>("WebEngine")
      .constructor<>()
      .function("init", &WebEngine::init)
      .function("attachCanvas", &WebEngine::attach_canvas)
      .function("command", &WebEngine::command)
      .function("touch", &WebEngine::touch)
      .function("renderFrame", &WebEngine::render_frame)
      .function("drainEvents", &WebEngine::drain_events)
      .function("saveProjectFile", &WebEngine::save_project_file)
      .function("rendererState", &WebEngine::renderer_state)
      .function("gpuWorkPending", &WebEngine::gpu_work_pending)
      .function("releaseSurface", &WebEngine::release_surface);
  emscripten::function("fsPut", &scrivel::fs_put);
  emscripten::function("fsTake", &scrivel::fs_take);
  emscripten::function("fsList", &scrivel::fs_list);
  emscripten::function("fsTotalBytes", &scrivel::fs_total_bytes);
}
