// What the GL renderer's files share: the fixed binding points and texture units every program
// is set up with, the std140 layouts of the uniform blocks, and the small uniform helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "renderer/gl.h"

namespace scrivel::gl_shared {

// Uniform block binding points and texture units shared by all programs.
inline constexpr GLuint kCameraBinding = 0, kLayerParamsBinding = 1, kBlurBinding = 2,
                        kGuideBinding = 3;
inline constexpr GLint kSourceUnit = 0, kBackdropUnit = 1, kGrainUnit = 2, kPaperUnit = 3,
                       kTipUnit = 5;

// std140 layouts of the uniform blocks.
struct CameraBlock {
  float view_proj[16];
  float clip_rect[4];
};
struct LayerParamsBlock {
  float opacity;
  uint32_t mode, tint_rgb;
  float tint_strength;
};
struct BlurBlock {
  float texel_dir[2];
  float sigma, taps;
};
struct GuideBlock {
  float params[4];
  float symmetry[4];
};

struct BlitVertex {
  float x, y, u, v;
};

inline GLuint make_uniform_buffer(size_t bytes) {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_DRAW);
  return buffer;
}

template <class Block>
void write_uniform(GLuint buffer, const Block& block) {
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(Block), &block);
}

}  // namespace scrivel::gl_shared
