/*
 * Runs one blocking HTTPS GET per call, each on a fresh libcurl easy handle, after a global init
 * that runs once. on_body collects the body into a Transfer and enforces the byte cap, while
 * on_progress polls the caller's cancelled callback. Both reach the options through the Transfer
 * pointer handed to libcurl. The response code is read after the transfer whatever its outcome. A
 * failed transfer keeps no body and gets exactly one error text.
 */
#include "core/https_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace scrivel::host {
namespace {

constexpr long kMaxRedirects = 5;

struct Transfer {
  const HttpsGetOptions* options = nullptr;
  std::string body;
  bool over_cap = false;
};

// Returning fewer bytes than were given makes libcurl fail the write. over_cap records that the
// cap caused it, so the caller reports a size error instead of libcurl's write error. Example:
// with a cap of 65536 and 65000 bytes held, a 1000-byte chunk gives 66000 > 65536 and is refused.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer.body.size() + bytes > transfer.options->max_body_bytes) {
    transfer.over_cap = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  transfer.body.append(data, bytes);
  return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const Transfer& transfer = *static_cast<const Transfer*>(user);
  // A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. An empty cancelled
  // function never cancels.
  return transfer.options->cancelled && transfer.options->cancelled() ? 1 : 0;
}

void start_curl() {
  static std::once_flag started;
  // curl_global_init runs once per process, even when several threads call https_get.
  std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpsResponse https_get(const std::string& url, const HttpsGetOptions& options) {
  start_curl();
  HttpsResponse response;
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
  if (!curl) {
    response.error = "cannot start an HTTPS transfer";
    return response;
  }
  Transfer transfer;
  transfer.options = &options;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(options.connect_timeout.count()));
  // Together with the low-speed time below, fewer than 1 byte a second for that many seconds ends
  // the transfer. Example: 30000 ms gives (30000+999)/1000 = 30 s, 1500 ms gives 2 s, and 0 ms is
  // raised to 1 s.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // libcurl counts the stall in whole seconds; at least one.
  curl_easy_setopt(
      handle, CURLOPT_LOW_SPEED_TIME,
      std::max<long>(1, static_cast<long>((options.stall_timeout.count() + 999) / 1000)));
  // This refuses early when the server announces a larger size. on_body still catches a body sent
  // without an announced size.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(options.max_body_bytes));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  // Keeps libcurl from using signals for its time-outs, which matters when transfers run on
  // threads other than the main one.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode result = curl_easy_perform(handle);
  // Read even on failure, so an interrupted transfer still reports a status that arrived. It stays
  // 0 when no answer came.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  if (result == CURLE_OK) {
    response.body = std::move(transfer.body);
    return response;
  }
  if (transfer.over_cap || result == CURLE_FILESIZE_EXCEEDED) {
    response.error = "answer larger than " + std::to_string(options.max_body_bytes) + " bytes";
  } else if (result == CURLE_ABORTED_BY_CALLBACK) {
    response.error = "transfer abandoned";
  } else {
    // The error buffer holds libcurl's detailed message when it wrote one; otherwise the generic
    // text for the code is used.
    response.error = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
  }
  return response;
}

}  // namespace scrivel::host
