/*
 * Tests startup decisions that need no window: when the splash banner closes, and how a Splash
 * keeps the first page load and hands over once. It also covers whether a folder holds a GPU
 * render node, whether the self-test flag was given, and the scripts injected into the page.
 * closing_tick replays the watcher's polling, so the closing rule is checked by the tick it fires
 * on, without real waiting.
 */
#include "core/startup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_folder.h"

namespace scrivel::host {
namespace {
using namespace std::chrono_literals;

// The first watcher tick (every 100 ms) at which the banner closes, for an interface that reports
// ready at `ready_at` and a main page that finishes loading at `loaded_at`.
SteadyClock::duration closing_tick(std::optional<SteadyClock::duration> ready_at,
                                   std::optional<SteadyClock::duration> loaded_at) {
  // Ticks run from the first poll interval up to 20 s; max() means the banner did not close within
  // that span.
  for (SteadyClock::duration tick = kBannerPollInterval; tick <= 20s; tick += kBannerPollInterval) {
    const bool ready = ready_at && tick >= *ready_at;
    const std::optional<SteadyClock::duration> loaded =
        loaded_at && tick >= *loaded_at ? loaded_at : std::nullopt;
    if (banner_should_close(tick, ready, loaded)) return tick;
  }
  return SteadyClock::duration::max();
}

TEST(BannerTest, ClosingRule) {
  EXPECT_EQ(closing_tick(300ms, 250ms), 1200ms);          // ready early: kept until 1.2 s
  EXPECT_EQ(closing_tick(std::nullopt, 1000ms), 3500ms);  // never ready: 2.5 s after the load
  EXPECT_EQ(closing_tick(std::nullopt, 1050ms), 3600ms);  // the first tick after 3.55 s
  EXPECT_EQ(closing_tick(std::nullopt, std::nullopt), 10s);
  EXPECT_EQ(closing_tick(std::nullopt, 9000ms), 10s);  // at the latest after 10 s
  // Ready at 2000 ms is already past 1.2 s, so the banner closes on that very tick; the earlier
  // load no longer matters.
  EXPECT_EQ(closing_tick(2000ms, 500ms), 2000ms);
}

TEST(BannerTest, SplashRecordsTheFirstLoadAndHandsOverOnce) {
  const SteadyClock::time_point start{};
  Splash splash(start);
  record_page_loaded(splash, start + 1s);
  record_page_loaded(splash, start + 2s);  // a later reload changes nothing
  EXPECT_EQ(splash.page_loaded_at, SteadyClock::duration(1s));
  // With the load at 1 s and no ready flag, 3.4 s is still inside the 2.5 s wait and 3.5 s ends
  // it.
  EXPECT_FALSE(splash_should_close(splash, start + 3400ms));
  EXPECT_TRUE(splash_should_close(splash, start + 3500ms));
  splash.ready = true;
  // Once ready, 1.2 s from start is enough, as in banner_should_close.
  EXPECT_TRUE(splash_should_close(splash, start + 1200ms));

  // The first claim succeeds and the next is refused, so only one caller performs the hand-over.
  EXPECT_TRUE(claim_hand_over(splash));
  EXPECT_FALSE(claim_hand_over(splash));
}

TEST(GraphicsTest, ARenderNodeMeansAGpu) {
  testing_support::TempFolder dri;
  // A missing folder and an empty one both mean no GPU. card0 alone is not enough; adding
  // renderD128 makes the answer true.
  EXPECT_FALSE(has_gpu_render_node(dri.path() / "missing"));
  EXPECT_FALSE(has_gpu_render_node(dri.path()));
  std::ofstream(dri.path() / "card0").put('x');
  EXPECT_FALSE(has_gpu_render_node(dri.path()));
  std::ofstream(dri.path() / "renderD128").put('x');
  EXPECT_TRUE(has_gpu_render_node(dri.path()));
}

TEST(CommandLineTest, SelfTestAnywhereAfterTheProgramName) {
  const char* anywhere[] = {"scrivel", "--verbose", "--self-test", "x"};
  const char* last[] = {"scrivel", "--self-test"};
  // Only an exact --self-test counts: a value suffix, a single dash and another letter case are
  // all rejected.
  const char* similar[] = {"scrivel", "--self-test=1", "-self-test", "--SELF-TEST"};
  // argv[0] is the program name and is not checked, even when it reads --self-test.
  const char* program_only[] = {"--self-test"};
  EXPECT_TRUE(has_self_test_argument(4, anywhere));
  EXPECT_TRUE(has_self_test_argument(2, last));
  EXPECT_FALSE(has_self_test_argument(4, similar));
  EXPECT_FALSE(has_self_test_argument(1, program_only));
}

TEST(InjectedScriptTest, HostObjectAndBannerData) {
  // app_dirs_under builds the document and cache paths under the given data and cache roots.
  const AppDirs dirs = app_dirs_under("/home/ann/.local/share", "/home/ann/.cache");
  const KvData kv = {{"i18n", {{"app-language", "fr"}}}, {"default", {{"q", "\"\xE2\x9C\x93"}}}};
  // The kv object comes out with default before i18n, not in the order given, and the value's
  // quote is escaped while its UTF-8 bytes are kept. The four build strings fill version, number,
  // sha and date in that order.
  EXPECT_EQ(host_object_script(dirs, kv, true,
                               {"1.4.0", "9", std::string(40, 'a'), "2026-12-13T09:00:00Z"}),
            "window.__SCRIVEL_HOST__ = {\"paths\":{"
            "\"document\":\"/home/ann/.local/share/com.oskelworks.scrivel/Documents\","
            "\"cache\":\"/home/ann/.cache/com.oskelworks.scrivel/Caches\"},"
            "\"kv\":{\"default\":{\"q\":\"\\\"\xE2\x9C\x93\"},\"i18n\":{\"app-language\":\"fr\"}},"
            "\"selfTest\":true,\"build\":{\"version\":\"1.4.0\",\"number\":\"9\",\"sha\":\"" +
                std::string(40, 'a') + "\",\"date\":\"2026-12-13T09:00:00Z\"}};");
  // The banner script carries only the version.
  EXPECT_EQ(banner_script("1.4.0"), "window.__SCRIVEL_SPLASH__ = {\"version\":\"1.4.0\"};");
}

}  // namespace
}  // namespace scrivel::host
