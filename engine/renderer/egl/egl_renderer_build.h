// A renderer build on the headless EGL context, for the engine's pending-build path. Natively
// the build runs synchronously inside the first poll, so the engine's build time covers it.
#pragma once

#include <memory>

#include "renderer/renderer_api.h"

namespace scrivel {

std::unique_ptr<PendingRendererBuild> start_egl_renderer_build();

}  // namespace scrivel
