/*
 * Validates the JSON arguments of commands sent by the page, turning each into a typed request or
 * an error text. Every check function parses its input through Arguments, which turns malformed or
 * non-object JSON into an empty object, so a missing and a mistyped member are reported the same
 * way. Results come back as Checked pairs of an optional value and an error text that is empty on
 * success. Page-supplied paths go through check_app_path, and copy_saved_file copies a file over a
 * destination.
 */
#include "core/commands.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>

#include "core/app_paths.h"
#include "core/file_scheme.h"
#include "core/kv_store.h"

namespace scrivel::host {
namespace fs = std::filesystem;
namespace {

// The arguments object; anything that is not a JSON object has no arguments.
struct Arguments {
  explicit Arguments(std::string_view json) {
    document.Parse(json.data(), json.size());
    // Replacing a bad document with an empty object lets text and boolean assume an object and
    // simply find nothing.
    if (document.HasParseError() || !document.IsObject()) document.SetObject();
  }

  std::optional<std::string> text(const char* name) const {
    const auto member = document.FindMember(name);
    if (member == document.MemberEnd() || !member->value.IsString()) return std::nullopt;
    // Uses the stored length, so strings containing NUL bytes are kept whole.
    return std::string(member->value.GetString(), member->value.GetStringLength());
  }

  std::optional<bool> boolean(const char* name) const {
    const auto member = document.FindMember(name);
    // Only JSON true or false count; 1 or "true" is reported as missing.
    if (member == document.MemberEnd() || !member->value.IsBool()) return std::nullopt;
    return member->value.GetBool();
  }

  rapidjson::Document document;
};

std::string missing_text(const char* name) {
  return std::string("missing text argument ") + name;
}

}  // namespace

Checked<std::string> check_open_external(std::string_view arguments_json) {
  const Arguments arguments(arguments_json);
  std::optional<std::string> url = arguments.text("url");
  if (!url) return {std::nullopt, missing_text("url")};
  if (!url->starts_with("https://"))
    return {std::nullopt, "refused to open " + *url + ": https only"};
  return {std::move(url), {}};
}

Checked<SaveFileAs> check_save_file_as(const AppDirs& dirs, std::string_view arguments_json) {
  const Arguments arguments(arguments_json);
  const std::optional<std::string> path = arguments.text("path");
  std::optional<std::string> suggested_name = arguments.text("suggestedName");
  std::optional<std::string> extension = arguments.text("extension");
  // All three members are read first, but a missing one is reported in the order path,
  // suggestedName, extension.
  if (!path) return {std::nullopt, missing_text("path")};
  if (!suggested_name) return {std::nullopt, missing_text("suggestedName")};
  if (!extension) return {std::nullopt, missing_text("extension")};
  // inspect also allows the documents or caches folder itself, and the returned path has its links
  // followed; it becomes the copy source.
  std::optional<fs::path> source = check_app_path(dirs, *path, PathUse::inspect);
  if (!source) return {std::nullopt, std::string(kPathRefusedText)};
  std::string label = *extension;
  // Casting to unsigned char keeps toupper defined for bytes above 127; "pdf" becomes the label
  // "PDF".
  std::transform(label.begin(), label.end(), label.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return {SaveFileAs{std::move(*source), std::move(*suggested_name), std::move(*extension),
                     std::move(label)},
          {}};
}

std::string copy_saved_file(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  // An existing destination is overwritten; on failure the text names the destination, and success
  // returns an empty string.
  fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
  if (error) return "copy to " + destination.string() + ": " + error.message();
  return {};
}

Checked<SelfTestEnd> check_self_test_done(bool self_test_mode, std::string_view arguments_json) {
  // Refused outside self-test mode before the arguments are parsed at all.
  if (!self_test_mode) return {std::nullopt, "self_test_done is only available in self-test mode"};
  const Arguments arguments(arguments_json);
  const std::optional<bool> ok = arguments.boolean("ok");
  std::optional<std::string> report = arguments.text("report");
  if (!ok) return {std::nullopt, "missing boolean argument ok"};
  if (!report) return {std::nullopt, missing_text("report")};
  // ok true becomes 0 and false becomes 1.
  return {SelfTestEnd{*ok ? 0 : 1, std::move(*report)}, {}};
}

Checked<std::string> check_log_error(std::string_view arguments_json) {
  std::optional<std::string> message = Arguments(arguments_json).text("message");
  if (!message) return {std::nullopt, missing_text("message")};
  return {std::move(message), {}};
}

Checked<KvChange> check_kv_set(std::string_view arguments_json) {
  const Arguments arguments(arguments_json);
  KvChange change;
  // Each pair points at the field to fill, so the first missing member in the order instance, key,
  // value is reported; empty strings are accepted.
  for (auto [name, field] : {std::pair{"instance", &change.instance}, std::pair{"key", &change.key},
                             std::pair{"value", &change.value}}) {
    std::optional<std::string> text = arguments.text(name);
    if (!text) return {std::nullopt, missing_text(name)};
    *field = std::move(*text);
  }
  return {std::move(change), {}};
}

Checked<KvChange> check_kv_remove(std::string_view arguments_json) {
  const Arguments arguments(arguments_json);
  KvChange change;
  // Only instance and key are required; value keeps whatever a default-constructed KvChange holds.
  for (auto [name, field] :
       {std::pair{"instance", &change.instance}, std::pair{"key", &change.key}}) {
    std::optional<std::string> text = arguments.text(name);
    if (!text) return {std::nullopt, missing_text(name)};
    *field = std::move(*text);
  }
  return {std::move(change), {}};
}

Checked<KvChange> check_secret_item(std::string_view arguments_json, bool with_value) {
  const Arguments arguments(arguments_json);
  std::optional<std::string> instance = arguments.text("instance");
  std::optional<std::string> key = arguments.text("key");
  // Without with_value the value is an engaged empty string, so the value check below always
  // passes.
  std::optional<std::string> value = with_value ? arguments.text("value") : std::string();
  if (!instance) return {std::nullopt, missing_text("instance")};
  // Secure items may only use the instance named by kSecureInstance; a wrong instance is reported
  // before any problem with the key.
  if (*instance != kSecureInstance)
    return {std::nullopt, "secure items belong to the instance " + std::string(kSecureInstance)};
  // Unlike check_kv_set, an empty key is refused here, with the same missing-argument text.
  if (!key || key->empty()) return {std::nullopt, missing_text("key")};
  if (!value) return {std::nullopt, missing_text("value")};
  return {KvChange{std::move(*instance), std::move(*key), std::move(*value)}, {}};
}

}  // namespace scrivel::host
