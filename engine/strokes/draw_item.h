// One renderer item, as the stroke builders produce it, and one layer's input to a composite.
// Plain data without graphics headers: the engine core and the builders use it freely.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace scrivel {

// Position in canvas px, straight (not premultiplied) colour. Stride 24 bytes.
struct StrokeVertex {
  float x = 0, y = 0;
  float r = 0, g = 0, b = 0, a = 0;
};

// A stroke vertex with grain parameters: scale, strength, grain atlas cell, canvas-texture
// strength. Stride 40 bytes.
struct GrainVertex {
  float x = 0, y = 0;
  float r = 0, g = 0, b = 0, a = 0;
  float grain_scale = 5, grain_strength = 0, grain_cell = 0, canvas_strength = 0;
};

// One disc: centre and radius in canvas px, one unused float, straight colour. 8 floats.
struct CircleInstance {
  float x = 0, y = 0, radius = 0, unused = 0;
  float r = 0, g = 0, b = 0, a = 0;
};

// One dab of a textured stamp stroke, 21 floats in this order.
struct StampInstance {
  float x = 0, y = 0, radius = 0, rotation = 0;
  float r = 0, g = 0, b = 0, a = 0;
  float pressure = 1;
  float grain_scale = 5, grain_strength = 0.7f, hardness = 0.7f, canvas_strength = 0;
  float grain_mode = 0, shape_distort = 0, squircle = 0, grain_code = 0, tip_index = 0;
  float edge_erosion = 0, tip_strength = 0.4f, along = 0;
};
static_assert(sizeof(StampInstance) == 21 * sizeof(float));

template <class Vertex>
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
};

struct BoundingBox {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

struct DrawItem;

// The GPU buffers a renderer keeps for one item's geometry; only the renderer knows their make.
struct ItemGpuBuffers;

namespace item {
struct Plain {
  Mesh<StrokeVertex> mesh;
};
struct Grain {
  Mesh<GrainVertex> mesh;
};
struct Circles {
  std::vector<CircleInstance> instances;
};
struct Stamps {
  std::vector<StampInstance> instances;
};
struct Eraser {
  Mesh<StrokeVertex> mesh;
};
// A placed bitmap of the layer: its texture (uploaded under `image_id`) drawn over the
// rectangle (x, y, width, height) in canvas px, turned by `rotation` radians about its centre,
// its pixels multiplied by `opacity`.
struct Image {
  std::string image_id;
  float x = 0, y = 0, width = 0, height = 0, rotation = 0;
  float opacity = 1;
};
struct Blurred {
  std::shared_ptr<const DrawItem> inner;
  float radius = 0;    // canvas px
  BoundingBox bounds;  // canvas px
};
}  // namespace item

struct DrawItem {
  std::variant<item::Plain, item::Grain, item::Circles, item::Stamps, item::Eraser, item::Image,
               item::Blurred>
      payload;
  // Made by the renderer when it first draws the item and kept while the item lives, so that an
  // item drawn frame after frame is uploaded once. A renderer notices a copy or a rebuilt payload,
  // not vertices edited in place: a changed stroke gets new items.
  mutable std::shared_ptr<ItemGpuBuffers> gpu = nullptr;

  // The engine's log word for the kind: "plain", "grain", "circles", "stamps", "eraser",
  // "image", "blurred".
  const char* kind_name() const;
  // An eraser item, or a blurred item around one.
  bool erases() const;
};

// Canvas-space 2-D affine pose of a whole layer (a layer effect): x' = a·x + c·y + e,
// y' = b·x + d·y + f.
struct LayerTransform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// One piece of a layer's content in paint order: one of its baked slot textures, or the items of
// a moving stroke drawn live between them (borrowed from the frame loop for the frame).
struct LayerPart {
  std::optional<uint32_t> baked_slot;
  std::span<const DrawItem> live;
};

// What the frame loop hands over for each visible layer, bottom to top.
struct CompositeLayer {
  std::string layer_id;
  // The layer's slots and moving strokes in paint order; empty for a layer without moving
  // strokes, which shows its baked slot 0.
  std::vector<LayerPart> parts;
  // Composited as a whole (drawn into a copy of the layer first): its live items were built
  // without the layer opacity.
  bool whole = false;
  std::vector<DrawItem> items;         // live items, drawn above the parts
  std::vector<DrawItem> second_items;  // drawn above the live items
  float opacity = 1;
  uint8_t blend_mode = 0;  // 0..25
  std::array<float, 3> tint{0, 0, 0};
  float tint_strength = 0;
  std::optional<LayerTransform> transform;
  // A pose of the layer's pose set shown in place of its parts (the items are still drawn
  // above); a pose the renderer does not hold leaves the parts shown.
  std::optional<uint32_t> animation_pose;
};

}  // namespace scrivel
