// The maker's release signing: makes the release key pair and signs a release package, writing
// the release record the update service answers with. The secret key file never enters the
// repository; the program embeds only the public key.
//
//   scrivel_release_sign keygen SECRET_FILE
//       writes a new secret key (refusing to replace one) and prints the public key as the base64
//       text the program's configuration carries, then the public-key file itself.
//   scrivel_release_sign sign SECRET_FILE PACKAGE VERSION URL
//       prints the release record of PACKAGE (the new program file) served at URL.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "core/file_io.h"
#include "core/minisign.h"
#include "core/semver.h"

namespace {
using namespace scrivel::host;

constexpr std::string_view kSecretKeyHeader = "scrivel release secret key\n";

std::string json_text(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[7];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

int keygen(const char* secret_file) {
  const MinisignKeyPair pair = make_minisign_key_pair();
  std::string secret(pair.secret_key.key_id.begin(), pair.secret_key.key_id.end());
  secret.append(pair.secret_key.key.begin(), pair.secret_key.key.end());
  const std::string text = std::string(kSecretKeyHeader) + to_base64(secret) + "\n";
  const int fd = ::open(secret_file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(secret_file);
    return 1;
  }
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) != 0 || !written) {
    std::perror(secret_file);
    return 1;
  }
  std::printf("%s\n%s", minisign_public_key_base64(pair.public_key).c_str(),
              minisign_public_key_file(pair.public_key).c_str());
  return 0;
}

int sign(const char* secret_file, const char* package_file, const char* version, const char* url) {
  if (!parse_semantic_version(version)) {
    std::fprintf(stderr, "%s is not a semantic version\n", version);
    return 1;
  }
  std::string secret_text;
  std::string package;
  if (read_whole_file(secret_file, secret_text) || !secret_text.starts_with(kSecretKeyHeader)) {
    std::fprintf(stderr, "%s is not a release secret key\n", secret_file);
    return 1;
  }
  std::string_view encoded = std::string_view(secret_text).substr(kSecretKeyHeader.size());
  if (encoded.ends_with('\n')) encoded.remove_suffix(1);
  const std::optional<std::string> secret = from_base64(encoded);
  MinisignSecretKey key;
  if (!secret || secret->size() != key.key_id.size() + key.key.size()) {
    std::fprintf(stderr, "%s is damaged\n", secret_file);
    return 1;
  }
  std::copy(secret->begin(), secret->begin() + 8, key.key_id.begin());
  std::copy(secret->begin() + 8, secret->end(), key.key.begin());
  if (const std::error_code error = read_whole_file(package_file, package)) {
    std::fprintf(stderr, "%s: %s\n", package_file, error.message().c_str());
    return 1;
  }
  const std::string_view path = package_file;
  const std::string name(path.substr(path.find_last_of('/') + 1));
  const std::string trusted_comment =
      "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + name + "\tversion:" + version;
  std::printf("{\"version\":%s,\"url\":%s,\"size\":%zu,\"signature\":%s}\n",
              json_text(version).c_str(), json_text(url).c_str(), package.size(),
              json_text(sign_minisign(key, package, trusted_comment)).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!start_sodium()) {
    std::fprintf(stderr, "cannot start libsodium\n");
    return 1;
  }
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "keygen" && argc == 3) return keygen(argv[2]);
  if (command == "sign" && argc == 6) return sign(argv[2], argv[3], argv[4], argv[5]);
  std::fprintf(stderr,
               "usage: %s keygen SECRET_FILE\n"
               "       %s sign SECRET_FILE PACKAGE VERSION URL\n",
               argv[0], argv[0]);
  return 2;
}
