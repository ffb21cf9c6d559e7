/*
 * Builds the GL programs and fixed device objects, and holds the state helpers that every draw
 * goes through. create makes the context current, then initialise compiles and links each program,
 * binds its uniform blocks and samplers to the shared binding points and units, and allocates the
 * camera and parameter uniform buffers, the quad buffers and a 1x1 transparent texture bound on
 * every sampler unit. It then sizes the canvas to 1x1. Draw state is cached in pipeline_,
 * bound_camera_ and enabled_attributes_, so use, bind_camera and set_attributes skip GL calls when
 * nothing changes. count_gl_errors drains the error flags into counts that take_gpu_errors hands
 * out.
 */
#include "renderer/gl_renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "data/diag.h"
#include "renderer/gl_shared.h"
#include "renderer/shaders.h"

namespace scrivel {
using namespace gl_shared;
namespace {

// Returns 0 on failure, with the info log (at most 2047 characters) in `error`, and deletes the
// shader so nothing is left behind. The explicit length means the source need not end in a NUL,
// which a string_view does not promise.
GLuint compile(GLenum stage, std::string_view source, std::string& error) {
  GLuint shader = glCreateShader(stage);
  const GLchar* text = source.data();
  const GLint length = GLint(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// A linked program with its blocks bound to the shared binding points and its samplers to the
// shared units; the error text names the program.
std::variant<GLuint, std::string> build_program(const shaders::ProgramSource& source) {
  // One error string serves both stages; each failure return puts the program name and stage in
  // front of it.
  std::string error;
  GLuint vertex = compile(GL_VERTEX_SHADER, source.vertex, error);
  if (!vertex) return std::string(source.name) + " vertex stage: " + error;
  GLuint fragment = compile(GL_FRAGMENT_SHADER, source.fragment, error);
  if (!fragment) {
    // The vertex shader was never attached, so it must be deleted here or it would stay allocated.
    glDeleteShader(vertex);
    return std::string(source.name) + " fragment stage: " + error;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // Attached shaders are only flagged for deletion here; GL frees them together with the program.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    glDeleteProgram(program);
    return std::string(source.name) + " link: " + log;
  }
  // A block name that the program does not declare gives GL_INVALID_INDEX and is skipped, so one
  // table serves every program.
  const std::pair<const char*, GLuint> blocks[] = {{"Camera", kCameraBinding},
                                                   {"LayerParams", kLayerParamsBinding},
                                                   {"BlurParams", kBlurBinding},
                                                   {"Guide", kGuideBinding}};
  for (const auto& [name, binding] : blocks) {
    const GLuint index = glGetUniformBlockIndex(program, name);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, binding);
  }
  // glUniform1i writes to the current program, so the program must be in use before the sampler
  // loop.
  glUseProgram(program);
  // Several names map to the source unit; a name the program lacks gives location -1 and is
  // skipped.
  const std::pair<const char*, GLint> samplers[] = {
      {"layer_texture", kSourceUnit},      {"source_texture", kSourceUnit},
      {"image_texture", kSourceUnit},      {"composite_texture", kSourceUnit},
      {"backdrop_texture", kBackdropUnit}, {"grain_atlas", kGrainUnit},
      {"paper_texture", kPaperUnit},       {"tip_atlas", kTipUnit}};
  for (const auto& [name, unit] : samplers) {
    const GLint location = glGetUniformLocation(program, name);
    if (location >= 0) glUniform1i(location, unit);
  }
  return program;
}

// Names a buffer with no storage yet; glBufferData gives it data later, as set_canvas_size does
// for canvas_quad_.
GLuint make_static_buffer() {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  return buffer;
}

}  // namespace

// ---- construction -------------------------------------------------------------------------------

GlRenderer::GlRenderer(std::unique_ptr<GlContext> context) : context_(std::move(context)) {}

// Fails with a message for a null context or a failed initialise; on failure the half-built
// renderer is dropped, and its destructor deletes whatever was made.
std::variant<std::unique_ptr<GlRenderer>, std::string> GlRenderer::create(
    std::unique_ptr<GlContext> context) {
  if (!context) return std::string("no GL context");
  // Made current before construction so that every GL call in initialise goes to this context.
  context->make_current();
  std::unique_ptr<GlRenderer> renderer(new GlRenderer(std::move(context)));
  if (auto error = renderer->initialise()) return *error;
  return renderer;
}

std::optional<std::string> GlRenderer::initialise() {
  // A failed query leaves 0; std::max keeps the limit at least 1, so the later clamps to 1..max
  // always have a valid range.
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  max_texture_size_ = uint32_t(std::max(max_size, 1));
  // Each program slot paired with its source; the first failure returns at once, and the programs
  // built before it stay in their slots for the destructor.
  const std::pair<GLuint*, const shaders::ProgramSource*> programs[] = {
      {&programs_.stroke, &shaders::kStroke},
      {&programs_.grain, &shaders::kGrainStroke},
      {&programs_.circle, &shaders::kCircleInstanced},
      {&programs_.stamp, &shaders::kStampTextured},
      {&programs_.image, &shaders::kImage},
      {&programs_.blit, &shaders::kBlit},
      {&programs_.blend, &shaders::kLayerBlend},
      {&programs_.present, &shaders::kPresent},
      {&programs_.blur, &shaders::kBlur},
      {&programs_.guide, &shaders::kGuide}};
  for (const auto& [slot, source] : programs) {
    auto built = build_program(*source);
    if (auto* error = std::get_if<std::string>(&built)) return *error;
    *slot = std::get<GLuint>(built);
  }
  // Looked up once; -1 when the image program has no such uniform.
  image_opacity_location_ = glGetUniformLocation(programs_.image, "image_opacity");
  glDisable(GL_DITHER);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  // Pixel rows are read with no padding between them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // One vertex array stays bound for the renderer's life; set_attributes edits its attribute
  // state.
  glGenVertexArrays(1, &vertex_array_);
  glBindVertexArray(vertex_array_);

  camera_screen_ = make_uniform_buffer(sizeof(CameraBlock));
  camera_unclipped_ = make_uniform_buffer(sizeof(CameraBlock));
  camera_canvas_ = make_uniform_buffer(sizeof(CameraBlock));
  camera_items_ = make_uniform_buffer(sizeof(CameraBlock));
  neutral_params_ = make_uniform_buffer(sizeof(LayerParamsBlock));
  // Opacity 1, mode 0 and no tint.
  write_uniform(neutral_params_, LayerParamsBlock{1, 0, 0, 0});
  blur_params_ = make_uniform_buffer(sizeof(BlurBlock));
  guide_params_ = make_uniform_buffer(sizeof(GuideBlock));
  canvas_quad_ = make_static_buffer();
  background_quad_ = make_static_buffer();
  border_quads_ = make_static_buffer();

  // Sampled where an optional texture is missing, so no unit is ever left without one.
  const uint8_t transparent[4] = {0, 0, 0, 0};
  glGenTextures(1, &blank_texture_);
  glBindTexture(GL_TEXTURE_2D, blank_texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, transparent);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Every unit that build_program assigns to a sampler gets the blank texture.
  for (GLint unit : {kSourceUnit, kBackdropUnit, kGrainUnit, kPaperUnit, kTipUnit}) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, blank_texture_);
  }
  // Back to unit 0, the source unit, so later glBindTexture calls land there.
  glActiveTexture(GL_TEXTURE0);

  // Makes the canvas camera and quad valid before any real canvas size arrives.
  set_canvas_size(CanvasSize{1, 1});
  // One error read covers the whole setup; any flag still set fails creation.
  if (glGetError() != GL_NO_ERROR) return std::string("GL error while setting up the renderer");
  return std::nullopt;
}

// The context is made current first so the deletes reach this context's objects.
GlRenderer::~GlRenderer() {
  context_->make_current();
  drop_canvas_textures();
  for (Texture* texture : {&surface_, &composite_, &backdrop_, &export_target_, &items_target_,
                           &grain_atlas_, &tip_atlas_, &paper_})
    destroy(*texture);
  for (auto& [id, image] : images_) destroy(image);
  const GLuint buffers[] = {camera_screen_,   camera_unclipped_, camera_canvas_, camera_items_,
                            neutral_params_,  blur_params_,      guide_params_,  canvas_quad_,
                            background_quad_, border_quads_};
  // glDeleteBuffers ignores any name that is 0.
  glDeleteBuffers(GLsizei(std::size(buffers)), buffers);
  glDeleteTextures(1, &blank_texture_);
  glDeleteVertexArrays(1, &vertex_array_);
  for (GLuint program :
       {programs_.stroke, programs_.grain, programs_.circle, programs_.stamp, programs_.image,
        programs_.blit, programs_.blend, programs_.present, programs_.blur, programs_.guide})
    glDeleteProgram(program);
}

std::string GlRenderer::backend_name() const {
  return context_->backend_name();
}

std::string GlRenderer::adapter_name() const {
  return context_->renderer_name();
}

void GlRenderer::wait_idle() {
  context_->make_current();
  // Blocks until every command issued so far has finished.
  glFinish();
}

// ---- GL errors ---------------------------------------------------------------------------------

uint32_t GlRenderer::take_gpu_errors() {
  // Hands out the errors counted since the last call and resets that count; gpu_errors_total_
  // keeps growing.
  return std::exchange(gpu_errors_untaken_, 0);
}

void GlRenderer::count_gl_errors(const char* after) {
  // On a stalling context the counter runs 1..59 and returns; the 60th call resets it and reads.
  // Flags stay set meanwhile, so errors from skipped calls are counted later, once per set flag.
  if (context_->error_reads_wait_for_gpu() && ++error_checks_skipped_ < kChecksPerStallingErrorRead)
    return;
  error_checks_skipped_ = 0;
  // Each error flag is reported once and then cleared; a lost context may repeat its code, so
  // the drain is bounded.
  for (int drained = 0; drained < 16; ++drained) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    ++gpu_errors_total_;
    ++gpu_errors_untaken_;
    // Logs the first three errors and then every 600th: totals 1, 2, 3, 600, 1200 and so on.
    if (gpu_errors_total_ <= 3 || gpu_errors_total_ % 600 == 0) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%04X", unsigned(error));
      diag::line(std::string("[ENGINE][ERR] GL error ") + code + " after " + after + " (#" +
                 std::to_string(gpu_errors_total_) + ")");
    }
  }
}

// ---- uniforms, pipelines and draws -------------------------------------------------------------

void GlRenderer::write_camera(GLuint buffer, const std::array<float, 6>& affine,
                              const std::array<float, 4>& clip_rect) {
  // affine = (a, b, c, d, e, f): clip = (a·x + c·y + e, b·x + d·y + f), column-major mat4.
  CameraBlock block{};
  // Column 0 gets (a, b), column 1 (c, d), column 3 the translation (e, f). For the canvas camera
  // with w = 800, x = 400 gives 2/800·400 − 1 = 0.
  block.view_proj[0] = affine[0];
  block.view_proj[1] = affine[1];
  block.view_proj[4] = affine[2];
  block.view_proj[5] = affine[3];
  block.view_proj[10] = 1;
  block.view_proj[12] = affine[4];
  block.view_proj[13] = affine[5];
  block.view_proj[15] = 1;
  std::memcpy(block.clip_rect, clip_rect.data(), sizeof block.clip_rect);
  write_uniform(buffer, block);
  // When the rewritten buffer is the cached camera, the cache is cleared so the next bind_camera
  // calls glBindBufferBase again instead of skipping.
  if (bound_camera_ == buffer) bound_camera_ = 0;
}

void GlRenderer::use(Pipeline pipeline) {
  // Skips the switch when the pipeline is the same as before.
  if (pipeline == pipeline_) return;
  pipeline_ = pipeline;
  GLuint program = 0;
  Blend blend = Blend::Over;
  switch (pipeline) {
    // None is recorded in pipeline_, but the current program and blend state stay as they were.
    case Pipeline::None:
      return;
    case Pipeline::Stroke:
      program = programs_.stroke;
      break;
    case Pipeline::Eraser:
      program = programs_.stroke;
      blend = Blend::Erase;
      break;
    case Pipeline::GrainStroke:
      program = programs_.grain;
      break;
    case Pipeline::Circle:
      program = programs_.circle;
      break;
    case Pipeline::Stamp:
      program = programs_.stamp;
      break;
    case Pipeline::Image:
      program = programs_.image;
      break;
    case Pipeline::Blit:
      program = programs_.blit;
      break;
    case Pipeline::BlitEraser:
      program = programs_.blit;
      blend = Blend::Erase;
      break;
    case Pipeline::PoseWipe:
      program = programs_.blit;
      blend = Blend::Replace;
      break;
    case Pipeline::LayerBlend:
      program = programs_.blend;
      blend = Blend::Replace;
      break;
    case Pipeline::Present:
      program = programs_.present;
      blend = Blend::Replace;
      break;
    case Pipeline::Blur:
      program = programs_.blur;
      blend = Blend::Replace;
      break;
    case Pipeline::Guide:
      program = programs_.guide;
      break;
  }
  glUseProgram(program);
  // Over is premultiplied source-over, dst = src + dst·(1 − αs). Erase keeps dst·(1 − αs) and
  // ignores the source colour, so αs = 0.25 keeps 75%. Replace turns blending off and overwrites.
  switch (blend) {
    case Blend::Over:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case Blend::Erase:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case Blend::Replace:
      glDisable(GL_BLEND);
      break;
  }
}

void GlRenderer::bind_target(const Target& target) {
  // The framebuffer and viewport are set on every call; only the camera binding goes through the
  // cache.
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, GLsizei(target.size.width), GLsizei(target.size.height));
  bind_camera(target.camera);
}

void GlRenderer::bind_camera(GLuint camera) {
  if (camera == bound_camera_) return;
  glBindBufferBase(GL_UNIFORM_BUFFER, kCameraBinding, camera);
  bound_camera_ = camera;
}

void GlRenderer::set_attributes(std::span<const std::array<int, 2>> components_offsets,
                                GLsizei stride, GLuint divisor) {
  // Each entry is (float components, byte offset) for attribute i. Divisor 0 steps per vertex and
  // 1 per instance. glVertexAttribPointer reads from the array buffer bound at that moment, so
  // callers bind it first.
  const int count = int(components_offsets.size());
  for (int i = 0; i < count; ++i) {
    const auto [components, offset] = components_offsets[size_t(i)];
    if (i >= enabled_attributes_) glEnableVertexAttribArray(GLuint(i));
    glVertexAttribPointer(GLuint(i), components, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(intptr_t(offset)));
    glVertexAttribDivisor(GLuint(i), divisor);
  }
  // Attributes enabled by an earlier call beyond this count are disabled, and enabled_attributes_
  // records the new count.
  for (int i = count; i < enabled_attributes_; ++i) glDisableVertexAttribArray(GLuint(i));
  enabled_attributes_ = count;
}

void GlRenderer::draw_quad(GLuint vertex_buffer, GLint first, GLsizei count) {
  // A BlitVertex holds two floats of position at byte 0 and the uv at byte 8, with a stride of 16.
  static constexpr std::array<int, 2> kLayout[] = {{2, 0}, {2, 8}};
  glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
  set_attributes(kLayout, sizeof(BlitVertex), 0);
  // `count` vertices are drawn as triangles from `first`; canvas_quad_ holds 6, two triangles.
  glDrawArrays(GL_TRIANGLES, first, count);
  ++counters_.draw_calls;
}

}  // namespace scrivel
