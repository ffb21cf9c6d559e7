/*
 * Builds a headless OpenGL ES 3.0 context on Mesa's surfaceless EGL platform: it looks up the
 * platform-display extension, initialises the display, binds the ES API, picks an ES3 pbuffer
 * config, creates a 3.0 context and makes it current with no surface. A failed step returns
 * egl_error's message after undoing what the earlier steps set up. EglContext then owns the
 * context and reports no window surface, so the renderer draws into its own framebuffers.
 */
#include "renderer/egl/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <cstdio>

#include "renderer/gl.h"

#if defined(__SANITIZE_ADDRESS__)
// Set under AddressSanitizer, detected through GCC's macro or Clang's __has_feature.
#define SCRIVEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCRIVEL_ASAN 1
#endif
#endif

namespace scrivel {
namespace {

class EglContext final : public GlContext {
 public:
  EglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
  // The display is not terminated: the surfaceless platform hands every context of the process
  // the same display, and terminating it would end the other renderers' contexts as well.
  ~EglContext() override {
    // Releases the context from this thread before destroying it.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;

  std::string backend_name() const override {
    // glGetString can return null; the name then falls back to "OpenGL ES".
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string("EGL ") + eglQueryString(display_, EGL_VERSION) + " / " +
           (version ? version : "OpenGL ES");
  }
  std::string renderer_name() const override {
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "unknown";
  }
  bool has_window_surface() const override { return false; }
  void window_surface_size(uint32_t& width, uint32_t& height) const override { width = height = 0; }
  void resize_window_surface(uint32_t, uint32_t) override {}
  void make_current() override {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
  }
  bool error_reads_wait_for_gpu() const override { return false; }

 private:
  EGLDisplay display_;
  EGLContext context_;
};

std::string egl_error(const char* step) {
  char code[16];
  // eglGetError reports the latest failure, so this must run right after the failing call; code
  // 0x3003 formats as "<step> failed (EGL error 0x3003)".
  std::snprintf(code, sizeof code, "0x%04X", unsigned(eglGetError()));
  return std::string(step) + " failed (EGL error " + code + ")";
}

}  // namespace

std::variant<std::unique_ptr<GlContext>, std::string> create_egl_context() {
#ifdef SCRIVEL_ASAN
  // Mesa's driver loaded before EGL stays mapped for good, so the leak checker can still
  // symbolise its allocations at exit and does not report them.
  dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
  // The extension entry point is fetched at run time; a null pointer means the EGL library does
  // not offer it.
  auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_platform_display) return std::string("eglGetPlatformDisplayEXT is unavailable");
  EGLDisplay display =
      get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return egl_error("eglGetPlatformDisplayEXT");
  if (!eglInitialize(display, nullptr, nullptr)) return egl_error("eglInitialize");
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    eglTerminate(display);
    return egl_error("eglBindAPI");
  }
  const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                      EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint config_count = 0;
  // Only one config is requested; a call that succeeds with zero matches is still treated as
  // failure.
  if (!eglChooseConfig(display, config_attributes, &config, 1, &config_count) || config_count < 1) {
    eglTerminate(display);
    return egl_error("eglChooseConfig");
  }
  const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                       EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) {
    eglTerminate(display);
    return egl_error("eglCreateContext");
  }
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    // The message is taken before eglDestroyContext and eglTerminate, which could replace the
    // pending error code.
    std::string error = egl_error("eglMakeCurrent");
    eglDestroyContext(display, context);
    eglTerminate(display);
    return error;
  }
  return std::unique_ptr<GlContext>(std::make_unique<EglContext>(display, context));
}

}  // namespace scrivel
