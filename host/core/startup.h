// Start-up rules that need no window: the command line, the banner hand-over and the scripts
// injected into the two windows.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_dirs.h"
#include "core/kv_store.h"

namespace scrivel::host {

// Whether any argument after the program name is exactly "--self-test".
bool has_self_test_argument(int argc, const char* const argv[]);

// Whether the folder of direct-rendering devices (normally /dev/dri) holds a GPU render node
// ("renderD…"). Without one, GL is a software rasteriser.
bool has_gpu_render_node(const std::filesystem::path& dri_folder);

using SteadyClock = std::chrono::steady_clock;

// The banner stays at least 1.2 s and at most 10 s; in between it closes once the interface is
// ready, or 2.5 s after the main page finished loading.
inline constexpr SteadyClock::duration kBannerMinimum = std::chrono::milliseconds(1200);
inline constexpr SteadyClock::duration kBannerMaximum = std::chrono::seconds(10);
inline constexpr SteadyClock::duration kBannerAfterPageLoad = std::chrono::milliseconds(2500);
// How often the banner watcher evaluates the rule.
inline constexpr SteadyClock::duration kBannerPollInterval = std::chrono::milliseconds(100);

bool banner_should_close(SteadyClock::duration elapsed, bool ready,
                         std::optional<SteadyClock::duration> page_loaded_at);

// The hand-over state between the banner and the main window, one per process.
struct Splash {
  explicit Splash(SteadyClock::time_point created_at) : created(created_at) {}

  const SteadyClock::time_point created;
  std::mutex page_loaded_mutex;
  std::optional<SteadyClock::duration> page_loaded_at;  // behind page_loaded_mutex
  std::atomic<bool> ready{false};                       // set by `app_ready`
  std::atomic<bool> finished{false};                    // set by the one hand-over
};

// The main page's first finished load; later loads change nothing.
void record_page_loaded(Splash& splash, SteadyClock::time_point now);
bool splash_should_close(Splash& splash, SteadyClock::time_point now);
// True for the one caller that performs the hand-over; false for every later one.
bool claim_hand_over(Splash& splash);

struct BuildInfo {
  std::string version;
  std::string number;
  std::string sha;
  std::string date;
};

// "window.__SCRIVEL_HOST__ = " + the compact JSON of the host object + ";". `kv` is the store's
// snapshot (it never holds secure items).
std::string host_object_script(const AppDirs& dirs, const KvData& kv, bool self_test,
                               const BuildInfo& build);

// "window.__SCRIVEL_SPLASH__ = " + {"version": version} + ";".
std::string banner_script(std::string_view version);

}  // namespace scrivel::host
