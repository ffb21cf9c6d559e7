#include "binding/web_engine.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

#include "binding/renderer_factory.h"
#include "data/diag.h"
#include "data/memfs.h"

namespace scrivel {
namespace {

// An error of `attach_canvas` that the host is told about as it stands (not a fault).
class AttachError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void throw_js_error(const std::string& message) {
  emscripten::val::global("Error").new_(emscripten::val(message)).throw_();
}

std::string report_fault(const char* operation, const char* what) {
  std::string message = std::string("internal fault in ") + operation + ": " + what;
  diag::line("[ENGINE][ERR] " + message);
  return message;
}

// Faults that escape every handler (a throw from a destructor, a noexcept boundary) still get
// their message written before the runtime aborts.
void report_terminate() {
  std::string what = "unknown fault";
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& fault) {
      what = fault.what();
    } catch (...) {
    }
  }
  diag::line("[ENGINE][ERR] internal fault: " + what);
  std::abort();
}

}  // namespace

WebEngine::WebEngine() {
  static const bool fault_reporter_installed = [] {
    std::set_terminate(report_terminate);
    return true;
  }();
  (void)fault_reporter_installed;
}

template <class Body>
void WebEngine::guarded(const char* operation, Body&& body) {
  if (busy_)
    throw_js_error(std::string("WebEngine.") + operation +
                   " refused: another call of this engine is still running");
  busy_ = true;
  std::string error;
  try {
    body();
  } catch (const AttachError& failure) {
    error = failure.what();
  } catch (const std::exception& fault) {
    error = report_fault(operation, fault.what());
  } catch (...) {
    error = report_fault(operation, "unknown exception");
  }
  busy_ = false;
  if (!error.empty()) throw_js_error(error);
}

void WebEngine::init(uint32_t canvas_width, uint32_t canvas_height) {
  guarded("init", [&] {
    // A build still running for the old engine is abandoned with it.
    std::unique_ptr<Renderer> kept = engine_ ? engine_->take_renderer() : nullptr;
    engine_ = std::make_unique<Engine>(canvas_width, canvas_height);
    if (kept) engine_->set_renderer(std::move(kept));
  });
}

void WebEngine::attach_canvas(emscripten::val canvas, uint32_t surface_width,
                              uint32_t surface_height, float view_width, float view_height,
                              bool use_webgl2) {
  guarded("attachCanvas", [&] {
    if (!engine_) throw AttachError("engine not initialized");
    // The engine's only backend is WebGL2, and a WebGL2 context belongs to the canvas it was
    // made on: a kept renderer cannot adopt the new canvas, so every attach builds a new one,
    // whichever backend the host asked for.
    (void)use_webgl2;
    // Pointer input maps through the view size even when no surface can be made.
    engine_->set_view_size(view_width, view_height);
    engine_->set_surface_size(surface_width, surface_height);
    if (engine_->has_renderer()) engine_->set_renderer(nullptr);
    // A build whose surface was released since it started would only draw into a canvas that
    // is gone: the new canvas gets a build of its own, which replaces it.
    if (engine_->renderer_build_pending_for_surface()) return;
    RendererBuildStart start = start_webgl2_renderer_build(
        SurfaceRequest{std::move(canvas), surface_width, surface_height, view_width, view_height});
    if (!start.build) throw AttachError("surface: " + start.surface_error);
    engine_->start_renderer_build(std::move(start.build));
  });
}

int WebEngine::command(const std::string& json) {
  int code = web_code::kNoEngine;
  guarded("command", [&] {
    if (!engine_) return;
    code = engine_->handle_command_json(json) ? web_code::kRejected : web_code::kSuccess;
  });
  return code;
}

void WebEngine::touch(uint8_t phase, float x, float y, float pressure, float tilt, float azimuth) {
  guarded("touch", [&] {
    if (!engine_) return;
    switch (phase) {
      case 1:
        engine_->touch_move(x, y, pressure, tilt, azimuth);
        break;
      case 2:
        engine_->touch_end();
        break;
      case 3:
        engine_->touch_cancel();
        break;
      default:
        break;
    }
  });
}

void WebEngine::render_frame(float time) {
  guarded("renderFrame", [&] {
    if (engine_) engine_->render_frame(time);
  });
}

std::string WebEngine::drain_events() {
  std::string events = "[]";
  guarded("drainEvents", [&] {
    if (engine_) events = engine_->drain_events();
  });
  return events;
}

int WebEngine::save_project_file(const std::string& path, const std::string& meta_json,
                                 const std::string& project_id, bool allow_empty) {
  int code = web_code::kNoEngineForSave;
  guarded("saveProjectFile", [&] {
    if (!engine_) return;
    const ev::ProjectFileSaved saved = engine_->save_project_file(
        cmd::SaveProjectToFile{path, meta_json, allow_empty, project_id});
    code = saved.written ? web_code::kWritten
           : saved.error ? web_code::kRejected
                         : web_code::kSkipped;
  });
  return code;
}

int WebEngine::renderer_state() {
  int state = static_cast<int>(RendererState::None);
  guarded("rendererState", [&] {
    if (engine_) state = static_cast<int>(engine_->renderer_state());
  });
  return state;
}

bool WebEngine::gpu_work_pending() {
  bool pending = false;
  guarded("gpuWorkPending", [&] {
    if (engine_) pending = engine_->gpu_work_pending();
  });
  return pending;
}

void WebEngine::release_surface() {
  guarded("releaseSurface", [&] {
    if (engine_) engine_->release_surface();
  });
}

bool fs_put(const std::string& path, const emscripten::val& bytes) {
  using emscripten::val;
  auto refuse = [&](const char* why) {
    diag::line("[FS][ERR] fsPut " + path + " refused: " + why);
    return false;
  };
  // The type tag is read rather than `instanceof`, so a buffer from another realm counts too.
  const bool is_buffer = val::global("Object")["prototype"]["toString"].call<std::string>(
                             "call", bytes) == "[object ArrayBuffer]";
  if (!is_buffer && !val::global("ArrayBuffer").call<bool>("isView", bytes))
    return refuse("the bytes are neither an ArrayBuffer nor a typed-array view");
  const val buffer = is_buffer ? bytes : bytes["buffer"];
  // A buffer transferred away keeps nothing: storing it would store an empty file in its place.
  if (buffer["detached"].isTrue()) return refuse("the bytes were transferred away");
  const size_t offset = is_buffer ? 0 : bytes["byteOffset"].as<size_t>();
  memfs::Bytes copy(bytes["byteLength"].as<size_t>());
  // Exactly the bytes in view: a typed array of wider elements (or a DataView) is copied byte
  // for byte, never converted element by element.
  if (!copy.empty())
    val(emscripten::typed_memory_view(copy.size(), copy.data()))
        .call<void>("set", val::global("Uint8Array").new_(buffer, offset, copy.size()));
  memfs::put(path, std::move(copy));
  return true;
}

emscripten::val fs_take(const std::string& path) {
  std::optional<memfs::Bytes> bytes = memfs::take(path);
  if (!bytes) return emscripten::val::undefined();
  // A standalone copy: the view into wasm memory would be invalidated by the next growth.
  return emscripten::val::global("Uint8Array")
      .new_(emscripten::val(emscripten::typed_memory_view(bytes->size(), bytes->data())));
}

emscripten::val fs_list(const std::string& directory) {
  emscripten::val paths = emscripten::val::array();
  for (const std::string& path : memfs::list(directory)) paths.call<void>("push", path);
  return paths;
}

uint32_t fs_total_bytes() {
  return static_cast<uint32_t>(
      std::min<uint64_t>(memfs::total_bytes(), std::numeric_limits<uint32_t>::max()));
}

}  // namespace scrivel
