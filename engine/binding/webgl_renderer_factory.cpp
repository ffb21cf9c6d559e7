// The binding's surface request goes to the WebGL2 renderer on the worker's OffscreenCanvas.
#include "binding/renderer_factory.h"
#include "renderer/webgl_context.h"

namespace scrivel {

RendererBuildStart start_webgl2_renderer_build(const SurfaceRequest& request) {
  auto started = start_webgl_renderer_build(reinterpret_cast<uintptr_t>(request.canvas.as_handle()),
                                            request.surface_width, request.surface_height);
  if (auto* error = std::get_if<std::string>(&started)) return {nullptr, std::move(*error)};
  return {std::get<std::unique_ptr<PendingRendererBuild>>(std::move(started)), {}};
}

}  // namespace scrivel
