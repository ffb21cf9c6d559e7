// Argument checks of the host commands the page calls by name with a JSON object of arguments.
// Each gives the checked arguments or the error text the page receives; the window shell then
// performs the effect (dialog, browser, exit) with checked values only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_dirs.h"

namespace scrivel::host {

template <typename T>
struct Checked {
  std::optional<T> value;
  std::string error;  // when there is no value
};

// `open_external`: the address, to be handed to the system's opener as its one argument. Only
// addresses beginning with "https://" (exactly, lower case) are accepted.
Checked<std::string> check_open_external(std::string_view arguments_json);

struct SaveFileAs {
  std::filesystem::path source;  // inside the documents or caches folder, links followed
  std::string suggested_name;
  std::string extension;     // the dialog's one file-type pattern; no filter when empty
  std::string filter_label;  // the extension in upper case
};

// `save_file_as`: refuses a source outside the two folders before any dialog shows.
Checked<SaveFileAs> check_save_file_as(const AppDirs& dirs, std::string_view arguments_json);

// Copies the saved file to the place the user chose, replacing a file there; the error text is
// "copy to " + destination + ": " + the system's text, empty on success.
std::string copy_saved_file(const std::filesystem::path& source,
                            const std::filesystem::path& destination);

struct SelfTestEnd {
  int exit_status;     // 0 when the self-test passed, 1 otherwise
  std::string report;  // printed with a line feed on standard output
};

// `self_test_done`: only a process started in self-test mode may be ended this way.
Checked<SelfTestEnd> check_self_test_done(bool self_test_mode, std::string_view arguments_json);

// `log_error`: the message (cleaned when logged).
Checked<std::string> check_log_error(std::string_view arguments_json);

struct KvChange {
  std::string instance;
  std::string key;
  std::string value;  // empty for `kv_remove`
};

Checked<KvChange> check_kv_set(std::string_view arguments_json);
Checked<KvChange> check_kv_remove(std::string_view arguments_json);

// `secret_get`, `secret_remove` (`with_value` false) and `secret_set` (true): the instance must be
// the secure-item instance and the key a non-empty text; `value` is empty unless asked for.
Checked<KvChange> check_secret_item(std::string_view arguments_json, bool with_value);

}  // namespace scrivel::host
