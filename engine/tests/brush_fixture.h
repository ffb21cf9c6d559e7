// Brush settings for tests, read from their JSON text.
#pragma once

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <string_view>

#include "data/brush_render.h"
#include "data/json.h"

namespace scrivel::testing_support {

// The settings of `text`; a test failure naming the field when it does not read.
inline BrushRender parse_brush_render(std::string_view text) {
  rapidjson::Document document;
  std::string error;
  BrushRender render;
  EXPECT_TRUE(json::parse(text, document, error) && read(document, render, error))
      << text << ": " << error;
  return render;
}

}  // namespace scrivel::testing_support
