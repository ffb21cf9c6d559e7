/*
 * Reads, writes, signs and verifies minisign public keys and signatures with libsodium's Ed25519
 * and BLAKE2b. Parsing splits a file into lines, base64-decodes the binary lines and copies
 * fixed-size fields out by offset. verify_minisign then checks the key id, the file signature, and
 * the global signature over the signature plus the trusted comment. sign_minisign and
 * minisign_public_key_file build the same layouts, so their output parses back with the functions
 * here. start_sodium must succeed before any other libsodium call.
 */
#include "core/minisign.h"

#include <sodium.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

namespace scrivel::host {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Longest line read; real comments are far shorter.
constexpr std::size_t kMaxLineBytes = 8192;
// A decoded key line is 2 algorithm bytes, 8 key-id bytes and the 32-byte key, 42 in all; a
// signature line is 2 + 8 + 64 = 74.
constexpr std::size_t kPublicKeyBytes = 2 + 8 + 32;
constexpr std::size_t kSignatureBytes = 2 + 8 + 64;

// The lines of `text`, each without its line feed (and a carriage return before it). A final line
// without a line feed counts; an empty text after the last line feed does not.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string key_id_hex(const MinisignKeyId& key_id) {
  // minisign names a key by its id read as a little-endian number.
  char hex[17];
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < key_id.size(); ++i)
    number |= static_cast<std::uint64_t>(key_id[i]) << (8 * i);
  std::snprintf(hex, sizeof hex, "%016" PRIX64, number);
  return hex;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const std::string& source, std::size_t from) {
  // Callers have already checked that source holds at least from + N bytes.
  std::memcpy(target.data(), source.data() + from, N);
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::array<std::uint8_t, 64> blake2b_512(std::string_view message) {
  std::array<std::uint8_t, 64> hash{};
  crypto_generichash(hash.data(), hash.size(), bytes_of(message), message.size(), nullptr, 0);
  return hash;
}

}  // namespace

bool start_sodium() {
  return sodium_init() >= 0;
}

std::string to_base64(std::string_view bytes) {
  // The computed length counts libsodium's terminating zero, so the buffer is one byte longer than
  // the text.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes_of(bytes), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating zero
  return text;
}

std::optional<std::string> from_base64(std::string_view text) {
  // Every 4 characters decode to at most 3 bytes, so this buffer holds any result; length then
  // gives the real size.
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored, and end must reach the end of text, so spaces, line feeds or
  // trailing junk make the decoding fail.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

Parsed<MinisignPublicKey> parse_minisign_public_key_file(std::string_view text) {
  const std::vector<std::string_view> lines = lines_of(text);
  // Exactly two lines: one final line feed is fine, but a blank line after it counts as a third
  // line.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix))
    return {std::nullopt, "public key: not a two-line minisign public key"};
  const std::optional<std::string> binary = from_base64(lines[1]);
  // Only "Ed" keys are accepted; the key id starts at offset 2 and the key at offset 10.
  if (!binary || binary->size() != kPublicKeyBytes || binary->compare(0, 2, "Ed") != 0)
    return {std::nullopt, "public key: not an Ed25519 minisign key"};
  MinisignPublicKey key;
  copy_into(key.key_id, *binary, 2);
  copy_into(key.key, *binary, 10);
  return {key, {}};
}

Parsed<MinisignPublicKey> parse_minisign_public_key_base64(std::string_view text) {
  const std::optional<std::string> file = from_base64(text);
  if (!file) return {std::nullopt, "public key: not base64"};
  return parse_minisign_public_key_file(*file);
}

Parsed<MinisignSignature> parse_minisign_signature(std::string_view text) {
  const std::vector<std::string_view> lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix))
    return {std::nullopt, "signature: not a four-line minisign signature"};
  for (const std::string_view line : lines) {
    if (line.size() > kMaxLineBytes) return {std::nullopt, "signature: line too long"};
  }
  const std::optional<std::string> binary = from_base64(lines[1]);
  if (!binary || binary->size() != kSignatureBytes)
    return {std::nullopt, "signature: malformed signature line"};
  MinisignSignature signature;
  const std::string_view algorithm = std::string_view(*binary).substr(0, 2);
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm != "Ed") {
    return {std::nullopt, "signature: unsupported algorithm"};
  }
  copy_into(signature.key_id, *binary, 2);
  copy_into(signature.signature, *binary, 10);
  // Stored without its prefix, exactly as signed, because the global signature covers these bytes
  // after the file signature.
  signature.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  const std::optional<std::string> global = from_base64(lines[3]);
  if (!global || global->size() != signature.global_signature.size())
    return {std::nullopt, "signature: malformed global signature line"};
  copy_into(signature.global_signature, *global, 0);
  return {signature, {}};
}

std::string verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                            std::string_view message) {
  // The key id is compared first, so a signature from another key gets a message naming both ids
  // rather than a bare mismatch.
  if (signature.key_id != key.key_id)
    return "signature made with key " + key_id_hex(signature.key_id) + ", expected key " +
           key_id_hex(key.key_id);
  bool valid = false;
  // For "ED" the signed message is the 64-byte BLAKE2b-512 hash, computed here the same way
  // sign_minisign computes it.
  if (signature.prehashed) {
    const std::array<std::uint8_t, 64> hash = blake2b_512(message);
    valid = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                        key.key.data()) == 0;
  } else {
    valid = crypto_sign_verify_detached(signature.signature.data(), bytes_of(message),
                                        message.size(), key.key.data()) == 0;
  }
  if (!valid) return "signature does not match the file";
  // The global signature covers the 64 file-signature bytes followed by the trusted comment, so a
  // change to either one makes this check fail.
  std::string signed_comment(signature.signature.begin(), signature.signature.end());
  signed_comment += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(), bytes_of(signed_comment),
                                  signed_comment.size(), key.key.data()) != 0)
    return "trusted comment does not match its signature";
  return {};
}

MinisignKeyPair make_minisign_key_pair() {
  MinisignKeyPair pair;
  crypto_sign_keypair(pair.public_key.key.data(), pair.secret_key.key.data());
  // The key id is random rather than derived from the key. The secret key carries the same id, so
  // its signatures name the matching public key.
  randombytes_buf(pair.public_key.key_id.data(), pair.public_key.key_id.size());
  pair.secret_key.key_id = pair.public_key.key_id;
  return pair;
}

std::string minisign_public_key_file(const MinisignPublicKey& key) {
  // The same layout the parser reads: "Ed", the key id at offset 2 and the key at offset 10.
  std::string binary = "Ed";
  binary.append(key.key_id.begin(), key.key_id.end());
  binary.append(key.key.begin(), key.key.end());
  return std::string(kUntrustedPrefix) + "minisign public key " + key_id_hex(key.key_id) + "\n" +
         to_base64(binary) + "\n";
}

std::string minisign_public_key_base64(const MinisignPublicKey& key) {
  return to_base64(minisign_public_key_file(key));
}

std::string sign_minisign(const MinisignSecretKey& key, std::string_view message,
                          std::string_view trusted_comment) {
  const std::array<std::uint8_t, 64> hash = blake2b_512(message);
  std::array<std::uint8_t, 64> signature{};
  // Always prehashed. The file signature covers the BLAKE2b-512 hash, and the global signature
  // covers that signature plus trusted_comment, as verify_minisign checks.
  crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), key.key.data());
  std::string signed_comment(signature.begin(), signature.end());
  signed_comment += trusted_comment;
  std::array<std::uint8_t, 64> global{};
  crypto_sign_detached(global.data(), nullptr, bytes_of(signed_comment), signed_comment.size(),
                       key.key.data());

  std::string line = "ED";
  line.append(key.key_id.begin(), key.key_id.end());
  line.append(signature.begin(), signature.end());
  // The trusted comment is written unchanged, so a line feed in it would split the file into more
  // than four lines.
  return std::string(kUntrustedPrefix) + "signature from Scrivel release key " +
         key_id_hex(key.key_id) + "\n" + to_base64(line) + "\n" + std::string(kTrustedPrefix) +
         std::string(trusted_comment) + "\n" +
         to_base64(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) +
         "\n";
}

}  // namespace scrivel::host
