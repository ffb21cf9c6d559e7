// The binding's way to the WebGL2 renderer (`webgl_renderer_factory.cpp`).
#pragma once

#include <emscripten/val.h>

#include <cstdint>
#include <memory>
#include <string>

#include "renderer/renderer_api.h"

namespace scrivel {

// The drawing surface handed over by the host: an OffscreenCanvas and its sizes.
struct SurfaceRequest {
  emscripten::val canvas;
  uint32_t surface_width = 0, surface_height = 0;  // device pixels
  float view_width = 0, view_height = 0;           // interface pixels
};

struct RendererBuildStart {
  std::unique_ptr<PendingRendererBuild> build;  // null when the surface could not be made
  std::string surface_error;                    // the platform's text when it could not
};

// Creates the surface on the canvas at once, sized to the surface size, and starts the
// asynchronous build on it. The build runs on the calling thread's event loop; the frame tick
// collects it through `poll`.
RendererBuildStart start_webgl2_renderer_build(const SurfaceRequest& request);

}  // namespace scrivel
