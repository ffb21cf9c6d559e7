// A headless OpenGL ES 3.0 context on Mesa's surfaceless EGL platform (llvmpipe without a GPU),
// for tests, benchmarks and scrivel-cli.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "renderer/gl_context.h"

namespace scrivel {

// The context, or the reason it could not be made.
std::variant<std::unique_ptr<GlContext>, std::string> create_egl_context();

}  // namespace scrivel
