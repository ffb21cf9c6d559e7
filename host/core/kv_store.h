// The persistent key-value store the interface keeps its settings in: instances (namespaces) of
// text keys and values, loaded once at start-up, changed through host commands, written to
// "kv.json" in the background with bursts of changes coalesced into one write.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace scrivel::host {

using KvInstance = std::map<std::string, std::string>;
using KvData = std::map<std::string, KvInstance>;

// Secure items live in the desktop's secret service, never in the store file or the snapshot
// injected into the page.
inline constexpr std::string_view kSecureInstance = "secure-store";

// The compact "kv.json" text: instances and keys in ascending byte order.
std::string serialize_kv(const KvData& data);

struct KvLoad {
  KvData data;
  std::string error;  // the file exists but cannot be read; start-up fails
};

// Reads the store file. A missing file gives an empty store. A file that is not an object of
// objects of texts is moved aside as "kv.corrupt.json" (replacing an older one) with one diagnostic
// line, and the store starts empty. A secure-item instance found in the file is dropped.
KvLoad load_kv_file(const std::filesystem::path& file);

using KvFileWriter =
    std::function<std::error_code(const std::filesystem::path& file, std::string_view text)>;

struct KvStoreOptions {
  std::chrono::milliseconds coalesce_delay{200};
  KvFileWriter write_file;  // the replacing write when empty
};

class KvStore {
 public:
  // Takes the loaded data and starts the writer thread.
  KvStore(std::filesystem::path file, KvData data, KvStoreOptions options = {});
  // Writes a change that is still waiting, then stops the writer thread.
  ~KvStore();
  KvStore(const KvStore&) = delete;
  KvStore& operator=(const KvStore&) = delete;

  // Inserts or replaces a value, creating the instance. An error text (and no change) for the
  // secure-item instance or text that is not valid UTF-8.
  std::optional<std::string> set(std::string_view instance, std::string_view key,
                                 std::string_view value);
  // Removes the key when present; the instance stays, possibly empty. Every accepted call is
  // written, also when nothing was there.
  std::optional<std::string> remove(std::string_view instance, std::string_view key);

  std::optional<std::string> get(std::string_view instance, std::string_view key) const;
  KvData snapshot() const;

  // Serialises and writes synchronously (before the process ends on purpose).
  std::error_code save_now();

 private:
  void notify_change();
  void run_writer();
  std::error_code save();

  const std::filesystem::path file_;
  const KvStoreOptions options_;

  mutable std::mutex mutex_;  // guards data_, change_pending_, closing_
  KvData data_;
  bool change_pending_ = false;
  bool closing_ = false;
  std::condition_variable change_notice_;

  // Held across serialise and write so writes reach the file in the order of their data.
  std::mutex write_mutex_;
  std::thread writer_;
};

}  // namespace scrivel::host
