/*
 * Reads a framebuffer rectangle into a pixel-pack buffer without stalling: the constructor issues
 * the read and a fence, and poll hands back the bytes once the fence has signalled. After one
 * successful poll, reset frees the buffer and the fence, so later polls return nothing. Moves hand
 * both objects over and zero the source, so only one owner deletes them.
 */
#include "renderer/readback.h"

#include <cstring>
#include <utility>

namespace scrivel {

PixelReadback::PixelReadback(GLuint framebuffer, int x, int y, int width, int height)
    : width_(width), height_(height) {
  // Widened before multiplying: 4096 × 4096 × 4 is 67,108,864 bytes.
  const GLsizeiptr bytes = GLsizeiptr(width) * height * 4;
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
  glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // With a pack buffer bound, the null pointer means offset 0 into it, so the read lands in GPU
  // memory.
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // Flushing submits the fence, since poll waits with no flush flag.
  glFlush();
}

PixelReadback::~PixelReadback() {
  reset();
}

PixelReadback::PixelReadback(PixelReadback&& other) noexcept
    : buffer_(std::exchange(other.buffer_, 0)),
      fence_(std::exchange(other.fence_, nullptr)),
      width_(other.width_),
      height_(other.height_) {}

PixelReadback& PixelReadback::operator=(PixelReadback&& other) noexcept {
  if (this != &other) {
    reset();
    buffer_ = std::exchange(other.buffer_, 0);
    fence_ = std::exchange(other.fence_, nullptr);
    width_ = other.width_;
    height_ = other.height_;
  }
  return *this;
}

void PixelReadback::reset() {
  if (fence_) glDeleteSync(fence_);
  if (buffer_) glDeleteBuffers(1, &buffer_);
  fence_ = nullptr;
  buffer_ = 0;
}

std::optional<std::vector<uint8_t>> PixelReadback::poll() {
  if (!fence_) return std::nullopt;
  // A zero timeout checks and returns at once.
  const GLenum state = glClientWaitSync(fence_, 0, 0);
  if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return std::nullopt;
  std::vector<uint8_t> pixels(size_t(width_) * size_t(height_) * 4);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer_);
#ifdef __EMSCRIPTEN__
  glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(pixels.size()), pixels.data());
#else
  const void* mapped =
      glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(pixels.size()), GL_MAP_READ_BIT);
  if (mapped) {
    std::memcpy(pixels.data(), mapped, pixels.size());
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  } else {
    pixels.clear();
  }
#endif
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  reset();
  return pixels;
}

}  // namespace scrivel
