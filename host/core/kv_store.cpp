/*
 * Keeps the key-value data in memory behind one mutex and persists it as a JSON object of objects
 * of texts. load_kv_file reads and validates the file once, and KvStore takes the result. set and
 * remove change the map, then wake a background thread that waits out the coalescing delay and
 * writes a full snapshot through save. save_now uses the same save on the caller's thread, and
 * write_mutex_ keeps the two from interleaving. The destructor raises closing_, which flushes a
 * pending change and ends the thread.
 */
#include "core/kv_store.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/diag.h"
#include "core/file_io.h"
#include "core/text.h"

namespace scrivel::host {
namespace fs = std::filesystem;
namespace {

std::string_view text_of(const rapidjson::Value& value) {
  return {value.GetString(), value.GetStringLength()};
}

// Fills `data` from the parsed file; an error text when the shape is not an object of objects of
// texts.
std::string read_kv_document(std::string_view text, KvData& data) {
  rapidjson::Document document;
  // Encoding validation rejects input that is not valid UTF-8, so every name, key and value loaded
  // from the file is valid UTF-8.
  document.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
  if (document.HasParseError()) {
    return std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at byte " +
           std::to_string(document.GetErrorOffset());
  }
  if (!document.IsObject()) return "the top level is not an object";
  for (const auto& instance : document.GetObject()) {
    const std::string name(text_of(instance.name));
    if (!instance.value.IsObject()) return "instance \"" + name + "\" is not an object";
    // operator[] creates the instance, so an empty object in the file still yields an empty
    // instance. A key repeated in the file keeps its last value through insert_or_assign.
    KvInstance& entries = data[name];
    for (const auto& entry : instance.value.GetObject()) {
      const std::string key(text_of(entry.name));
      if (!entry.value.IsString()) {
        return "value of \"" + name + "\" / \"" + key + "\" is not a text";
      }
      entries.insert_or_assign(key, std::string(text_of(entry.value)));
    }
  }
  return {};
}

std::optional<std::string> check_texts(std::string_view command, std::string_view instance,
                                       std::initializer_list<std::string_view> texts) {
  // The secure instance is refused before the UTF-8 check, so its error text wins even when the
  // text is also invalid.
  if (instance == kSecureInstance) {
    return std::string(command) + ": secure items are not kept in the key-value store";
  }
  for (const std::string_view text : texts) {
    if (!is_valid_utf8(text)) return std::string(command) + ": text is not valid UTF-8";
  }
  return std::nullopt;
}

}  // namespace

std::string serialize_kv(const KvData& data) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  const auto write_text = [&](const std::string& text) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  };
  writer.StartObject();
  for (const auto& [name, entries] : data) {
    write_text(name);
    writer.StartObject();
    for (const auto& [key, value] : entries) {
      write_text(key);
      write_text(value);
    }
    writer.EndObject();
  }
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

KvLoad load_kv_file(const fs::path& file) {
  KvLoad load;
  std::string text;
  if (const std::error_code error = read_whole_file(file, text)) {
    // A missing file is not an error: the empty KvLoad starts an empty store.
    if (error == std::errc::no_such_file_or_directory) return load;
    load.error = "read " + file.string() + ": " + error.message();
    return load;
  }
  if (const std::string problem = read_kv_document(text, load.data); !problem.empty()) {
    // Entries read before the bad one are discarded, so a bad file never yields a partial store. A
    // failed rename is ignored, and the store still starts empty.
    load.data.clear();
    fs::path aside = file;
    // Example: "kv.json" becomes "kv.corrupt.json", because replace_extension swaps only the last
    // ".json".
    aside.replace_extension("corrupt.json");
    std::error_code ignored;
    fs::rename(file, aside, ignored);
    diag_line("[kv] " + file.string() + " unreadable (" + problem + "), starting empty");
    return load;
  }
  if (load.data.erase(std::string(kSecureInstance)) > 0) {
    diag_line("[kv] dropped the secure items found in " + file.string());
  }
  return load;
}

KvStore::KvStore(fs::path file, KvData data, KvStoreOptions options)
    : file_(std::move(file)), options_(std::move(options)), data_(std::move(data)) {
  // Started in the body, after every member is initialised, because the thread reads them at once.
  writer_ = std::thread([this] { run_writer(); });
}

KvStore::~KvStore() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  // Notified after the lock is released. join waits for the thread's final save of any pending
  // change.
  change_notice_.notify_all();
  writer_.join();
}

std::optional<std::string> KvStore::set(std::string_view instance, std::string_view key,
                                        std::string_view value) {
  if (auto refusal = check_texts("kv_set", instance, {instance, key, value})) return refusal;
  {
    const std::lock_guard lock(mutex_);
    data_[std::string(instance)].insert_or_assign(std::string(key), std::string(value));
  }
  notify_change();
  return std::nullopt;
}

std::optional<std::string> KvStore::remove(std::string_view instance, std::string_view key) {
  if (auto refusal = check_texts("kv_remove", instance, {instance, key})) return refusal;
  {
    const std::lock_guard lock(mutex_);
    // A missing instance is not created, but the change is still signalled, so the file is
    // rewritten anyway.
    if (const auto found = data_.find(std::string(instance)); found != data_.end()) {
      found->second.erase(std::string(key));
    }
  }
  notify_change();
  return std::nullopt;
}

std::optional<std::string> KvStore::get(std::string_view instance, std::string_view key) const {
  const std::lock_guard lock(mutex_);
  const auto found_instance = data_.find(std::string(instance));
  if (found_instance == data_.end()) return std::nullopt;
  const auto found = found_instance->second.find(std::string(key));
  if (found == found_instance->second.end()) return std::nullopt;
  return found->second;
}

KvData KvStore::snapshot() const {
  const std::lock_guard lock(mutex_);
  return data_;
}

std::error_code KvStore::save_now() {
  return save();
}

void KvStore::notify_change() {
  {
    const std::lock_guard lock(mutex_);
    change_pending_ = true;
  }
  change_notice_.notify_all();
}

void KvStore::run_writer() {
  std::unique_lock lock(mutex_);
  while (true) {
    // The predicate covers spurious wake-ups and a notice sent before the thread began waiting.
    change_notice_.wait(lock, [this] { return change_pending_ || closing_; });
    // Reached only when closing with nothing pending; this is the loop's one exit.
    if (!change_pending_) return;
    // Let a burst of changes settle; closing cuts the wait short.
    change_notice_.wait_for(lock, options_.coalesce_delay, [this] { return closing_; });
    // Cleared before unlocking, so a change made during the write sets it again and causes another
    // write instead of being lost.
    change_pending_ = false;
    // The lock is dropped while writing, so set, remove and get are not held up by disk I/O.
    lock.unlock();
    if (const std::error_code error = save()) {
      diag_line("[kv] write " + file_.string() + ": " + error.message());
    }
    lock.lock();
  }
}

std::error_code KvStore::save() {
  // write_mutex_ is taken before mutex_ and held through the write, so two saves cannot overlap
  // and write their snapshots in order. mutex_ is held only while serialising, which keeps readers
  // and writers of the map unblocked during disk I/O.
  const std::lock_guard write_lock(write_mutex_);
  std::string text;
  {
    const std::lock_guard lock(mutex_);
    text = serialize_kv(data_);
  }
  // A writer supplied in the options takes the place of the replacing file write.
  return options_.write_file ? options_.write_file(file_, text) : write_file_replacing(file_, text);
}

}  // namespace scrivel::host
