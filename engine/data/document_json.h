// JSON form of the document records, shared by events and project files.
#pragma once

#include <string>
#include <vector>

#include "data/document.h"
#include "data/json.h"

namespace scrivel {

void write_json(json::Writer& w, const AnimationParams& params);
void write_json(json::Writer& w, const LayerEffect& effect);
void write_json(json::Writer& w, const LayerImage& image, bool with_base64 = true);
void write_json(json::Writer& w, const StrokeData& stroke);
void write_json(json::Writer& w, const Layer& layer);
// A layer in three steps, so that a long writer can hand its text on between strokes: the members
// up to the opened "strokes" array, then one call per stroke (write_json above), then the rest.
void write_layer_open(json::Writer& w, const Layer& layer);
void write_layer_close(json::Writer& w, const Layer& layer);

// Readers of the records of project files. Required members follow the document model; in the
// Nulls::AsNaN mode a float given as null reads as NaN for the repair that follows a load. A
// stroke colour must be colour text (`Color::from_hex`).
bool read(const json::Value& value, Color& out, std::string& error);
bool read(const json::Value& value, StrokePoint& out, std::string& error, json::Nulls nulls);
bool read(const json::Value& value, StrokeData& out, std::string& error, json::Nulls nulls);
bool read(const json::Value& value, StrokeList& out, std::string& error, json::Nulls nulls);
bool read(const json::Value& value, SharedText& out, std::string& error);
bool read(const json::Value& value, LayerImage& out, std::string& error, json::Nulls nulls);
bool read(const json::Value& value, Layer& out, std::string& error, json::Nulls nulls);

// The layer list as the layer panel sees it: every layer without its strokes and image data, plus
// its content counts.
std::string layer_summary_json(const std::vector<Layer>& layers);

}  // namespace scrivel
