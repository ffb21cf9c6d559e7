// JSON form of the document records, shared by events and project files.
#pragma once

#include <string>
#include <vector>

#include "core/document.h"
#include "core/json.h"

namespace scrivel {

void write_json(json::Writer& w, const AnimationParams& params);
void write_json(json::Writer& w, const LayerEffect& effect);
void write_json(json::Writer& w, const LayerImage& image, bool with_base64 = true);
void write_json(json::Writer& w, const StrokeData& stroke);
void write_json(json::Writer& w, const Layer& layer);

// The layer list as the layer panel sees it: every layer without its strokes and image data, plus
// its content counts.
std::string layer_summary_json(const std::vector<Layer>& layers);

}  // namespace scrivel
