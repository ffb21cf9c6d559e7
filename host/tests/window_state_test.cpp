/*
 * Checks that window geometry, stored by window name, survives a save and a load, and that loading
 * keeps only entries where every field is present and of the right type and the width is nonzero,
 * while a file that is not whole JSON gives no entries at all.
 */
#include "core/window_state.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace scrivel::host {
namespace {
using testing_support::write_whole_file;

TEST(WindowStateTest, SavesAndRestoresGeometry) {
  testing_support::TempFolder temp;
  const auto file = temp.path() / kWindowStateFileName;
  EXPECT_TRUE(load_window_states(file).empty());  // first start: defaults

  // The fields are width, height, x, y, maximized and fullscreen, as the JSON below shows. The
  // negative x must survive the round trip.
  const WindowStates states = {{"main", {1440, 900, -20, 35, true, false}},
                               {"other", {900, 600, 0, 0, false, true}}};
  // save_window_states returns a false value on success.
  EXPECT_FALSE(save_window_states(file, states));
  EXPECT_EQ(load_window_states(file), states);
}

TEST(WindowStateTest, SkipsWhatCannotBeRestored) {
  testing_support::TempFolder temp;
  const auto file = temp.path() / kWindowStateFileName;
  write_whole_file(file,
                   "{\"main\":{\"width\":1280,\"height\":820,\"x\":1,\"y\":2,"
                   "\"maximized\":false,\"fullscreen\":false},"
                   "\"zero\":{\"width\":0,\"height\":820,\"x\":1,\"y\":2,"
                   "\"maximized\":false,\"fullscreen\":false},"
                   "\"partial\":{\"width\":1280,\"height\":820},"
                   "\"typed\":{\"width\":\"1280\",\"height\":820,\"x\":1,\"y\":2,"
                   "\"maximized\":false,\"fullscreen\":false},\"text\":\"x\"}");
  // Of the five entries, only "main" has every field with the right type and a nonzero width.
  EXPECT_EQ(load_window_states(file), (WindowStates{{"main", {1280, 820, 1, 2, false, false}}}));
  // A cut-off file gives no entries.
  write_whole_file(file, "{\"main\":");
  EXPECT_TRUE(load_window_states(file).empty());
}

}  // namespace
}  // namespace scrivel::host
