/*
 * Creates an EGL context and a GlRenderer on it, and on failure prints the error string held by
 * whichever variant step returned one, so a broken GPU setup shows its cause.
 */
#include <gtest/gtest.h>

#include "renderer/egl/egl_context.h"
#include "renderer/gl_renderer.h"

TEST(Smoke, Builds) {
  auto context = scrivel::create_egl_context();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<scrivel::GlContext>>(context))
      << std::get<std::string>(context);
  auto renderer = scrivel::GlRenderer::create(
      std::move(std::get<std::unique_ptr<scrivel::GlContext>>(context)));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<scrivel::GlRenderer>>(renderer))
      << std::get<std::string>(renderer);
}
