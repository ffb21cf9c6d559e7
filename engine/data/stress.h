// Generated documents for load testing.
#pragma once

#include "data/commands.h"
#include "data/scene.h"

namespace scrivel {

// Replaces the scene's layers with generated strokes. The amount of generated points is capped so
// that a careless request cannot exhaust memory.
void generate_stress_scene(Scene& scene, const cmd::StressGen& request);

inline constexpr uint64_t kStressMaxPoints = 4'000'000;

}  // namespace scrivel
