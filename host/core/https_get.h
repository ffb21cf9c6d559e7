// One HTTPS GET through libcurl with the checks the update check relies on: https only (also
// after a redirect), the server's certificate verified, time-outs so a silent server ends the
// transfer, a cap on the body, and a way to abandon the transfer when the program ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace scrivel::host {

struct HttpsGetOptions {
  std::chrono::milliseconds connect_timeout{15000};  // TCP and TLS handshake
  // The transfer ends when fewer than one byte a second arrives for this long (also while waiting
  // for the answer), so a server that stops sending cannot hold the program.
  std::chrono::milliseconds stall_timeout{30000};
  std::size_t max_body_bytes = 64 * 1024;
  // Certificate authorities to trust instead of the system's; only tests set it.
  std::string ca_file;
  // Polled during the transfer; true abandons it.
  std::function<bool()> cancelled;
};

struct HttpsResponse {
  long status = 0;  // 0 when no answer arrived
  std::string body;
  std::string error;  // why no complete answer arrived; empty on success
};

HttpsResponse https_get(const std::string& url, const HttpsGetOptions& options);

}  // namespace scrivel::host
