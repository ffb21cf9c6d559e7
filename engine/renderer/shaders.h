// GLSL ES 3.00 programs of the renderer. Every source keeps to what WebGL2 accepts, so the same
// text compiles natively and in the browser.
#pragma once

#include <span>
#include <string_view>

namespace scrivel::shaders {

struct ProgramSource {
  std::string_view name;
  std::string_view vertex;
  std::string_view fragment;
};

extern const ProgramSource kStroke;
extern const ProgramSource kGrainStroke;
extern const ProgramSource kCircleInstanced;
extern const ProgramSource kStampTextured;
extern const ProgramSource kImage;
extern const ProgramSource kBlit;
extern const ProgramSource kLayerBlend;
extern const ProgramSource kPresent;
extern const ProgramSource kBlur;
extern const ProgramSource kGuide;

// Every program above, for checks over all sources.
std::span<const ProgramSource* const> all_programs();

}  // namespace scrivel::shaders
