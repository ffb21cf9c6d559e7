// A WebGL2 context on an OffscreenCanvas handed over by the worker (wasm build only).
#pragma once

#ifdef __EMSCRIPTEN__

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "renderer/gl_context.h"
#include "renderer/renderer_api.h"

namespace scrivel {

// `canvas_handle` is the embind handle of the OffscreenCanvas (`val::as_handle()`).
std::variant<std::unique_ptr<GlContext>, std::string> create_webgl_context(uintptr_t canvas_handle);

// Makes the context on the canvas at once (an error text when the canvas cannot give one), sizes
// the canvas to the surface size in device pixels (a size of 0 keeps the canvas as it is) and
// builds the renderer on it at the build's first poll.
std::variant<std::unique_ptr<PendingRendererBuild>, std::string> start_webgl_renderer_build(
    uintptr_t canvas_handle, uint32_t surface_width, uint32_t surface_height);

}  // namespace scrivel

#endif
