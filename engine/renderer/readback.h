// Asynchronous read-back of a framebuffer rectangle to tight RGBA bytes. The pixels are packed
// into a buffer on the GPU and a fence is inserted; `poll` checks the fence without waiting, so a
// frame never blocks on a read-back. Natively the buffer is mapped; on the web (where buffers
// cannot be mapped for reading) the bytes are fetched with glGetBufferSubData.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "renderer/gl.h"
#include "renderer/renderer_api.h"

namespace scrivel {

class PixelReadback final : public PixelsInFlight {
 public:
  // Reads rows y..y+height of the framebuffer's colour attachment. Rows come bottom-up in GL
  // terms, that is in ascending y.
  PixelReadback(GLuint framebuffer, int x, int y, int width, int height);
  ~PixelReadback() override;
  PixelReadback(PixelReadback&& other) noexcept;
  PixelReadback& operator=(PixelReadback&& other) noexcept;
  PixelReadback(const PixelReadback&) = delete;
  PixelReadback& operator=(const PixelReadback&) = delete;

  // The pixels once the GPU has written them (then the read-back is spent); nothing before.
  // An empty vector means the buffer could not be read.
  std::optional<std::vector<uint8_t>> poll() override;
  int width() const override { return width_; }
  int height() const override { return height_; }

 private:
  void reset();

  GLuint buffer_ = 0;
  GLsync fence_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace scrivel
