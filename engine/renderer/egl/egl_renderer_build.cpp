/*
 * A one-shot PendingRendererBuild: the first poll creates the EGL context and a GlRenderer on it
 * and returns the result, and every later poll returns nothing.
 */
#include "renderer/egl/egl_renderer_build.h"

#include "renderer/egl/egl_context.h"
#include "renderer/gl_renderer.h"

namespace scrivel {
namespace {

class EglRendererBuild final : public PendingRendererBuild {
 public:
  std::optional<Result> poll() override {
    if (taken_) return std::nullopt;
    taken_ = true;
    Result result;
    build(result);
    return result;
  }

 private:
  // A context error stops the build; otherwise the renderer's error or the renderer itself fills
  // the result.
  static void build(Result& result) {
    auto context = create_egl_context();
    if (auto* error = std::get_if<std::string>(&context)) {
      result.error = *error;
      return;
    }
    auto renderer = GlRenderer::create(std::move(std::get<std::unique_ptr<GlContext>>(context)));
    if (auto* error = std::get_if<std::string>(&renderer))
      result.error = *error;
    else
      result.renderer = std::move(std::get<std::unique_ptr<GlRenderer>>(renderer));
  }
  bool taken_ = false;
};

}  // namespace

std::unique_ptr<PendingRendererBuild> start_egl_renderer_build() {
  return std::make_unique<EglRendererBuild>();
}

}  // namespace scrivel
