// The pose cycle's rules: the pose index, the pose count of the low-memory class, the cost of a
// set and which layers hold one within the budget, and the pose a layer shows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/pose_cycle.h"

namespace scrivel {
namespace {

using pose_cycle::Demand;

// The mode asks for 12 poses at cadence 8, so one pose lasts 1/8 s. For example, clock 1.374 gives
// floor(1.374 × 8) = 10, clock 1.375 gives 11, and clock 1.5 gives 12, which wraps to pose 0. A
// negative, NaN or infinite clock gives pose 0.
TEST(PoseCycleTest, PoseIndexStepsAtTheCadenceAndLoopsOverThePoses) {
  const WiggleMode phone{true, 12, 8, false};
  const struct {
    bool low_memory;
    float clock;
    uint32_t pose;
  } cases[] = {
      {false, 0.0f, 0},
      {false, 0.124f, 0},
      {false, 0.125f, 1},
      {false, 1.374f, 10},
      {false, 1.375f, 11},
      {false, 1.5f, 0},
      {false, -3.0f, 0},
      {false, NAN, 0},
      {false, INFINITY, 0},
      // 8 poses in the low-memory class: a 1 s cycle.
      {true, 0.875f, 7},
      {true, 1.0f, 0},
      {true, 1.125f, 1},
  };
  for (const auto& c : cases) {
    // The pose count depends on the memory class: this mode's 12 poses become 8 in the low-memory
    // class.
    const uint32_t poses = pose_cycle::pose_count(phone, c.low_memory);
    EXPECT_EQ(poses, c.low_memory ? 8u : 12u);
    EXPECT_EQ(pose_cycle::pose_index(phone.cadence, poses, c.clock), c.pose)
        << c.clock << (c.low_memory ? " low memory" : "");
  }
  // A default-constructed mode asks for no poses, while a request for 6 poses stays 6 even in the
  // low-memory class.
  EXPECT_EQ(pose_cycle::pose_count(WiggleMode{}, false), 0u);
  EXPECT_EQ(pose_cycle::pose_count(WiggleMode{true, 6, 8, false}, true), 6u);
}

TEST(PoseCycleTest, SetCostFollowsTheBakeSizeWithinTheTextureLimit) {
  // 12 poses of 2000 × 1000 pixels (the canvas at bake scale 2) at 4 bytes a pixel.
  EXPECT_EQ(pose_cycle::set_cost(12, {1000, 500}, 2, 16384), 12ull * 2000 * 1000 * 4);
  // Truncated, then clamped to the largest texture side.
  EXPECT_EQ(pose_cycle::set_cost(4, {333, 3000}, 1.5f, 4096), 4ull * 499 * 4096 * 4);
  // A NaN bake scale leaves each pose at 1 × 1 pixel, so the cost is 4 bytes a pose.
  EXPECT_EQ(pose_cycle::set_cost(8, {10, 10}, NAN, 4096), 8ull * 4);
  EXPECT_EQ(pose_cycle::budget(false), 400ull << 20);
  EXPECT_EQ(pose_cycle::budget(true), 120ull << 20);
}

// Takes the demands by value, so each case can pass a braced list straight to `grant`.
std::vector<std::string> granted(std::vector<Demand> demands, uint64_t cost, uint64_t budget,
                                 bool relaxed) {
  return pose_cycle::grant(demands, cost, budget, relaxed);
}

// The labels give the rule: 1000 moving strokes qualify only when the rule is relaxed, 2000 always
// qualify, and 199 never do. A layer that already holds a set keeps it at 150 or 160 strokes but
// loses it at 140. A layer with an appearing image gets nothing, even with 5000 strokes and the
// rule relaxed.
TEST(PoseCycleTest, GrantingNeedsManyMovingStrokesAndKeepingFewer) {
  using Names = std::vector<std::string>;
  const struct {
    const char* what;
    Demand demand;
    bool relaxed;
    bool holds;
  } cases[] = {
      {"1000 strokes", {"a", 1000, false, false}, false, false},
      {"1000 strokes, forced or overloaded", {"a", 1000, false, false}, true, true},
      {"2000 strokes", {"a", 2000, false, false}, false, true},
      {"199 strokes, relaxed", {"a", 199, false, false}, true, false},
      {"a set kept at 160", {"a", 160, true, false}, false, true},
      {"a set kept at 150", {"a", 150, true, false}, false, true},
      {"a set lost at 140", {"a", 140, true, false}, false, false},
      {"an appearing image", {"a", 5000, true, true}, true, false},
  };
  // With a cost of 10 against a budget of 100, the budget never decides these cases; only the
  // rules above do.
  for (const auto& c : cases)
    EXPECT_EQ(granted({c.demand}, 10, 100, c.relaxed), c.holds ? Names{"a"} : Names{}) << c.what;
}

TEST(PoseCycleTest, TheMostMovingLayersAreServedFirstWithinTheBudget) {
  const std::vector<Demand> demands{{"few", 2100, false, false},
                                    {"most", 9000, false, false},
                                    {"kept", 400, true, false},
                                    {"many", 5000, false, false}};
  using Names = std::vector<std::string>;
  // Layers are served by stroke count, highest first. Three sets at 30 fit in 100, but a fourth
  // would need 120, so "kept", which has the fewest strokes, is left out.
  EXPECT_EQ(granted(demands, 30, 100, false), (Names{"most", "many", "few"}));
  EXPECT_EQ(granted(demands, 30, 60, false), (Names{"most", "many"}));
  // A layer that does not qualify takes nothing from the budget.
  EXPECT_EQ(granted({{"small", 100, false, false}, {"big", 2000, false, false}}, 50, 50, false),
            Names{"big"});
  EXPECT_EQ(granted(demands, 101, 100, false), Names{});
}

TEST(PoseCycleTest, ALayerShowsTheLatestReadyPoseLookingBack) {
  pose_cycle::LayerCycle cycle;
  cycle.ready = {false, true, false, false, true, false};
  const struct {
    uint32_t q;
    std::optional<uint32_t> shown;
  } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 4}, {0, 4}, {7, 1}};
  // The search walks back from q and wraps around. q = 0 finds pose 4 after passing pose 5, and q
  // = 7 lands on ready pose 1, the same as 7 mod 6.
  for (const auto& c : cases) EXPECT_EQ(pose_cycle::shown_pose(cycle, c.q), c.shown) << c.q;
  cycle.ready.assign(6, false);
  EXPECT_EQ(pose_cycle::shown_pose(cycle, 3), std::nullopt);
}

TEST(PoseCycleTest, OverloadCountsConsecutiveRetuningsAtTheLargestDivisor) {
  pose_cycle::State state;
  // Only the 30th consecutive overloaded call reports true; a single call with false resets the
  // count to zero.
  for (int i = 0; i < 29; ++i) EXPECT_FALSE(pose_cycle::note_retuning(state, true));
  EXPECT_FALSE(pose_cycle::note_retuning(state, false));
  EXPECT_EQ(state.overload, 0u);
  for (int i = 0; i < 29; ++i) pose_cycle::note_retuning(state, true);
  EXPECT_TRUE(pose_cycle::note_retuning(state, true));
  // Reported once when reached; the count stays at or above the limit while overloaded.
  EXPECT_FALSE(pose_cycle::note_retuning(state, true));
  EXPECT_GE(state.overload, pose_cycle::kOverloadRetunings);
}

}  // namespace
}  // namespace scrivel
