// The desktop update check: ask the update service whether a newer release exists, ask the user
// in their language, then download the release, verify its signature, save what must survive and
// replace the running program before it restarts. Every step that needs no window lives here;
// the shell supplies the dialog, the store save and the restart as hooks.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/kv_store.h"
#include "core/minisign.h"
#include "core/semver.h"

namespace scrivel::host {

struct UpdateConfig {
  // The check's address; "{{target}}", "{{arch}}" and "{{current_version}}" are filled in.
  std::string endpoint;
  // The release key: the base64 text of a two-line minisign public-key file.
  std::string public_key;
};

// The program's own update service and release key.
UpdateConfig embedded_update_config();

struct UpdateTransport {
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds stall_timeout{30000};
  std::string ca_file;  // only tests trust another certificate authority
};

inline constexpr std::size_t kMaxReleaseRecordBytes = 64 * 1024;
inline constexpr std::uint64_t kMaxPackageBytes = 256ull * 1024 * 1024;

// The endpoint with the placeholders replaced; each value percent-encoded.
std::string update_check_address(std::string_view endpoint, std::string_view target,
                                 std::string_view arch, std::string_view current_version);

// The service's answer when an update exists:
// {"version": "1.2.0", "url": "https://...", "size": 123, "signature": "<minisign signature file>"}
// The signature's trusted comment names the version ("version:1.2.0" among its tab-separated
// fields), so a signed older package cannot be offered as a newer one.
struct ReleaseRecord {
  std::string version;
  std::string url;
  std::uint64_t size = 0;
  std::string signature;
};

Parsed<ReleaseRecord> parse_release_record(std::string_view json);

// What a check answer means: no offer and no error when there is no update (204); the record when
// a release strictly newer than the running version is offered (200); otherwise the error text
// (also for an offer that is not newer: the program never goes back).
struct CheckAnswer {
  std::optional<ReleaseRecord> offer;
  std::string error;
};

CheckAnswer read_check_answer(long status, std::string_view body, std::string_view running_version);

// "app-language" of "i18n", else "system-language" of "desktop", else nothing.
std::optional<std::string> update_prompt_language(const KvStore& store);

struct UpdatePrompt {
  std::string title;
  std::string message;
  std::string accept;
  std::string decline;
};

// The question in the language whose code is the first two characters of `language` (ASCII
// letters in either case); English for any other language and for none.
UpdatePrompt update_prompt(const std::optional<std::string>& language, std::string_view version);

// Empty when `package` is the release the record describes: its size, and a signature by `key`
// over the package whose trusted comment names the record's version.
std::string verify_release_package(std::string_view package, const ReleaseRecord& record,
                                   const MinisignPublicKey& key);

// Writes the package beside `target` with the target's permissions, then renames it over the
// target in one step: the old program stays whole until the new one is complete on disk.
std::string install_release_package(std::string_view package, const std::filesystem::path& target);

struct UpdateSettings {
  UpdateConfig config;
  UpdateTransport transport;
  std::string running_version;
  std::string target;                    // operating system name
  std::string arch;                      // processor architecture
  std::filesystem::path install_target;  // the program file the release replaces
};

struct UpdateHooks {
  std::function<std::optional<std::string>()> language;
  // Shows the question and waits for the answer: true when the user accepted.
  std::function<bool(const UpdatePrompt&)> ask;
  // Runs before the program is replaced (the store's synchronous save); an error text stops the
  // update with nothing replaced.
  std::function<std::string()> before_exit;
  std::function<void()> restart;
  std::function<bool()> cancelled;  // true when the program is ending
  std::function<void(std::string_view line)> log;
};

enum class UpdateOutcome { kNoUpdate, kDeclined, kInstalled, kFailed };

// One attempt, start to end. A failure at any step writes one "[updater] " line and leaves the
// program file as it was.
UpdateOutcome run_update_attempt(const UpdateSettings& settings, const UpdateHooks& hooks);

}  // namespace scrivel::host
