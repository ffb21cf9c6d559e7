// How frame-by-frame playback runs past its last frame: a setting of the drawing, kept in
// project files and read from commands.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace scrivel {

enum class LoopMode : uint8_t { Loop, PingPong, OneShot };
inline constexpr std::array<std::string_view, 3> kLoopModeNames = {"loop", "pingPong", "oneShot"};
inline std::string_view name_of(LoopMode mode) {
  return kLoopModeNames[size_t(mode)];
}
// "pingPong" and "oneShot" are recognised; anything else loops.
inline LoopMode loop_mode_from_name(std::string_view name) {
  if (name == "pingPong") return LoopMode::PingPong;
  if (name == "oneShot") return LoopMode::OneShot;
  return LoopMode::Loop;
}

}  // namespace scrivel
