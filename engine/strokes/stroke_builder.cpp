/*
 * Turns one stroke into draw items appended to `out`. Erasers take their own short path: a soft
 * ribbon or a hard white envelope. Other strokes get an effective opacity and width and one blur
 * box for the whole stroke, then are expanded into copies (echo or parallel). For each copy, the
 * rule chosen from the brush picks the builder to call. Builders write into shared workspace
 * buffers that are reused for each copy, and the `moved` helper overwrites workspace.displaced
 * each time it runs, so its span holds only until the next call.
 */
#include "strokes/stroke_builder.h"

#include <algorithm>
#include <memory>
#include <string>

#include "data/diag.h"
#include "data/random.h"
#include "strokes/dabs.h"
#include "strokes/echo.h"
#include "strokes/eraser.h"
#include "strokes/item_settings.h"
#include "strokes/nature.h"
#include "strokes/parallel.h"
#include "strokes/shaggy.h"
#include "strokes/stamp_placement.h"

namespace scrivel {
namespace {

// Positions of a tessellated mesh in one straight-alpha colour.
Mesh<StrokeVertex> coloured(const tess::Mesh& mesh, float r, float g, float b, float a) {
  // Positions come in x, y pairs, one vertex per pair, all in the same colour.
  Mesh<StrokeVertex> out;
  out.vertices.reserve(mesh.vertex_count());
  for (size_t i = 0; i < mesh.positions.size(); i += 2)
    out.vertices.push_back({mesh.positions[i], mesh.positions[i + 1], r, g, b, a});
  out.indices = mesh.indices;
  return out;
}

// Appends the item, or a blurred item around it when the radius is above 0.1.
void append_maybe_blurred(DrawItem item, float blur, const item_settings::Bounds& box,
                          std::vector<DrawItem>& out) {
  // Written negated so a NaN blur also counts as no blur.
  if (!(blur > 0.1f)) {
    out.push_back(std::move(item));
    return;
  }
  // The plain item moves inside a shared wrapper that is added as a new item.
  item::Blurred& wrapper = out.emplace_back().payload.emplace<item::Blurred>();
  wrapper.inner = std::make_shared<const DrawItem>(std::move(item));
  wrapper.radius = blur;
  // Every blurred item of the stroke gets the same stroke-wide box.
  wrapper.bounds = {box.min_x, box.min_y, box.max_x, box.max_y};
}

void grow(item_settings::Bounds& box, float by) {
  box.min_x -= by;
  box.min_y -= by;
  box.max_x += by;
  box.max_y += by;
}

}  // namespace

void append_stroke_items(const StrokeItemsInput& input, StrokeBuildWorkspace& workspace,
                         std::vector<DrawItem>& out) {
  // Fewer than two points or no brush give no items.
  if (input.points.size() < 2 || !input.brush) return;
  const BrushRender& brush = *input.brush;
  const float amplitude = input.animation.amplitude;
  // Moving strokes are built from their points at the time of the frame.
  const auto moved = [&](std::span<const StrokePoint> points) -> std::span<const StrokePoint> {
    // Without motion, the stored points are used directly and the workspace is untouched.
    if (!path_builder::moves(input.animation)) return points;
    path_builder::displace_points(points, input.clock, input.animation, workspace.displaced);
    return workspace.displaced;
  };

  if (input.is_eraser) {
    // Erasers use the raw stroke width for geometry and blur, and none of the brush's families.
    const float blur = soft_eraser::eraser_blur(input.width, input.eraser_hardness);
    DrawItem item;
    // Above the threshold the eraser is a blurred ribbon; otherwise it is a hard envelope in
    // opaque white.
    if (blur > soft_eraser::kSoftBlurThreshold) {
      soft_eraser::eraser_ribbon(input.points, input.width, blur, workspace.ribbon,
                                 workspace.color_mesh);
      // An empty mesh adds no item.
      if (workspace.color_mesh.indices.empty()) return;
      item.payload = item::Eraser{workspace.color_mesh};
    } else {
      path_builder::build_envelope(input.points, input.width, brush, workspace.paths,
                                   workspace.mesh);
      if (workspace.mesh.indices.empty()) return;
      item.payload = item::Eraser{coloured(workspace.mesh, 1, 1, 1, 1)};
    }
    out.push_back(std::move(item));
    return;
  }

  const float opacity =
      item_settings::effective_opacity(input.extra_opacity, input.opacity, brush, input.clock);
  const float width = item_settings::effective_width(input.width, brush);
  // One box for every blurred item of the stroke, grown from the stroke's own points as they are
  // at this time, so it covers all the copies around them.
  item_settings::Bounds blur_box =
      *item_settings::blur_bounds(moved(input.points), width, brush, amplitude);
  // Grown by the pixel reach at this width and amplitude, so cells outside the path stay inside
  // the box.
  grow(blur_box, pixel::reach(brush, width, input.canvas, amplitude));
  // An echo wins over parallel lines.
  if (brush.echo) {
    echo::expand(input.points, brush.echo, workspace.copies);
  } else {
    parallel::expand(input.points, brush.parallel, workspace.copies);
  }
  // The stroke's dabs are bounded as a whole, whatever the number of copies.
  const uint32_t dabs_per_copy = kMaxStrokeDabs / uint32_t(workspace.copies.size());
  // The envelope rules take the stored path with this motion and do not call `moved`.
  const path_builder::Motion motion{input.clock, input.animation};

  for (const std::vector<StrokePoint>& path : workspace.copies) {
    // Chosen from the brush alone, so every copy takes the same branch.
    switch (path_builder::select_rule(brush)) {
      case path_builder::Rule::kBlend: {
        const std::span<const StrokePoint> copy = moved(path);
        const std::span<const RgbBytes> colors =
            input.blend_colors.empty() ? std::span<const RgbBytes>(brush.blend->colors)
                                       : input.blend_colors;
        const uint32_t lanes = input.blend_colors.empty() ? brush.blend->lanes : blend::kLanes;
        blend::build_mesh(copy, width, opacity, input.color, colors, lanes, workspace.ribbon,
                          workspace.color_mesh);
        if (workspace.color_mesh.indices.empty()) break;
        DrawItem item;
        item.payload = item::Plain{workspace.color_mesh};
        append_maybe_blurred(std::move(item), brush.blur.value_or(0), blur_box, out);
        break;
      }
      case path_builder::Rule::kTexturedStamps: {
        // A copy of the input with only the points swapped; the stored first point still seeds the
        // dabs.
        StrokeItemsInput stamps = input;
        stamps.points = moved(path);
        append_textured_stamp_items(stamps, path.front(), dabs_per_copy, blur_box, out);
        break;
      }
      case path_builder::Rule::kEnvelope:
      case path_builder::Rule::kGrainEnvelope: {
        const bool grain = path_builder::select_rule(brush) == path_builder::Rule::kGrainEnvelope;
        const auto draw_once = [&](float layer_width, float layer_opacity, float blur) {
          path_builder::build_stroke(path, layer_width, brush, motion, workspace.paths,
                                     workspace.mesh);
          if (workspace.mesh.indices.empty()) return;
          const Color& c = input.color;
          DrawItem item;
          if (grain) {
            Mesh<GrainVertex> mesh;
            mesh.vertices.reserve(workspace.mesh.vertex_count());
            // The grain enum's number, stored as a float in each vertex.
            const float cell = float(brush.grain ? uint8_t(*brush.grain) : 0);
            const float canvas = brush.canvasTexture ? brush.canvasTexture->strength : 0;
            for (size_t i = 0; i < workspace.mesh.positions.size(); i += 2)
              mesh.vertices.push_back({workspace.mesh.positions[i], workspace.mesh.positions[i + 1],
                                       c.r, c.g, c.b, layer_opacity, brush.textureGrain->scale,
                                       brush.textureGrain->strength, cell, canvas});
            mesh.indices = workspace.mesh.indices;
            item.payload = item::Grain{std::move(mesh)};
          } else {
            item.payload = item::Plain{coloured(workspace.mesh, c.r, c.g, c.b, layer_opacity)};
          }
          append_maybe_blurred(std::move(item), blur, blur_box, out);
        };
        if (brush.layers) {
          // At most kMaxLayerEntries layers are drawn. Example: width 10 with a layer multiplier
          // of 1.5 draws at 15, with that layer's own opacity and blur.
          const size_t drawn = std::min(brush.layers->size(), kMaxLayerEntries);
          for (const BrushRenderLayer& layer : std::span(*brush.layers).first(drawn))
            draw_once(width * layer.widthMultiplier, opacity * layer.opacityMultiplier,
                      layer.blur.value_or(0));
        } else {
          draw_once(width, opacity, brush.blur.value_or(0));
        }
        break;
      }
      case path_builder::Rule::kPixelDust:
      case path_builder::Rule::kPixel: {
        // Seeded from the stored first point, before displacement, so the cells stay the same as
        // the stroke moves.
        const uint32_t seed = pixel_seed(path.front().x, path.front().y);
        const std::span<const StrokePoint> copy = moved(path);
        // Dust settings pick the dust builder; otherwise plain pixel cells are built.
        if (brush.pixelate->dust) {
          pixel_dust::build_mesh(copy, seed, width, *brush.pixelate, input.color, opacity,
                                 input.clock, input.canvas, workspace.dust, workspace.color_mesh);
        } else {
          pixel::build_mesh(copy, seed, width, *brush.pixelate, input.color, opacity, input.clock,
                            input.canvas, workspace.pixel, workspace.pixel_runs,
                            workspace.color_mesh);
        }
        if (workspace.color_mesh.indices.empty()) break;
        DrawItem item;
        item.payload = item::Plain{workspace.color_mesh};
        append_maybe_blurred(std::move(item), brush.blur.value_or(0), blur_box, out);
        break;
      }
      case path_builder::Rule::kParticles: {
        // Built from the stored points: the particles move by their own clock, not the path's.
        const Particles& settings = *brush.particles;
        DrawItem item;
        // Some particle modes build one mesh; the others build circle instances. Both are capped
        // by input.particle_cap.
        if (nature::draws_mesh(settings.mode)) {
          nature::build_mesh(path, input.clock, width, settings, input.color, opacity,
                             input.particle_cap, workspace.particles, workspace.color_mesh);
          if (workspace.color_mesh.indices.empty()) break;
          item.payload = item::Plain{workspace.color_mesh};
        } else {
          particles::build_instances(path, input.clock, width, settings, input.color, opacity,
                                     input.particle_cap, workspace.particles, workspace.circles);
          if (workspace.circles.empty()) break;
          item.payload = item::Circles{workspace.circles};
        }
        append_maybe_blurred(std::move(item), brush.blur.value_or(0), blur_box, out);
        break;
      }
      case path_builder::Rule::kShaggyCircles:
      case path_builder::Rule::kRoundDabs: {
        const std::span<const StrokePoint> copy = moved(path);
        // Shaggy rows replace round dabs. Both are seeded by the copy's stored first point and
        // share the per-copy dab bound.
        if (brush.shaggyLines) {
          shaggy::build_instances(copy, path.front(), width, brush, input.color, opacity,
                                  input.clock, dabs_per_copy, workspace.circles);
        } else {
          dabs::round_dabs(copy, path.front(), width, brush, input.color, opacity, dabs_per_copy,
                           workspace.circles);
        }
        if (workspace.circles.empty()) break;
        DrawItem item;
        item.payload = item::Circles{workspace.circles};
        append_maybe_blurred(std::move(item), brush.blur.value_or(0), blur_box, out);
        break;
      }
    }
  }
}

}  // namespace scrivel
