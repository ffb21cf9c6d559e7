// Linked when the engine is built without its renderer: no surface can be made.
#include "binding/renderer_factory.h"

namespace scrivel {

RendererBuildStart start_webgl2_renderer_build(const SurfaceRequest&) {
  return {nullptr, "this engine build has no renderer"};
}

}  // namespace scrivel
