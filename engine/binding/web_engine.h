// WebEngine: the engine's outward object in the web build. Plain values cross the boundary:
// texts, numbers, byte arrays and one OffscreenCanvas. Results are integer codes; only
// `attach_canvas` throws by design, and any internal fault aborts the call with a thrown error
// after the fault reporter has written its message.
#pragma once

#include <emscripten/val.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine.h"

namespace scrivel {

namespace web_code {
inline constexpr int kSuccess = 0;
inline constexpr int kWritten = 1;
inline constexpr int kSkipped = 0;
inline constexpr int kNoEngineForSave = -1;
inline constexpr int kNoEngine = -2;
inline constexpr int kRejected = -3;
}  // namespace web_code

class WebEngine {
 public:
  WebEngine();

  void init(uint32_t canvas_width, uint32_t canvas_height);
  void attach_canvas(emscripten::val canvas, uint32_t surface_width, uint32_t surface_height,
                     float view_width, float view_height, bool use_webgl2);
  int command(const std::string& json);
  void touch(uint8_t phase, float x, float y, float pressure, float tilt, float azimuth);
  void render_frame(float time);
  std::string drain_events();
  int save_project_file(const std::string& path, const std::string& meta_json,
                        const std::string& project_id, bool allow_empty);
  int renderer_state();
  bool gpu_work_pending();
  void release_surface();

 private:
  // Runs one operation: refuses re-entrance, reports faults and turns failures into thrown
  // JavaScript errors once the object is consistent again.
  template <class Body>
  void guarded(const char* operation, Body&& body);

  std::unique_ptr<Engine> engine_;
  bool busy_ = false;
};

// The module's file table. `fs_put` takes an ArrayBuffer or any typed-array view (the bytes it
// views); anything else is refused with a diagnostic line and false.
bool fs_put(const std::string& path, const emscripten::val& bytes);
emscripten::val fs_take(const std::string& path);
emscripten::val fs_list(const std::string& directory);
uint32_t fs_total_bytes();

}  // namespace scrivel
