// A current OpenGL ES 3.0 context and what the renderer may know about where it came from. The
// renderer draws through whichever context it is given and never asks which kind it is.
#pragma once

#include <cstdint>
#include <string>

namespace scrivel {

class GlContext {
 public:
  virtual ~GlContext() = default;
  // "WebGL2" in the browser, the EGL/GLES name natively.
  virtual std::string backend_name() const = 0;
  // The GL renderer string.
  virtual std::string renderer_name() const = 0;
  // Whether framebuffer 0 is a drawing surface shown to the user (a canvas). Without one the
  // renderer keeps its own offscreen surface texture, one pixel per view point.
  virtual bool has_window_surface() const = 0;
  // The window surface's size in device pixels: its drawing buffer, which the platform may
  // keep smaller than asked for.
  virtual void window_surface_size(uint32_t& width, uint32_t& height) const = 0;
  // Asks for a window surface of this many device pixels; the contents are lost when the size
  // changes. Nothing without a window surface.
  virtual void resize_window_surface(uint32_t width, uint32_t height) = 0;
  virtual void make_current() = 0;
  // Whether reading the GL error flags waits until the GPU has done all the work sent so far (a
  // context whose GPU runs in another process), which makes each read a stall.
  virtual bool error_reads_wait_for_gpu() const = 0;
};

}  // namespace scrivel
