// Release signatures in the minisign formats: Ed25519 over the file ("Ed") or over its BLAKE2b-512
// hash ("ED"), plus the global signature that binds the trusted comment to the file signature.
// Verification is what the update check uses; key generation and signing serve the release tool
// and the tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scrivel::host {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSecretKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> key{};  // libsodium's Ed25519 secret key (seed and public key)
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature is over the BLAKE2b-512 hash of the file
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

template <typename T>
struct Parsed {
  std::optional<T> value;
  std::string error;  // when there is no value
};

// The public-key file: "untrusted comment: ..." and the base64 of "Ed", key id and key.
Parsed<MinisignPublicKey> parse_minisign_public_key_file(std::string_view text);
// The same file as one base64 text (how the program's configuration carries it).
Parsed<MinisignPublicKey> parse_minisign_public_key_base64(std::string_view text);

// The signature file's four lines: untrusted comment, signature, trusted comment, global signature.
Parsed<MinisignSignature> parse_minisign_signature(std::string_view text);

// Empty when `signature` was made by `key` over `message` and over its trusted comment; otherwise
// the reason (another key, a changed file or a changed trusted comment).
std::string verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                            std::string_view message);

// Starts libsodium; false when it cannot start (then nothing can be verified).
bool start_sodium();

struct MinisignKeyPair {
  MinisignPublicKey public_key;
  MinisignSecretKey secret_key;
};

// A fresh key pair with a random key id.
MinisignKeyPair make_minisign_key_pair();

// The public-key file text ("untrusted comment: minisign public key " + key id in hexadecimal,
// then the key line, each ending in a line feed) and its base64 form.
std::string minisign_public_key_file(const MinisignPublicKey& key);
std::string minisign_public_key_base64(const MinisignPublicKey& key);

// The signature file of `message`, prehashed ("ED"); `trusted_comment` is one line.
std::string sign_minisign(const MinisignSecretKey& key, std::string_view message,
                          std::string_view trusted_comment);

// Plain base64 (with padding), as the files use it.
std::string to_base64(std::string_view bytes);
std::optional<std::string> from_base64(std::string_view text);

}  // namespace scrivel::host
