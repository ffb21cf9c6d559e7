/*
 * Makes start-up decisions that need no window: the command-line and GPU checks, the banner's
 * closing rule, and the two scripts injected into pages. The Splash functions share one object
 * across threads. record_page_loaded writes the load time under its mutex, splash_should_close
 * reads it there and then evaluates banner_should_close outside the lock, and claim_hand_over lets
 * exactly one caller proceed.
 */
#include "core/startup.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace scrivel::host {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void write_text(JsonWriter& writer, std::string_view text) {
  // The explicit length lets text be any string_view, not only a zero-terminated one.
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

std::string script_assigning(std::string_view global, const rapidjson::StringBuffer& json) {
  std::string script = "window.";
  script.append(global);
  script.append(" = ");
  script.append(json.GetString(), json.GetSize());
  script.push_back(';');
  return script;
}

}  // namespace

bool has_self_test_argument(int argc, const char* const argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--self-test") return true;
  }
  return false;
}

bool has_gpu_render_node(const std::filesystem::path& dri_folder) {
  std::error_code error;
  // The error_code form does not throw. A missing or unreadable folder, or an error during
  // iteration, ends the loop and counts as no render node.
  for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

bool banner_should_close(SteadyClock::duration elapsed, bool ready,
                         std::optional<SteadyClock::duration> page_loaded_at) {
  // Order matters: the maximum overrides everything, then the minimum holds back even a ready
  // interface. Ready at 0.3 s closes at 1.2 s; a page loaded at 0.5 s and never ready closes at
  // 3.0 s.
  if (elapsed >= kBannerMaximum) return true;
  if (elapsed < kBannerMinimum) return false;
  if (ready) return true;
  return page_loaded_at && elapsed >= *page_loaded_at + kBannerAfterPageLoad;
}

void record_page_loaded(Splash& splash, SteadyClock::time_point now) {
  const std::lock_guard lock(splash.page_loaded_mutex);
  // Stored as an offset from creation, so it compares directly with elapsed in
  // banner_should_close.
  if (!splash.page_loaded_at) splash.page_loaded_at = now - splash.created;
}

bool splash_should_close(Splash& splash, SteadyClock::time_point now) {
  std::optional<SteadyClock::duration> page_loaded_at;
  {
    const std::lock_guard lock(splash.page_loaded_mutex);
    page_loaded_at = splash.page_loaded_at;
  }
  return banner_should_close(now - splash.created, splash.ready.load(), page_loaded_at);
}

bool claim_hand_over(Splash& splash) {
  // exchange returns the previous value, so only the caller that flips false to true gets true.
  return !splash.finished.exchange(true);
}

std::string host_object_script(const AppDirs& dirs, const KvData& kv, bool self_test,
                               const BuildInfo& build) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("paths");
  writer.StartObject();
  writer.Key("document");
  // generic_string gives forward slashes on every platform.
  write_text(writer, dirs.documents.generic_string());
  writer.Key("cache");
  write_text(writer, dirs.caches.generic_string());
  writer.EndObject();
  writer.Key("kv");
  const std::string kv_json = serialize_kv(kv);
  // The kv snapshot is spliced in as JSON that is already serialized, without parsing it again, so
  // serialize_kv has to yield one JSON object.
  writer.RawValue(kv_json.data(), kv_json.size(), rapidjson::kObjectType);
  writer.Key("selfTest");
  writer.Bool(self_test);
  writer.Key("build");
  writer.StartObject();
  writer.Key("version");
  write_text(writer, build.version);
  writer.Key("number");
  write_text(writer, build.number);
  writer.Key("sha");
  write_text(writer, build.sha);
  writer.Key("date");
  write_text(writer, build.date);
  writer.EndObject();
  writer.EndObject();
  return script_assigning("__SCRIVEL_HOST__", buffer);
}

std::string banner_script(std::string_view version) {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  writer.StartObject();
  writer.Key("version");
  write_text(writer, version);
  writer.EndObject();
  return script_assigning("__SCRIVEL_SPLASH__", buffer);
}

}  // namespace scrivel::host
