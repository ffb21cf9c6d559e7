/*
 * Runs one desktop update attempt as a fixed pipeline: build the check address from the endpoint
 * template, fetch and read the service's answer, ask the user through a hook in a language chosen
 * from the store, then download, verify and install the package. run_update_attempt drives every
 * step in that order. It shares one HttpsGetOptions between the two fetches, raising the body
 * limit from the record cap to the announced package size before the download. Each helper returns
 * an error text that is empty on success, or a value paired with an error, and the first failure
 * ends the attempt with one cleaned-up log line.
 */
#include "core/update_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/document.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/https_get.h"
#include "core/text.h"

namespace scrivel::host {
namespace fs = std::filesystem;
namespace {

// Put in front of every failure line written through hooks.log.
constexpr std::string_view kLogPrefix = "[updater] ";

// One language's prompt: code is the two lowercase letters the request is compared with, and
// message holds a {version} placeholder that update_prompt fills.
struct PromptTexts {
  std::string_view code;
  std::string_view message;
  std::string_view accept;
  std::string_view decline;
};

// The fallback for no language, a language shorter than two bytes or a code that matches no table
// entry; it is not in kTranslatedPrompts, so its code is never compared.
constexpr PromptTexts kEnglishPrompt = {
    "en",
    "A new version of Scrivel ({version}) is available. Update now? Scrivel will restart; your "
    "drawings are saved.",
    "Update", "Later"};

// Searched in order by prompt_texts; each code must be two lowercase ASCII letters, because the
// lookup lowercases only A to Z before comparing.
constexpr std::array<PromptTexts, 5> kTranslatedPrompts = {{
    {"ru",
     "Доступна новая версия Scrivel ({version}). Обновить сейчас? Scrivel перезапустится, ваши "
     "рисунки сохранены.",
     "Обновить", "Позже"},
    {"tr",
     "Scrivel'un yeni bir sürümü ({version}) hazır. Şimdi güncellensin mi? Scrivel yeniden "
     "başlayacak; çizimleriniz kaydedildi.",
     "Güncelle", "Daha sonra"},
    {"pt",
     "Uma nova versão do Scrivel ({version}) está disponível. Atualizar agora? O Scrivel vai "
     "reiniciar; seus desenhos estão salvos.",
     "Atualizar", "Mais tarde"},
    {"es",
     "Hay una nueva versión de Scrivel ({version}). ¿Actualizar ahora? Scrivel se reiniciará; tus "
     "dibujos están guardados.",
     "Actualizar", "Más tarde"},
    {"fr",
     "Une nouvelle version de Scrivel ({version}) est disponible. La mettre à jour maintenant ? "
     "Scrivel va redémarrer, vos dessins sont enregistrés.",
     "Mettre à jour", "Plus tard"},
}};

const PromptTexts& prompt_texts(const std::optional<std::string>& language) {
  // Two bytes that are whole characters: a first byte that starts a longer character, or a cut
  // one, gives English.
  if (!language || language->size() < 2 || !is_valid_utf8(std::string_view(*language).substr(0, 2)))
    return kEnglishPrompt;
  // Only the first two bytes count, so "pt-BR" and "PT" both give "pt" and pick Portuguese; a
  // region suffix never changes the choice.
  std::string code = language->substr(0, 2);
  for (char& c : code) {
    // ASCII-only lowercasing that does not depend on the C locale; any other byte stays as it is
    // and then matches no table entry.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const PromptTexts& texts : kTranslatedPrompts) {
    if (texts.code == code) return texts;
  }
  return kEnglishPrompt;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // Searching again from at + to.size() skips the text just inserted, so a replacement that itself
  // contains `from` is not replaced again; replacing "{v}" with "{v}1" ends after one pass instead
  // of looping.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Keeps the unreserved URL characters and writes every other byte as "%" and two uppercase hex
// digits, so a space becomes %20 and "+" becomes %2B; a space is never turned into "+".
std::string percent_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : value) {
    // Taken as unsigned so that bytes above 0x7F index kHex by their high and low four bits
    // instead of giving a negative value.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0xF]);
    }
  }
  return encoded;
}

// Whether the tab-separated fields of a trusted comment include "version:" + `version`.
bool names_version(std::string_view trusted_comment, std::string_view version) {
  // A field must equal this whole text, so "version:1.2" does not match a field "version:1.2.0".
  const std::string wanted = "version:" + std::string(version);
  while (true) {
    const std::size_t tab = trusted_comment.find('\t');
    // On the last field substr(0, npos) takes the rest of the text, so the final field is compared
    // before the loop stops; an empty comment gives one empty field, which never matches.
    if (trusted_comment.substr(0, tab) == wanted) return true;
    if (tab == std::string_view::npos) return false;
    // Drops the field and its tab; consecutive tabs give empty fields that fail the comparison.
    trusted_comment.remove_prefix(tab + 1);
  }
}

// Turns an errno value into the system's message, used for the stat, open, write and rename
// failures.
std::string system_text(int error) {
  return std::error_code(error, std::system_category()).message();
}

}  // namespace

// The double-brace placeholders are the ones update_check_address fills; the key text is read by
// parse_minisign_public_key_base64 in run_update_attempt.
UpdateConfig embedded_update_config() {
  return {
      "https://updates.oskelworks.com/api/desktop/update/"
      "?target={{target}}&arch={{arch}}&version={{current_version}}",
      // The release key's id is E552AB38DA30551C; its secret half is kept by the maker.
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTU1MkFCMzhEQTMwNTUxQwpSV1FjVlREYU9LdF"
      "M1VlMyRk1mZjVacm9WanZTcGdEeW9Zb1dqcDR0NkZQY0krQTFRNUw0SVVIbQo=",
  };
}

// Each value is encoded before it is inserted, so "1.2.0+b" becomes "1.2.0%2Bb" and cannot add
// query fields; encoded braces become %7B and %7D, so a later pass never finds a placeholder
// inside inserted text.
std::string update_check_address(std::string_view endpoint, std::string_view target,
                                 std::string_view arch, std::string_view current_version) {
  std::string address(endpoint);
  address = replace_all(std::move(address), "{{target}}", percent_encode(target));
  address = replace_all(std::move(address), "{{arch}}", percent_encode(arch));
  return replace_all(std::move(address), "{{current_version}}", percent_encode(current_version));
}

// Checks in a fixed order and reports only the first problem: a JSON object, the three text
// members, a positive size within kMaxPackageBytes, then an https address. Any other members are
// ignored.
Parsed<ReleaseRecord> parse_release_record(std::string_view json) {
  rapidjson::Document document;
  document.Parse(json.data(), json.size());
  if (document.HasParseError() || !document.IsObject())
    return {std::nullopt, "release record is not a JSON object"};
  ReleaseRecord record;
  // Pairs each required member with the field it fills, so the loop returns at the first missing
  // or non-text member, in the order version, url, signature.
  for (const auto& [name, target] :
       {std::pair{"version", &record.version}, std::pair{"url", &record.url},
        std::pair{"signature", &record.signature}}) {
    const auto member = document.FindMember(name);
    if (member == document.MemberEnd() || !member->value.IsString())
      return {std::nullopt, std::string("release record has no text \"") + name + "\""};
    // Copying by the stored length keeps embedded NUL bytes instead of stopping at the first one.
    target->assign(member->value.GetString(), member->value.GetStringLength());
  }
  const auto size = document.FindMember("size");
  // IsUint64 rejects negatives, fractions and numbers beyond 64 bits; zero is refused separately,
  // so an empty download can never match the record.
  if (size == document.MemberEnd() || !size->value.IsUint64() || size->value.GetUint64() == 0)
    return {std::nullopt, "release record has no positive whole \"size\""};
  record.size = size->value.GetUint64();
  // 256 MiB is 268435456 bytes, so a record announcing 268435457 is refused, with both numbers in
  // the text.
  if (record.size > kMaxPackageBytes)
    return {std::nullopt, "release package of " + std::to_string(record.size) +
                              " bytes is larger than " + std::to_string(kMaxPackageBytes)};
  if (!record.url.starts_with("https://"))
    return {std::nullopt, "release address " + record.url + " is not https"};
  return {std::move(record), {}};
}

CheckAnswer read_check_answer(long status, std::string_view body,
                              std::string_view running_version) {
  // The running version is checked before the status, so a malformed running version is reported
  // even when the service answers 204.
  const std::optional<SemanticVersion> running = parse_semantic_version(running_version);
  if (!running)
    return {std::nullopt, "running version \"" + std::string(running_version) + "\" is malformed"};
  // 204 gives no offer and no error, which run_update_attempt turns into kNoUpdate; every status
  // other than 200 and 204, redirects included, is an error.
  if (status == 204) return {};
  if (status != 200) return {std::nullopt, "update service answered " + std::to_string(status)};
  Parsed<ReleaseRecord> record = parse_release_record(body);
  if (!record.value) return {std::nullopt, record.error};
  const std::optional<SemanticVersion> offered = parse_semantic_version(record.value->version);
  if (!offered)
    return {std::nullopt, "release record has a malformed version \"" +
                              to_valid_utf8(record.value->version) + "\""};
  // A result of zero also refuses, so an offer of 1.2.0 while 1.2.0 runs is an error rather than a
  // reinstall.
  if (compare_semantic_versions(*offered, *running) <= 0)
    return {std::nullopt, "offered version " + record.value->version +
                              " is not newer than the running " + std::string(running_version)};
  return {std::move(record.value), {}};
}

std::optional<std::string> update_prompt_language(const KvStore& store) {
  // An empty chosen string still counts as chosen and hides the system language.
  if (std::optional<std::string> chosen = store.get("i18n", "app-language")) return chosen;
  return store.get("desktop", "system-language");
}

UpdatePrompt update_prompt(const std::optional<std::string>& language, std::string_view version) {
  const PromptTexts& texts = prompt_texts(language);
  // The title is the same in every language; only {version} in the message is replaced, by the
  // version text as given.
  return {"Scrivel", replace_all(std::string(texts.message), "{version}", version),
          std::string(texts.accept), std::string(texts.decline)};
}

std::string verify_release_package(std::string_view package, const ReleaseRecord& record,
                                   const MinisignPublicKey& key) {
  // The cheapest check comes first: a wrong size ends the check before the signature is parsed.
  if (package.size() != record.size)
    return "package has " + std::to_string(package.size()) + " bytes, the release record says " +
           std::to_string(record.size);
  const Parsed<MinisignSignature> signature = parse_minisign_signature(record.signature);
  if (!signature.value) return signature.error;
  if (std::string error = verify_minisign(key, *signature.value, package); !error.empty())
    return error;
  // verify_minisign only proves the bytes were signed by the key; this ties them to
  // record.version, so a correctly signed package of another version is still refused.
  if (!names_version(signature.value->trusted_comment, record.version))
    return "signature is not for version " + record.version;
  return {};
}

std::string install_release_package(std::string_view package, const fs::path& target) {
  struct stat target_status {};
  // A missing target fails before anything is written, and its mode is what the new file receives.
  if (::stat(target.c_str(), &target_status) != 0)
    return "install " + target.string() + ": " + system_text(errno);
  fs::path incoming = target;
  // The new file sits beside the target, so the rename stays on one file system and replaces the
  // target in one step.
  incoming += ".update";
  const int fd =
      ::open(incoming.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return "install " + incoming.string() + ": " + system_text(errno);
  int error = 0;
  // Writes may be partial: the loop moves on by what was written, retries after EINTR and stops at
  // the first other error.
  for (std::string_view rest = package; !rest.empty() && error == 0;) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno != EINTR) error = errno;
    if (written > 0) rest.remove_prefix(static_cast<std::size_t>(written));
  }
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits of
  // st_mode.
  if (error == 0 && ::fchmod(fd, target_status.st_mode & 07777) != 0) error = errno;
  // Syncing before the rename means the target name never points at data that is not yet on disk.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // The descriptor is closed on every path; a close error counts only if nothing failed before it.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(incoming.c_str(), target.c_str()) != 0) error = errno;
  // Because the rename is the last step, any failure leaves the target untouched, and the partial
  // file is removed.
  if (error != 0) {
    ::unlink(incoming.c_str());
    return "install " + target.string() + ": " + system_text(error);
  }
  return {};
}

// The steps run in a fixed order: signature library, key, check, prompt, download, verification,
// before_exit, install, restart. before_exit runs only for a verified package, and restart only
// after the install succeeded.
UpdateOutcome run_update_attempt(const UpdateSettings& settings, const UpdateHooks& hooks) {
  const auto fail = [&](const std::string& error) {
    // Texts from the service take part: one line of valid UTF-8 whatever they hold.
    std::string line = std::string(kLogPrefix) + to_valid_utf8(error);
    for (char& c : line) {
      // Replacing bytes below 0x20 and DEL one for one keeps the length and cannot break UTF-8,
      // since these bytes never occur inside a multibyte character.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    hooks.log(line);
    return UpdateOutcome::kFailed;
  };
  // The library must be started before the key is parsed or any signature is checked.
  if (!start_sodium()) return fail("cannot start the signature library");
  const Parsed<MinisignPublicKey> key =
      parse_minisign_public_key_base64(settings.config.public_key);
  // A key that does not parse ends the attempt before any network request.
  if (!key.value) return fail(key.error);

  HttpsGetOptions transfer;
  transfer.connect_timeout = settings.transport.connect_timeout;
  transfer.stall_timeout = settings.transport.stall_timeout;
  transfer.ca_file = settings.transport.ca_file;
  transfer.cancelled = hooks.cancelled;
  // The check's body is capped at kMaxReleaseRecordBytes (64 KiB); the same options are reused for
  // the download with a new cap.
  transfer.max_body_bytes = kMaxReleaseRecordBytes;
  const std::string address = update_check_address(settings.config.endpoint, settings.target,
                                                   settings.arch, settings.running_version);
  const HttpsResponse check = https_get(address, transfer);
  if (!check.error.empty()) return fail("check " + address + ": " + check.error);
  CheckAnswer answer = read_check_answer(check.status, check.body, settings.running_version);
  if (!answer.error.empty()) return fail(answer.error);
  // No offer and no error means the service answered 204.
  if (!answer.offer) return UpdateOutcome::kNoUpdate;
  const ReleaseRecord& release = *answer.offer;

  // The language is read only when there is an offer, so a check that finds no update never
  // consults it.
  if (!hooks.ask(update_prompt(hooks.language(), release.version))) return UpdateOutcome::kDeclined;

  // parse_release_record kept the size within kMaxPackageBytes, so the cast loses nothing; a body
  // of any other length is refused later by verify_release_package.
  transfer.max_body_bytes = static_cast<std::size_t>(release.size);
  const HttpsResponse download = https_get(release.url, transfer);
  if (!download.error.empty()) return fail("download " + release.url + ": " + download.error);
  // Unlike the check, the download accepts only status 200.
  if (download.status != 200)
    return fail("download " + release.url + ": answered " + std::to_string(download.status));
  if (std::string error = verify_release_package(download.body, release, *key.value);
      !error.empty())
    return fail("release " + release.version + " refused: " + error);
  // The save runs after verification, so a refused package never triggers it; an error here stops
  // the update with the program file as it was.
  if (std::string error = hooks.before_exit(); !error.empty())
    return fail("before installing: " + error);
  if (std::string error = install_release_package(download.body, settings.install_target);
      !error.empty())
    return fail(error);
  // Reached only after the rename has put the new program in place.
  hooks.restart();
  return UpdateOutcome::kInstalled;
}

}  // namespace scrivel::host
