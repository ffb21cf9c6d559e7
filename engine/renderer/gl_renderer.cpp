#include "renderer/gl_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "data/diag.h"
#include "renderer/atlases.h"
#include "renderer/shaders.h"

namespace scrivel {
namespace {

// Uniform block binding points and texture units shared by all programs.
constexpr GLuint kCameraBinding = 0, kLayerParamsBinding = 1, kBlurBinding = 2, kGuideBinding = 3;
constexpr GLint kSourceUnit = 0, kBackdropUnit = 1, kGrainUnit = 2, kPaperUnit = 3, kTipUnit = 5;

constexpr float kDeskR = 0x36 / 255.0f, kDeskG = 0x35 / 255.0f, kDeskB = 0x3A / 255.0f;
constexpr Color kBorderColor{0xE9 / 255.0f, 0xEB / 255.0f, 0xEE / 255.0f, 0x7A / 255.0f};
constexpr float kUnclippedExtent = 1e30f;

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
  std::string error;
  GLuint vertex = compile(GL_VERTEX_SHADER, source.vertex, error);
  if (!vertex) return std::string(source.name) + " vertex stage: " + error;
  GLuint fragment = compile(GL_FRAGMENT_SHADER, source.fragment, error);
  if (!fragment) {
    glDeleteShader(vertex);
    return std::string(source.name) + " fragment stage: " + error;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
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
  const std::pair<const char*, GLuint> blocks[] = {{"Camera", kCameraBinding},
                                                   {"LayerParams", kLayerParamsBinding},
                                                   {"BlurParams", kBlurBinding},
                                                   {"Guide", kGuideBinding}};
  for (const auto& [name, binding] : blocks) {
    const GLuint index = glGetUniformBlockIndex(program, name);
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, binding);
  }
  glUseProgram(program);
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

GLuint make_uniform_buffer(size_t bytes) {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_DRAW);
  return buffer;
}

GLuint make_static_buffer() {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  return buffer;
}

template <class Block>
void write_uniform(GLuint buffer, const Block& block) {
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(Block), &block);
}

uint32_t pack_tint(const std::array<float, 3>& tint) {
  auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return byte(tint[0]) + byte(tint[1]) * 256u + byte(tint[2]) * 65536u;
}

// Two triangles of a rectangle in stroke vertices.
void push_rect(std::vector<StrokeVertex>& out, float x0, float y0, float x1, float y1,
               const Color& c) {
  const StrokeVertex a{x0, y0, c.r, c.g, c.b, c.a}, b{x1, y0, c.r, c.g, c.b, c.a},
      d{x1, y1, c.r, c.g, c.b, c.a}, e{x0, y1, c.r, c.g, c.b, c.a};
  out.insert(out.end(), {a, b, d, d, e, a});
}

// `parts_shown`: the layer is drawn from its parts, not from one texture (a slot or a pose).
bool needs_flatten(const CompositeLayer& layer, bool parts_shown) {
  auto has_eraser = [](std::span<const DrawItem> items) {
    return std::any_of(items.begin(), items.end(), [](const DrawItem& i) { return i.erases(); });
  };
  return layer.whole || layer.transform.has_value() || has_eraser(layer.items) ||
         has_eraser(layer.second_items) ||
         (parts_shown &&
          std::any_of(layer.parts.begin(), layer.parts.end(),
                      [&](const LayerPart& part) { return has_eraser(part.live); })) ||
         (parts_shown && layer.blend_mode != 0) ||
         (!layer.second_items.empty() && (layer.blend_mode != 0 || layer.tint_strength > 0));
}

const item::Blurred* as_blurred(const DrawItem& item) {
  return std::get_if<item::Blurred>(&item.payload);
}

// Texels a blur pass reads on each side of the one it writes, for σ in texture pixels; the blur
// shader loops over at most 40.
int blur_taps(float sigma) {
  return std::min(int(std::ceil(2.5f * std::max(sigma, 0.1f))), 40);
}

// Blur groups are keyed by the eraser flag and the radius in eighths of a texture pixel.
int blur_radius_key(float radius, float scale) {
  return std::max(int(std::lround(radius * scale * 8.0f)), 1);
}

}  // namespace

float bake_scale_for(CanvasSize canvas, bool low_memory) {
  return (std::max(canvas.width, canvas.height) > 1600 || low_memory) ? 1.0f : 2.0f;
}

TextureSize bake_texture_size(CanvasSize canvas, float scale, uint32_t max_texture_size) {
  auto side = [&](uint32_t length) {
    const double scaled = std::trunc(double(length) * double(scale));
    return uint32_t(std::clamp(scaled, 1.0, double(std::max(max_texture_size, 1u))));
  };
  return {side(canvas.width), side(canvas.height)};
}

// ---- construction -------------------------------------------------------------------------------

GlRenderer::GlRenderer(std::unique_ptr<GlContext> context) : context_(std::move(context)) {}

std::variant<std::unique_ptr<GlRenderer>, std::string> GlRenderer::create(
    std::unique_ptr<GlContext> context) {
  if (!context) return std::string("no GL context");
  context->make_current();
  std::unique_ptr<GlRenderer> renderer(new GlRenderer(std::move(context)));
  if (auto error = renderer->initialise()) return *error;
  return renderer;
}

std::optional<std::string> GlRenderer::initialise() {
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  max_texture_size_ = uint32_t(std::max(max_size, 1));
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
  glDisable(GL_DITHER);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glGenVertexArrays(1, &vertex_array_);
  glBindVertexArray(vertex_array_);

  camera_screen_ = make_uniform_buffer(sizeof(CameraBlock));
  camera_unclipped_ = make_uniform_buffer(sizeof(CameraBlock));
  camera_canvas_ = make_uniform_buffer(sizeof(CameraBlock));
  neutral_params_ = make_uniform_buffer(sizeof(LayerParamsBlock));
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
  for (GLint unit : {kSourceUnit, kBackdropUnit, kGrainUnit, kPaperUnit, kTipUnit}) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, blank_texture_);
  }
  glActiveTexture(GL_TEXTURE0);

  set_canvas_size(CanvasSize{1, 1});
  if (glGetError() != GL_NO_ERROR) return std::string("GL error while setting up the renderer");
  return std::nullopt;
}

GlRenderer::~GlRenderer() {
  context_->make_current();
  drop_canvas_textures();
  for (Texture* texture :
       {&surface_, &composite_, &backdrop_, &export_target_, &grain_atlas_, &tip_atlas_, &paper_})
    destroy(*texture);
  for (auto& [id, image] : images_) destroy(image);
  for (PooledBuffer& buffer : in_flight_) pool_.release(buffer);
  take_back_released_buffers();
  const GLuint buffers[] = {camera_screen_,  camera_unclipped_, camera_canvas_,
                            neutral_params_, blur_params_,      guide_params_,
                            canvas_quad_,    background_quad_,  border_quads_};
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

// ---- textures -----------------------------------------------------------------------------------

GlRenderer::Texture GlRenderer::make_texture(TextureSize size, GLenum filter, const void* pixels) {
  Texture texture;
  texture.size = size;
  glGenTextures(1, &texture.texture);
  glBindTexture(GL_TEXTURE_2D, texture.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(size.width), GLsizei(size.height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &texture.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, texture.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.texture, 0);
  if (!pixels) {
    glViewport(0, 0, GLsizei(size.width), GLsizei(size.height));
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  return texture;
}

void GlRenderer::destroy(Texture& texture) {
  if (texture.framebuffer) glDeleteFramebuffers(1, &texture.framebuffer);
  if (texture.texture) glDeleteTextures(1, &texture.texture);
  texture = Texture{};
}

void GlRenderer::ensure_sized(Texture& texture, TextureSize size) {
  if (texture.texture && texture.size == size) return;
  destroy(texture);
  texture = make_texture(size, GL_LINEAR);
}

void GlRenderer::destroy(LayerTarget& layer) {
  destroy(layer.texture);
  for (Texture& slot : layer.upper) destroy(slot);
  layer.upper.clear();
  for (Texture& pose : layer.poses) destroy(pose);
  layer.poses.clear();
  glDeleteBuffers(1, &layer.params);
  layer.params = 0;
}

void GlRenderer::drop_canvas_textures() {
  for (auto& [id, layer] : layers_) destroy(layer);
  layers_.clear();
  destroy(flatten_);
  destroy(scratch_a_);
  destroy(scratch_b_);
  cached_canvas_ = CanvasSize{0, 0};
}

void GlRenderer::set_canvas_size(CanvasSize size) {
  context_->make_current();
  canvas_ = size;
  bake_scale_ = bake_scale_for(canvas_, low_memory_);
  bake_size_ = bake_texture_size(canvas_, bake_scale_, max_texture_size_);
  drop_canvas_textures();
  const float w = float(canvas_.width), h = float(canvas_.height);
  // Canvas px to the clip space of a canvas texture: row 0 of the texture is canvas y = 0.
  write_camera(camera_canvas_, {2 / w, 0, 0, 2 / h, -1, -1}, {0, 0, w, h});
  const BlitVertex quad[6] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {w, h, 1, 1},
                              {w, h, 1, 1}, {0, h, 0, 1}, {0, 0, 0, 0}};
  glBindBuffer(GL_ARRAY_BUFFER, canvas_quad_);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
}

void GlRenderer::set_low_memory(bool low_memory) {
  if (low_memory == low_memory_) return;
  low_memory_ = low_memory;
  if (bake_scale_for(canvas_, low_memory_) != bake_scale_) set_canvas_size(canvas_);
}

void GlRenderer::set_blur_flags(bool disable_blur_passes, bool group_blur_passes) {
  disable_blur_passes_ = disable_blur_passes;
  group_blur_passes_ = group_blur_passes;
}

void GlRenderer::release_surface() {
  context_->make_current();
  destroy(surface_);
  surface_attached_ = false;
}

void GlRenderer::wait_idle() {
  context_->make_current();
  glFinish();
}

void GlRenderer::attach_surface() {
  surface_attached_ = true;
}

TextureSize GlRenderer::ensure_surface(const CompositeFrame& frame) {
  auto side = [&](uint32_t pixels, float points) {
    const long wanted = pixels > 0 ? long(pixels) : std::lround(points);
    return uint32_t(std::clamp(wanted, 1L, long(max_texture_size_)));
  };
  const TextureSize wanted{side(frame.surface_width, frame.view_width),
                           side(frame.surface_height, frame.view_height)};
  if (context_->has_window_surface()) {
    context_->resize_window_surface(wanted.width, wanted.height);
    TextureSize size;
    context_->window_surface_size(size.width, size.height);
    return size;
  }
  ensure_sized(surface_, wanted);
  return surface_.size;
}

GlRenderer::LayerTarget& GlRenderer::ensure_layer_target(std::string_view layer_id) {
  auto found = layers_.find(layer_id);
  if (found != layers_.end()) return found->second;
  LayerTarget target;
  target.texture = make_texture(bake_size_, GL_LINEAR);
  target.params = make_uniform_buffer(sizeof(LayerParamsBlock));
  return layers_.emplace(std::string(layer_id), target).first->second;
}

GlRenderer::Texture& GlRenderer::slot_texture(LayerTarget& layer, uint32_t slot) {
  if (slot == 0) return layer.texture;
  while (layer.upper.size() < slot) layer.upper.push_back(make_texture(bake_size_, GL_LINEAR));
  return layer.upper[slot - 1];
}

uint32_t GlRenderer::layer_slot_count(std::string_view layer_id) const {
  auto found = layers_.find(layer_id);
  return found == layers_.end() ? 0 : uint32_t(1 + found->second.upper.size());
}

void GlRenderer::keep_layer_slots(std::string_view layer_id, uint32_t count) {
  auto found = layers_.find(layer_id);
  if (found == layers_.end()) return;
  context_->make_current();
  std::vector<Texture>& upper = found->second.upper;
  while (upper.size() + 1 > std::max(count, 1u)) {
    destroy(upper.back());
    upper.pop_back();
  }
}

std::optional<TextureSize> GlRenderer::layer_texture_size(std::string_view layer_id) const {
  auto found = layers_.find(layer_id);
  if (found == layers_.end()) return std::nullopt;
  return found->second.texture.size;
}

void GlRenderer::prune_layers(std::span<const std::string> layer_ids) {
  context_->make_current();
  for (auto it = layers_.begin(); it != layers_.end();) {
    if (std::find(layer_ids.begin(), layer_ids.end(), it->first) != layer_ids.end()) {
      ++it;
      continue;
    }
    destroy(it->second);
    it = layers_.erase(it);
  }
}

GlRenderer::Texture* GlRenderer::pose_texture(std::string_view layer_id, uint32_t pose) {
  auto found = layers_.find(layer_id);
  if (found == layers_.end() || pose >= found->second.poses.size()) return nullptr;
  return &found->second.poses[pose];
}

uint32_t GlRenderer::pose_count(std::string_view layer_id) const {
  auto found = layers_.find(layer_id);
  return found == layers_.end() ? 0 : uint32_t(found->second.poses.size());
}

bool GlRenderer::ensure_pose_set(std::string_view layer_id, uint32_t pose_count) {
  auto found = layers_.find(layer_id);
  if (found == layers_.end() || pose_count == 0) return false;
  context_->make_current();
  std::vector<Texture>& poses = found->second.poses;
  while (poses.size() > pose_count) {
    destroy(poses.back());
    poses.pop_back();
  }
  const size_t kept = poses.size();
  const uint64_t errors_before = gpu_errors_total_;
  bool complete = true;
  while (complete && poses.size() < pose_count) {
    poses.push_back(make_texture(bake_size_, GL_LINEAR));
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  count_gl_errors("making a pose set");
  if (complete && gpu_errors_total_ == errors_before) return true;
  // The GPU cannot hold them: a partial set would leave poses missing, so the new ones go again.
  while (poses.size() > kept) {
    destroy(poses.back());
    poses.pop_back();
  }
  diag::line("[ENGINE][ERR] pose set of " + std::to_string(pose_count) + " poses for layer " +
             std::string(layer_id) + " could not be made");
  return false;
}

bool GlRenderer::begin_pose(std::string_view layer_id, uint32_t pose) {
  Texture* texture = pose_texture(layer_id, pose);
  if (!texture) return false;
  context_->make_current();
  begin_counting();
  const Texture& bottom = layers_.find(layer_id)->second.texture;
  bind_target(Target{texture->framebuffer, texture->size, camera_canvas_, bake_scale_});
  use(Pipeline::PoseWipe);
  glBindBufferBase(GL_UNIFORM_BUFFER, kLayerParamsBinding, neutral_params_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, bottom.texture);
  draw_quad(canvas_quad_, 0, 6);
  count_gl_errors("beginning a pose");
  return true;
}

bool GlRenderer::draw_into_pose(std::string_view layer_id, uint32_t pose,
                                std::span<const DrawItem> items) {
  Texture* texture = pose_texture(layer_id, pose);
  if (!texture) return false;
  context_->make_current();
  begin_counting();
  encode_items(items, Target{texture->framebuffer, texture->size, camera_canvas_, bake_scale_},
               ItemUpload::EachDraw);
  count_gl_errors("drawing into a pose");
  return true;
}

void GlRenderer::ensure_atlases() {
  if (grain_atlas_.texture) return;
  const std::vector<uint8_t> grain = atlas::build_grain_atlas_pixels();
  const std::vector<uint8_t> tips = atlas::build_tip_atlas_pixels();
  const std::vector<uint8_t> paper = atlas::build_paper_pixels();
  grain_atlas_ = make_texture({atlas::kAtlasWidth, atlas::kAtlasHeight}, GL_LINEAR, grain.data());
  tip_atlas_ = make_texture({atlas::kAtlasWidth, atlas::kAtlasHeight}, GL_LINEAR, tips.data());
  paper_ = make_texture({atlas::kPaperSide, atlas::kPaperSide}, GL_LINEAR, paper.data());
  // The grain and the paper tile: their samplers repeat.
  for (GLuint texture : {grain_atlas_.texture, paper_.texture}) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  }
  const std::pair<GLint, GLuint> units[] = {{kGrainUnit, grain_atlas_.texture},
                                            {kPaperUnit, paper_.texture},
                                            {kTipUnit, tip_atlas_.texture}};
  for (const auto& [unit, texture] : units) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
  }
  glActiveTexture(GL_TEXTURE0);
}

bool GlRenderer::upload_image(std::string_view image_id, uint32_t width, uint32_t height,
                              std::span<const uint8_t> premultiplied_rgba) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width == 0 || height == 0 || width > max_texture_size_ || height > max_texture_size_) {
    diag::line("[ENGINE][ERR] image " + std::string(image_id) + " not uploaded: " + size +
               " does not fit a texture of 1 to " + std::to_string(max_texture_size_) +
               " px a side");
    return false;
  }
  if (premultiplied_rgba.size() != size_t(width) * height * 4) {
    diag::line("[ENGINE][ERR] image " + std::string(image_id) + " not uploaded: " +
               std::to_string(premultiplied_rgba.size()) + " bytes for " + size + " px");
    return false;
  }
  context_->make_current();
  auto found = images_.find(image_id);
  Texture& image = found != images_.end() ? found->second : images_[std::string(image_id)];
  if (!image.texture || image.size != TextureSize{width, height}) {
    destroy(image);
    glGenTextures(1, &image.texture);
    glBindTexture(GL_TEXTURE_2D, image.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, GLsizei(width), GLsizei(height));
    image.size = {width, height};
  }
  glBindTexture(GL_TEXTURE_2D, image.texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA,
                  GL_UNSIGNED_BYTE, premultiplied_rgba.data());
  count_gl_errors("image upload");
  return true;
}

bool GlRenderer::update_image_rect(std::string_view image_id, uint32_t x, uint32_t y,
                                   uint32_t width, uint32_t height,
                                   std::span<const uint8_t> premultiplied_rgba) {
  auto found = images_.find(image_id);
  if (found == images_.end()) return false;
  const TextureSize size = found->second.size;
  if (width == 0 || height == 0 || x > size.width || width > size.width - x || y > size.height ||
      height > size.height - y || premultiplied_rgba.size() != size_t(width) * height * 4)
    return false;
  context_->make_current();
  glBindTexture(GL_TEXTURE_2D, found->second.texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(width), GLsizei(height), GL_RGBA,
                  GL_UNSIGNED_BYTE, premultiplied_rgba.data());
  count_gl_errors("image update");
  return true;
}

void GlRenderer::prune_images(std::span<const std::string> image_ids) {
  context_->make_current();
  for (auto it = images_.begin(); it != images_.end();) {
    if (std::find(image_ids.begin(), image_ids.end(), it->first) != image_ids.end()) {
      ++it;
      continue;
    }
    destroy(it->second);
    it = images_.erase(it);
  }
}

uint32_t GlRenderer::take_gpu_errors() {
  return std::exchange(gpu_errors_untaken_, 0);
}

void GlRenderer::count_gl_errors(const char* after) {
  // Each error flag is reported once and then cleared; a lost context may repeat its code, so
  // the drain is bounded.
  for (int drained = 0; drained < 16; ++drained) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    ++gpu_errors_total_;
    ++gpu_errors_untaken_;
    if (gpu_errors_total_ <= 3 || gpu_errors_total_ % 600 == 0) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%04X", unsigned(error));
      diag::line(std::string("[ENGINE][ERR] GL error ") + code + " after " + after + " (#" +
                 std::to_string(gpu_errors_total_) + ")");
    }
  }
}

// ---- uniforms -----------------------------------------------------------------------------------

void GlRenderer::write_camera(GLuint buffer, const std::array<float, 6>& affine,
                              const std::array<float, 4>& clip_rect) {
  // affine = (a, b, c, d, e, f): clip = (a·x + c·y + e, b·x + d·y + f), column-major mat4.
  CameraBlock block{};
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
  if (bound_camera_ == buffer) bound_camera_ = 0;
}

void GlRenderer::write_layer_params(LayerTarget& target, const CompositeLayer& layer) {
  const LayerParamsValue wanted{std::clamp(layer.opacity, 0.0f, 1.0f),
                                uint32_t(std::min<uint8_t>(layer.blend_mode, 25)),
                                pack_tint(layer.tint), std::clamp(layer.tint_strength, 0.0f, 1.0f)};
  const LayerParamsValue& written = target.written;
  if (std::abs(written.opacity - wanted.opacity) < 1.0f / 512 && written.mode == wanted.mode &&
      written.tint_rgb == wanted.tint_rgb && written.tint_strength == wanted.tint_strength)
    return;
  write_uniform(target.params, LayerParamsBlock{wanted.opacity, wanted.mode, wanted.tint_rgb,
                                                wanted.tint_strength});
  target.written = wanted;
}

// ---- pipelines and draws ------------------------------------------------------------------------

void GlRenderer::use(Pipeline pipeline) {
  if (pipeline == pipeline_) return;
  pipeline_ = pipeline;
  GLuint program = 0;
  Blend blend = Blend::Over;
  switch (pipeline) {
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
  const int count = int(components_offsets.size());
  for (int i = 0; i < count; ++i) {
    const auto [components, offset] = components_offsets[size_t(i)];
    if (i >= enabled_attributes_) glEnableVertexAttribArray(GLuint(i));
    glVertexAttribPointer(GLuint(i), components, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(intptr_t(offset)));
    glVertexAttribDivisor(GLuint(i), divisor);
  }
  for (int i = count; i < enabled_attributes_; ++i) glDisableVertexAttribArray(GLuint(i));
  enabled_attributes_ = count;
}

GLuint GlRenderer::upload(GLenum kind, const void* data, size_t bytes) {
  PooledBuffer buffer = pool_.upload(kind, data, bytes, upload_counters_);
  in_flight_.push_back(buffer);
  return buffer.buffer;
}

std::array<GLuint, 2> GlRenderer::item_buffers(const DrawItem& item,
                                               std::span<const BufferSource> sources,
                                               ItemUpload mode) {
  static constexpr GLenum kKinds[] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER};
  std::array<GLuint, 2> buffers{};
  if (mode == ItemUpload::EachDraw) {
    for (size_t i = 0; i < sources.size(); ++i)
      buffers[i] = upload(kKinds[i], sources[i].data, sources[i].bytes);
    return buffers;
  }
  const ItemGpuBuffers* held = item.gpu.get();
  const bool current = held && held->released_to.lock() == released_buffers_ &&
                       std::equal(sources.begin(), sources.end(), held->sources.begin(),
                                  held->sources.begin() + std::ptrdiff_t(held->count));
  if (!current) {
    // The buffers it held before (if any) go back to the pool once this tick is done.
    auto fresh = std::make_shared<ItemGpuBuffers>();
    fresh->released_to = released_buffers_;
    fresh->count = sources.size();
    for (size_t i = 0; i < sources.size(); ++i) {
      fresh->buffers[i] =
          pool_.upload(kKinds[i], sources[i].data, sources[i].bytes, upload_counters_);
      fresh->sources[i] = sources[i];
    }
    item.gpu = std::move(fresh);
    held = item.gpu.get();
  }
  for (size_t i = 0; i < sources.size(); ++i) buffers[i] = held->buffers[i].buffer;
  return buffers;
}

void GlRenderer::draw_quad(GLuint vertex_buffer, GLint first, GLsizei count) {
  static constexpr std::array<int, 2> kLayout[] = {{2, 0}, {2, 8}};
  glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
  set_attributes(kLayout, sizeof(BlitVertex), 0);
  glDrawArrays(GL_TRIANGLES, first, count);
  ++counters_.draw_calls;
}

void GlRenderer::draw_item(const DrawItem& item, const Target& target, bool eraser_as_coverage,
                           ItemUpload mode) {
  static constexpr std::array<int, 2> kStrokeLayout[] = {{2, 0}, {4, 8}};
  static constexpr std::array<int, 2> kGrainLayout[] = {{2, 0}, {4, 8}, {4, 24}};
  static constexpr std::array<int, 2> kCircleLayout[] = {{4, 0}, {4, 16}};
  static constexpr std::array<int, 2> kStampLayout[] = {{4, 0},  {4, 16}, {4, 32},
                                                        {4, 48}, {4, 64}, {1, 80}};
  auto draw_mesh = [&](const auto& mesh, Pipeline pipeline,
                       std::span<const std::array<int, 2>> layout, GLsizei stride) {
    if (mesh.vertices.empty() || mesh.indices.empty()) return;
    use(pipeline);
    const BufferSource sources[] = {{mesh.vertices.data(), mesh.vertices.size() * size_t(stride)},
                                    {mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t)}};
    const auto [vertices, indices] = item_buffers(item, sources, mode);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    set_attributes(layout, stride, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glDrawElements(GL_TRIANGLES, GLsizei(mesh.indices.size()), GL_UNSIGNED_INT, nullptr);
    ++counters_.draw_calls;
    counters_.total_vertices += uint32_t(mesh.vertices.size());
    counters_.indices += uint32_t(mesh.indices.size());
  };
  auto draw_instances = [&](const auto& instances, Pipeline pipeline,
                            std::span<const std::array<int, 2>> layout) {
    if (instances.empty()) return;
    using Instance = typename std::decay_t<decltype(instances)>::value_type;
    use(pipeline);
    const BufferSource sources[] = {{instances.data(), instances.size() * sizeof(Instance)}};
    glBindBuffer(GL_ARRAY_BUFFER, item_buffers(item, sources, mode)[0]);
    set_attributes(layout, sizeof(Instance), 1);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(instances.size()));
    ++counters_.draw_calls;
    counters_.total_vertices += uint32_t(instances.size() * 6);
  };
  // Building the atlases binds framebuffers of their own: do it before binding the target.
  if (std::holds_alternative<item::Grain>(item.payload) ||
      std::holds_alternative<item::Stamps>(item.payload))
    ensure_atlases();
  bind_target(target);
  std::visit(
      [&](const auto& payload) {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, item::Plain>) {
          draw_mesh(payload.mesh, Pipeline::Stroke, kStrokeLayout, sizeof(StrokeVertex));
        } else if constexpr (std::is_same_v<Payload, item::Eraser>) {
          draw_mesh(payload.mesh, eraser_as_coverage ? Pipeline::Stroke : Pipeline::Eraser,
                    kStrokeLayout, sizeof(StrokeVertex));
        } else if constexpr (std::is_same_v<Payload, item::Grain>) {
          draw_mesh(payload.mesh, Pipeline::GrainStroke, kGrainLayout, sizeof(GrainVertex));
        } else if constexpr (std::is_same_v<Payload, item::Circles>) {
          draw_instances(payload.instances, Pipeline::Circle, kCircleLayout);
        } else if constexpr (std::is_same_v<Payload, item::Stamps>) {
          draw_instances(payload.instances, Pipeline::Stamp, kStampLayout);
        } else if constexpr (std::is_same_v<Payload, item::Image>) {
          draw_image(payload);
        } else if constexpr (std::is_same_v<Payload, item::Blurred>) {
          // Blur passes off: the inner item is drawn as it is.
          if (payload.inner) draw_item(*payload.inner, target, eraser_as_coverage, mode);
        }
      },
      item.payload);
}

void GlRenderer::draw_image(const item::Image& image) {
  auto found = images_.find(image.image_id);
  if (found == images_.end()) {
    diag::line("[ENGINE] image item skipped: no texture for " + image.image_id);
    return;
  }
  const float c = std::cos(image.rotation), s = std::sin(image.rotation);
  const float cx = image.x + image.width / 2, cy = image.y + image.height / 2;
  auto corner = [&](float u, float v) {
    const float dx = (u - 0.5f) * image.width, dy = (v - 0.5f) * image.height;
    return BlitVertex{cx + c * dx - s * dy, cy + s * dx + c * dy, u, v};
  };
  const BlitVertex quad[6] = {corner(0, 0), corner(1, 0), corner(1, 1),
                              corner(1, 1), corner(0, 1), corner(0, 0)};
  use(Pipeline::Image);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, found->second.texture);
  draw_quad(upload(GL_ARRAY_BUFFER, quad, sizeof quad), 0, 6);
}

void GlRenderer::encode_items(std::span<const DrawItem> items, const Target& target,
                              ItemUpload mode) {
  size_t i = 0;
  while (i < items.size()) {
    const item::Blurred* blurred = as_blurred(items[i]);
    if (!blurred || !blurred->inner) {
      if (blurred) ++counters_.blurred_items_seen;
      draw_item(items[i], target, false, mode);
      ++i;
      continue;
    }
    if (disable_blur_passes_) {
      ++counters_.blurred_items_seen;
      draw_item(*blurred->inner, target, false, mode);
      ++i;
      continue;
    }
    const bool erases = blurred->inner->erases();
    const int key = blur_radius_key(blurred->radius, bake_scale_);
    size_t end = i + 1;
    if (group_blur_passes_) {
      while (end < items.size()) {
        const item::Blurred* next = as_blurred(items[end]);
        if (!next || !next->inner) {
          ++counters_.blur_break_interleaved;
          break;
        }
        if (blur_radius_key(next->radius, bake_scale_) != key) {
          ++counters_.blur_break_radius;
          break;
        }
        if (next->inner->erases() != erases) {
          ++counters_.blur_break_eraser;
          break;
        }
        ++end;
      }
      if (end == items.size()) ++counters_.blur_break_stream_end;
    }
    draw_blur_group(items.subspan(i, end - i), target, erases, blurred->radius, group_blur_passes_,
                    mode);
    i = end;
  }
}

void GlRenderer::draw_blur_group(std::span<const DrawItem> group, const Target& target, bool erases,
                                 float radius, bool grouped, ItemUpload mode) {
  const uint32_t count = uint32_t(group.size());
  counters_.blurred_items_seen += count;
  const float scale = bake_scale_;
  const float sigma = radius * scale;
  BoundingBox box = as_blurred(group.front())->bounds;
  for (const DrawItem& item : group.subspan(1)) {
    const BoundingBox& b = as_blurred(item)->bounds;
    box = {std::min(box.min_x, b.min_x), std::min(box.min_y, b.min_y), std::max(box.max_x, b.max_x),
           std::max(box.max_y, b.max_y)};
  }
  ensure_sized(scratch_a_, bake_size_);
  ensure_sized(scratch_b_, bake_size_);
  const float grow = 3 * sigma + 2;
  const float w = float(bake_size_.width), h = float(bake_size_.height);
  const float x0 = std::clamp(std::floor(box.min_x * scale - grow), 0.0f, w);
  const float y0 = std::clamp(std::floor(box.min_y * scale - grow), 0.0f, h);
  const float x1 = std::clamp(std::ceil(box.max_x * scale + grow), 0.0f, w);
  const float y1 = std::clamp(std::ceil(box.max_y * scale + grow), 0.0f, h);
  if (!(x1 > x0 && y1 > y0)) return;

  ++counters_.blur_groups_built;
  ++counters_.blur_chains_encoded;
  if (grouped) {
    counters_.blur_grouped_items += count;
    counters_.grouped_path_used = true;
  } else {
    ++counters_.legacy_blur_chains_encoded;
  }
  if (count == 1) ++counters_.blur_singleton_groups;
  counters_.max_items_per_blur_group = std::max(counters_.max_items_per_blur_group, count);

  // The passes read `taps` texels past the region: both scratch textures are cleared that much
  // wider, so nothing an earlier group left there bleeds in.
  const int taps = blur_taps(sigma);
  const float pad = float(taps);
  const float px0 = std::max(x0 - pad, 0.0f), py0 = std::max(y0 - pad, 0.0f);
  const float px1 = std::min(x1 + pad, w), py1 = std::min(y1 + pad, h);
  glEnable(GL_SCISSOR_TEST);
  glScissor(GLint(px0), GLint(py0), GLsizei(px1 - px0), GLsizei(py1 - py0));
  glClearColor(0, 0, 0, 0);
  for (const Texture* scratch : {&scratch_b_, &scratch_a_}) {
    glBindFramebuffer(GL_FRAMEBUFFER, scratch->framebuffer);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  // The inner items, as coverage, into scratch A in canvas space.
  const Target scratch_a{scratch_a_.framebuffer, bake_size_, camera_canvas_, scale};
  const Target scratch_b{scratch_b_.framebuffer, bake_size_, camera_canvas_, scale};
  glScissor(GLint(x0), GLint(y0), GLsizei(x1 - x0), GLsizei(y1 - y0));
  bind_target(scratch_a);
  for (const DrawItem& item : group) draw_item(*as_blurred(item)->inner, scratch_a, true, mode);

  // Horizontal pass into B, vertical pass back into A.
  use(Pipeline::Blur);
  glBindBufferBase(GL_UNIFORM_BUFFER, kBlurBinding, blur_params_);
  const std::pair<const Target*, const Texture*> passes[] = {{&scratch_b, &scratch_a_},
                                                             {&scratch_a, &scratch_b_}};
  for (int pass = 0; pass < 2; ++pass) {
    const BlurBlock block{{pass == 0 ? 1 / w : 0, pass == 0 ? 0 : 1 / h}, sigma, float(taps)};
    write_uniform(blur_params_, block);
    bind_target(*passes[pass].first);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, passes[pass].second->texture);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++counters_.draw_calls;
    ++counters_.blur_passes;
    ++counters_.blur_gpu_passes_encoded;
  }
  glDisable(GL_SCISSOR_TEST);

  // The blurred region over (or out of) the target.
  const float cx0 = x0 / scale, cy0 = y0 / scale, cx1 = x1 / scale, cy1 = y1 / scale;
  const float u0 = x0 / w, v0 = y0 / h, u1 = x1 / w, v1 = y1 / h;
  const BlitVertex quad[6] = {{cx0, cy0, u0, v0}, {cx1, cy0, u1, v0}, {cx1, cy1, u1, v1},
                              {cx1, cy1, u1, v1}, {cx0, cy1, u0, v1}, {cx0, cy0, u0, v0}};
  bind_target(target);
  use(erases ? Pipeline::BlitEraser : Pipeline::Blit);
  glBindBufferBase(GL_UNIFORM_BUFFER, kLayerParamsBinding, neutral_params_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, scratch_a_.texture);
  draw_quad(upload(GL_ARRAY_BUFFER, quad, sizeof quad), 0, 6);
}

// ---- frames -------------------------------------------------------------------------------------

void GlRenderer::begin_counting() {
  if (!counting_fresh_) return;
  counting_fresh_ = false;
  counters_ = RenderCounters{};
  upload_counters_ = UploadCounters{};
  // Buffers of the previous tick are free again: the GPU consumed them in order.
  for (PooledBuffer& buffer : in_flight_) pool_.release(buffer);
  in_flight_.clear();
  take_back_released_buffers();
}

void GlRenderer::take_back_released_buffers() {
  for (PooledBuffer& buffer : *released_buffers_) pool_.release(buffer);
  released_buffers_->clear();
}

void GlRenderer::bake_layer(std::string_view layer_id, std::span<const DrawItem> items,
                            uint32_t slot) {
  context_->make_current();
  begin_counting();
  const Texture& texture = slot_texture(ensure_layer_target(layer_id), slot);
  const Target target{texture.framebuffer, texture.size, camera_canvas_, bake_scale_};
  bind_target(target);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  encode_items(items, target, ItemUpload::EachDraw);
  count_gl_errors("layer bake");
}

bool GlRenderer::draw_into_layer(std::string_view layer_id, std::span<const DrawItem> items) {
  auto found = layers_.find(layer_id);
  if (found == layers_.end()) return false;
  context_->make_current();
  begin_counting();
  LayerTarget& layer = found->second;
  const Texture& texture = layer.upper.empty() ? layer.texture : layer.upper.back();
  encode_items(items, Target{texture.framebuffer, texture.size, camera_canvas_, bake_scale_},
               ItemUpload::EachDraw);
  count_gl_errors("drawing into a layer");
  return true;
}

void GlRenderer::rebuild_static_quads(const CompositeFrame& frame, float zoom) {
  const float w = float(canvas_.width), h = float(canvas_.height);
  if (cached_canvas_ != canvas_ || cached_background_ != frame.background) {
    std::vector<StrokeVertex> quad;
    push_rect(quad, 0, 0, w, h, frame.background);
    glBindBuffer(GL_ARRAY_BUFFER, background_quad_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quad.size() * sizeof(StrokeVertex)), quad.data(),
                 GL_STATIC_DRAW);
    cached_background_ = frame.background;
  }
  const float border = std::max(std::round(1.5f / std::max(zoom, 0.01f) * 4.0f), 1.0f) / 4.0f;
  if (cached_canvas_ != canvas_ || cached_border_width_ != border) {
    std::vector<StrokeVertex> quads;
    push_rect(quads, -border, -border, w + border, 0, kBorderColor);
    push_rect(quads, -border, h, w + border, h + border, kBorderColor);
    push_rect(quads, -border, 0, 0, h, kBorderColor);
    push_rect(quads, w, 0, w + border, h, kBorderColor);
    glBindBuffer(GL_ARRAY_BUFFER, border_quads_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size() * sizeof(StrokeVertex)), quads.data(),
                 GL_STATIC_DRAW);
    cached_border_width_ = border;
  }
  cached_canvas_ = canvas_;
}

void GlRenderer::composite_layer_texture(const Texture& texture, GLuint params, uint8_t mode,
                                         const Target& target,
                                         const std::optional<LayerTransform>& pose) {
  GLuint quad = canvas_quad_;
  if (pose) {
    const float w = float(canvas_.width), h = float(canvas_.height);
    auto at = [&](float x, float y, float u, float v) {
      return BlitVertex{pose->a * x + pose->c * y + pose->e, pose->b * x + pose->d * y + pose->f, u,
                        v};
    };
    const BlitVertex moved[6] = {at(0, 0, 0, 0), at(w, 0, 1, 0), at(w, h, 1, 1),
                                 at(w, h, 1, 1), at(0, h, 0, 1), at(0, 0, 0, 0)};
    quad = upload(GL_ARRAY_BUFFER, moved, sizeof moved);
  }
  bind_target(target);
  if (mode == 0) {
    use(Pipeline::Blit);
  } else {
    // The blend reads what is under the layer from a copy of the target.
    ensure_sized(backdrop_, target.size);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, backdrop_.framebuffer);
    const GLint w = GLint(target.size.width), h = GLint(target.size.height);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    use(Pipeline::LayerBlend);
    glActiveTexture(GL_TEXTURE0 + kBackdropUnit);
    glBindTexture(GL_TEXTURE_2D, backdrop_.texture);
  }
  glBindBufferBase(GL_UNIFORM_BUFFER, kLayerParamsBinding, params);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture.texture);
  draw_quad(quad, 0, 6);
}

void GlRenderer::draw_layer_parts(const CompositeLayer& layer, LayerTarget& baked, GLuint params,
                                  const Target& target) {
  for (const LayerPart& part : layer.parts) {
    if (part.baked_slot)
      composite_layer_texture(slot_texture(baked, *part.baked_slot), params, 0, target,
                              std::nullopt);
    else
      encode_items(part.live, target, ItemUpload::KeptWithItem);
  }
}

void GlRenderer::compose(const CompositeFrame& frame, const Target& target, bool screen_chrome) {
  static constexpr std::array<int, 2> kStrokeLayout[] = {{2, 0}, {4, 8}};
  rebuild_static_quads(frame, frame.camera.scale);
  for (const CompositeLayer& layer : frame.layers)
    write_layer_params(ensure_layer_target(layer.layer_id), layer);

  bind_target(target);
  if (screen_chrome) {
    glClearColor(kDeskR, kDeskG, kDeskB, 1);
  } else {
    glClearColor(0, 0, 0, 0);
  }
  glClear(GL_COLOR_BUFFER_BIT);
  use(Pipeline::Stroke);
  glBindBuffer(GL_ARRAY_BUFFER, background_quad_);
  set_attributes(kStrokeLayout, sizeof(StrokeVertex), 0);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  ++counters_.draw_calls;
  if (screen_chrome && frame.background.a < 1) {
    bind_camera(camera_unclipped_);
    glBindBuffer(GL_ARRAY_BUFFER, border_quads_);
    set_attributes(kStrokeLayout, sizeof(StrokeVertex), 0);
    glDrawArrays(GL_TRIANGLES, 0, 24);
    ++counters_.draw_calls;
    bind_camera(target.camera);
  }

  for (const CompositeLayer& layer : frame.layers) {
    LayerTarget& baked = ensure_layer_target(layer.layer_id);
    const Texture* pose = layer.animation_pose && *layer.animation_pose < baked.poses.size()
                              ? &baked.poses[*layer.animation_pose]
                              : nullptr;
    const bool parts_shown = !pose && !layer.parts.empty();
    const Texture& whole_texture = pose ? *pose : baked.texture;
    if (needs_flatten(layer, parts_shown)) {
      // Erasers and poses act on this layer alone: work on a copy of its texture.
      ensure_sized(flatten_, bake_size_);
      const Target flatten{flatten_.framebuffer, bake_size_, camera_canvas_, bake_scale_};
      if (!parts_shown) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, whole_texture.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, flatten_.framebuffer);
        const GLint w = GLint(bake_size_.width), h = GLint(bake_size_.height);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      } else {
        bind_target(flatten);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_layer_parts(layer, baked, neutral_params_, flatten);
      }
      encode_items(layer.items, flatten, ItemUpload::KeptWithItem);
      encode_items(layer.second_items, flatten, ItemUpload::KeptWithItem);
      ++counters_.flatten_passes;
      composite_layer_texture(flatten_, baked.params, layer.blend_mode, target, layer.transform);
    } else if (!parts_shown) {
      composite_layer_texture(whole_texture, baked.params, layer.blend_mode, target, std::nullopt);
      encode_items(layer.items, target, ItemUpload::KeptWithItem);
      encode_items(layer.second_items, target, ItemUpload::KeptWithItem);
    } else {
      draw_layer_parts(layer, baked, baked.params, target);
      encode_items(layer.items, target, ItemUpload::KeptWithItem);
      encode_items(layer.second_items, target, ItemUpload::KeptWithItem);
    }
  }

  if (screen_chrome && (frame.guide_mode != 0 || frame.symmetry_kind != 0)) {
    const GuideBlock guide{
        {float(canvas_.width), float(canvas_.height), frame.guide_spacing, float(frame.guide_mode)},
        {float(frame.symmetry_kind), float(frame.symmetry_branches), 0, 0}};
    write_uniform(guide_params_, guide);
    bind_target(target);
    use(Pipeline::Guide);
    glBindBufferBase(GL_UNIFORM_BUFFER, kGuideBinding, guide_params_);
    set_attributes({}, 0, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++counters_.draw_calls;
  }
}

PresentOutcome GlRenderer::draw_frame(const CompositeFrame& frame) {
  if (!surface_attached_) return {false, "no surface attached"};
  context_->make_current();
  begin_counting();
  counting_fresh_ = true;
  const auto started = std::chrono::steady_clock::now();

  const TextureSize surface = ensure_surface(frame);
  const GLuint surface_framebuffer = context_->has_window_surface() ? 0 : surface_.framebuffer;

  // Canvas px → screen points through the camera, then to clip space with y pointing down.
  const float vw = frame.view_width > 0 ? frame.view_width : 1;
  const float vh = frame.view_height > 0 ? frame.view_height : 1;
  const Camera& cam = frame.camera;
  const float cs = std::cos(cam.rotation) * cam.scale, sn = std::sin(cam.rotation) * cam.scale;
  const float cx = vw / 2, cy = vh / 2;
  const float tx = cam.translateX - cx, ty = cam.translateY - cy;
  const float px = cx + cs * tx - sn * ty, py = cy + sn * tx + cs * ty;
  const float sx = 2 / vw, sy = -2 / vh;
  const std::array<float, 6> affine{sx * cs, sy * sn, -sx * sn, sy * cs, sx * px - 1, sy * py + 1};
  write_camera(camera_screen_, affine, {0, 0, float(canvas_.width), float(canvas_.height)});
  write_camera(camera_unclipped_, affine,
               {-kUnclippedExtent, -kUnclippedExtent, kUnclippedExtent, kUnclippedExtent});

  const bool blends = std::any_of(frame.layers.begin(), frame.layers.end(),
                                  [](const CompositeLayer& l) { return l.blend_mode != 0; });
  composite_target_used_ = blends;
  if (blends) {
    ensure_sized(composite_, surface);
    compose(frame, Target{composite_.framebuffer, surface, camera_screen_, 1}, true);
    bind_target(Target{surface_framebuffer, surface, camera_screen_, 1});
    use(Pipeline::Present);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, composite_.texture);
    set_attributes({}, 0, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++counters_.draw_calls;
  } else {
    compose(frame, Target{surface_framebuffer, surface, camera_screen_, 1}, true);
  }
  glFlush();
  count_gl_errors("frame");

  counters_.bytes_uploaded =
      uint32_t(std::min<uint64_t>(upload_counters_.bytes_uploaded, UINT32_MAX));
  counters_.buffers_created = upload_counters_.buffers_created;
  counters_.encode_ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now() - started)
                                     .count());
  return {};
}

std::unique_ptr<PixelsInFlight> GlRenderer::read_canvas(const CompositeFrame& frame) {
  context_->make_current();
  begin_counting();
  counting_fresh_ = true;
  const TextureSize size{canvas_.width, canvas_.height};
  ensure_sized(export_target_, size);
  compose(frame, Target{export_target_.framebuffer, size, camera_canvas_, 1}, false);
  auto readback = std::make_unique<PixelReadback>(export_target_.framebuffer, 0, 0, int(size.width),
                                                  int(size.height));
  count_gl_errors("canvas read-back");
  return readback;
}

std::optional<PixelReadback> GlRenderer::read_surface() {
  if (context_->has_window_surface() || !surface_.texture) return std::nullopt;
  context_->make_current();
  return PixelReadback(surface_.framebuffer, 0, 0, int(surface_.size.width),
                       int(surface_.size.height));
}

std::optional<PixelReadback> GlRenderer::read_pose(std::string_view layer_id, uint32_t pose) {
  const Texture* texture = pose_texture(layer_id, pose);
  if (!texture) return std::nullopt;
  context_->make_current();
  return PixelReadback(texture->framebuffer, 0, 0, int(texture->size.width),
                       int(texture->size.height));
}

std::optional<PixelReadback> GlRenderer::read_layer(std::string_view layer_id, uint32_t slot) {
  auto found = layers_.find(layer_id);
  if (found == layers_.end() || slot > found->second.upper.size()) return std::nullopt;
  context_->make_current();
  const Texture& texture = slot == 0 ? found->second.texture : found->second.upper[slot - 1];
  return PixelReadback(texture.framebuffer, 0, 0, int(texture.size.width),
                       int(texture.size.height));
}

}  // namespace scrivel
