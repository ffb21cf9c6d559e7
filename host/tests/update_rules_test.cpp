// The update check's rules that need no server: version precedence, release signatures, the
// release record and the question's language.
#include <gtest/gtest.h>
#include <sodium.h>

#include "core/minisign.h"
#include "core/semver.h"
#include "core/update_check.h"
#include "temp_folder.h"

namespace scrivel::host {
namespace {
using testing_support::TempFolder;

// Numeric parts compare as numbers, so 0.9.9 is below 0.10.0 and 2 below 10. Numeric identifiers
// rank below alphanumeric ones, a shorter identifier list ranks below a longer one with the same
// start, and any pre-release ranks below its release. The last entry is the largest 64-bit
// unsigned value and must still parse.
TEST(SemanticVersionTest, PrecedenceFollowsTheRules) {
  // Each version ranks strictly below the next.
  const char* const ascending[] = {
      "0.9.9",
      "0.10.0",
      "1.0.0-0",
      "1.0.0-2",
      "1.0.0-10",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.beta",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0",
      "1.0.1",
      "1.1.0",
      "2.0.0",
      "18446744073709551615.0.0",
  };
  // Writing i + 1 < size avoids unsigned wrap-around and stops at the last neighbouring pair.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto lower = parse_semantic_version(ascending[i]);
    const auto higher = parse_semantic_version(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(compare_semantic_versions(*lower, *higher), 0) << ascending[i];
    // Checking both orders shows the comparison is antisymmetric, not just that one side reports
    // smaller.
    EXPECT_GT(compare_semantic_versions(*higher, *lower), 0) << ascending[i];
  }
  // The build part takes no part in precedence.
  EXPECT_EQ(compare_semantic_versions(*parse_semantic_version("1.2.3+linux.7"),
                                      *parse_semantic_version("1.2.3")),
            0);
}

TEST(SemanticVersionTest, MalformedVersionsAreRefused) {
  // Refused: too few or too many parts, a leading v or surrounding spaces, leading zeros, and
  // empty pre-release or build parts. Also refused are empty or zero-led identifiers, non-ASCII
  // identifiers, signs, and 18446744073709551616, one past the 64-bit maximum.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "01.2.3",
                           "1.02.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
                           "1.2.3-é", "-1.2.3", "1.2.-3", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(text)) << '"' << text << '"';
  }
}

class MinisignTest : public ::testing::Test {
 protected:
  // Every test here needs libsodium started first; ASSERT stops the test if start_sodium reports
  // failure.
  void SetUp() override { ASSERT_TRUE(start_sodium()); }
};

TEST_F(MinisignTest, SignedFileVerifiesAndAnyChangeIsRefused) {
  const MinisignKeyPair pair = make_minisign_key_pair();
  // The signature's trusted comment is "version:1.0.0". verify_minisign returns an empty string on
  // success and error text otherwise.
  const std::string text = sign_minisign(pair.secret_key, "program bytes", "version:1.0.0");
  const Parsed<MinisignSignature> signature = parse_minisign_signature(text);
  ASSERT_TRUE(signature.value) << signature.error;
  EXPECT_TRUE(signature.value->prehashed);
  EXPECT_EQ(verify_minisign(pair.public_key, *signature.value, "program bytes"), "");

  // One changed letter in the file breaks the file signature.
  EXPECT_EQ(verify_minisign(pair.public_key, *signature.value, "program byteS"),
            "signature does not match the file");
  MinisignSignature changed_comment = *signature.value;
  changed_comment.trusted_comment = "version:9.0.0";
  // Changing only the comment leaves the file signature intact but breaks the second signature
  // over it, so a different error comes back.
  EXPECT_EQ(verify_minisign(pair.public_key, changed_comment, "program bytes"),
            "trusted comment does not match its signature");
  // Another key with the same id (a forged id) still fails on the signature itself.
  MinisignKeyPair other = make_minisign_key_pair();
  // With the id copied, the key-id check passes and the failure must come from the key bytes.
  other.public_key.key_id = pair.public_key.key_id;
  EXPECT_EQ(verify_minisign(other.public_key, *signature.value, "program bytes"),
            "signature does not match the file");
}

TEST_F(MinisignTest, KeyIdMustMatch) {
  const MinisignKeyPair signer = make_minisign_key_pair();
  MinisignKeyPair other = make_minisign_key_pair();
  other.public_key.key_id = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto signature = parse_minisign_signature(sign_minisign(signer.secret_key, "x", "c"));
  ASSERT_TRUE(signature.value);
  // Only the prefix of the error is checked; the rest is left unasserted.
  EXPECT_EQ(
      verify_minisign(other.public_key, *signature.value, "x").rfind("signature made with key ", 0),
      0u);
}

// The legacy form signs the file itself ("Ed"); a signature file built by hand in that form.
TEST_F(MinisignTest, LegacyUnhashedSignatureVerifies) {
  const MinisignKeyPair pair = make_minisign_key_pair();
  const std::string message = "legacy program";
  const std::string comment = "timestamp:1\tfile:x";
  // An Ed25519 signature over the message bytes themselves, made with libsodium.
  unsigned char signature[64];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), pair.secret_key.key.data());
  // The global signature covers the 64 signature bytes followed directly by the comment, with
  // nothing between them.
  std::string global_input(reinterpret_cast<const char*>(signature), 64);
  global_input += comment;
  unsigned char global[64];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                       global_input.size(), pair.secret_key.key.data());
  std::string line = "Ed";
  // The second line holds the two-byte tag, the 8-byte key id and the 64-byte signature, in that
  // order, before base64.
  line.append(pair.public_key.key_id.begin(), pair.public_key.key_id.end());
  line.append(reinterpret_cast<const char*>(signature), 64);
  // Four lines: untrusted comment, base64 signature line, trusted comment, base64 global
  // signature.
  const std::string file = "untrusted comment: legacy\n" + to_base64(line) +
                           "\ntrusted comment: " + comment + "\n" +
                           to_base64(std::string(reinterpret_cast<const char*>(global), 64)) + "\n";

  const Parsed<MinisignSignature> parsed = parse_minisign_signature(file);
  ASSERT_TRUE(parsed.value) << parsed.error;
  // prehashed is false for the Ed form, so verify checks the message bytes directly.
  EXPECT_FALSE(parsed.value->prehashed);
  EXPECT_EQ(verify_minisign(pair.public_key, *parsed.value, message), "");
  EXPECT_EQ(verify_minisign(pair.public_key, *parsed.value, message + "!"),
            "signature does not match the file");
}

TEST_F(MinisignTest, PublicKeyTextRoundTripsAndTheProgramsKeyReads) {
  const MinisignKeyPair pair = make_minisign_key_pair();
  // The key text is base64 of a whole key file, as the refused cases below show. The round trip
  // must keep both the id and the key bytes.
  const std::string base64 = minisign_public_key_base64(pair.public_key);
  EXPECT_EQ(base64.size(), 152u);
  const Parsed<MinisignPublicKey> read = parse_minisign_public_key_base64(base64);
  ASSERT_TRUE(read.value) << read.error;
  EXPECT_EQ(read.value->key_id, pair.public_key.key_id);
  EXPECT_EQ(read.value->key, pair.public_key.key);

  const std::string embedded = embedded_update_config().public_key;
  EXPECT_EQ(embedded.size(), 152u);
  // The key built into the program must read too, so a malformed embedded key fails this test.
  EXPECT_TRUE(parse_minisign_public_key_base64(embedded).value);
}

TEST_F(MinisignTest, DamagedFilesGiveErrorsNotCrashes) {
  const MinisignKeyPair pair = make_minisign_key_pair();
  const std::string good = sign_minisign(pair.secret_key, "x", "c");
  // Index just past the first newline, where the base64 signature line begins.
  const std::size_t second_line = good.find('\n') + 1;
  std::string wrong_algorithm = good;
  // "ED" in base64 starts "RUQ"; "EE" starts "RUU".
  wrong_algorithm.replace(second_line, 3, "RUU");
  std::string short_global = good;
  // Trims the end of the text, shortening the last line.
  short_global.resize(short_global.size() - 10);
  // Refused, in order: empty text, only the first line, a second line that is not base64, a wrong
  // algorithm tag, and a short final line. Also refused are a misspelled trusted-comment label, an
  // extra line, and a 9000-character line in front. Each must yield an error value, not a crash.
  for (const std::string& text :
       {std::string(), std::string("untrusted comment: x\n"), good.substr(0, second_line) + "!!\n",
        wrong_algorithm, short_global,
        std::string(good).replace(good.find("\ntrusted") + 1, 7, "trustee"), good + "fifth line\n",
        std::string(9000, 'a') + "\n" + good}) {
    EXPECT_FALSE(parse_minisign_signature(text).value) << text;
  }
  // Refused key texts: empty, not base64, a key file whose second line is only four base64
  // characters, and a single line.
  for (const std::string& text :
       {std::string(), std::string("not base64 at all"), to_base64("untrusted comment: x\nRWQ=\n"),
        to_base64("only one line\n")}) {
    EXPECT_FALSE(parse_minisign_public_key_base64(text).value) << text;
  }
}

TEST(ReleaseRecordTest, ReadsTheRecordAndRefusesWhatItCannotUse) {
  const Parsed<ReleaseRecord> good = parse_release_record(
      R"({"version":"1.2.0","url":"https://example.test/p","size":12,"signature":"s","extra":1})");
  ASSERT_TRUE(good.value) << good.error;
  EXPECT_EQ(good.value->version, "1.2.0");
  EXPECT_EQ(good.value->size, 12u);
  // Refused, after the empty, non-object and truncated bodies: a missing or non-string version,
  // and a url that is not https. Also refused are a size that is zero, negative, fractional or as
  // large as 999999999999, and a missing signature.
  for (const char* json : {
           "",
           "[]",
           "{",
           R"({"url":"https://a/p","size":1,"signature":"s"})",
           R"({"version":1,"url":"https://a/p","size":1,"signature":"s"})",
           R"({"version":"1.2.0","url":"http://a/p","size":1,"signature":"s"})",
           R"({"version":"1.2.0","url":"file:///etc/passwd","size":1,"signature":"s"})",
           R"({"version":"1.2.0","url":"https://a/p","size":0,"signature":"s"})",
           R"({"version":"1.2.0","url":"https://a/p","size":-1,"signature":"s"})",
           R"({"version":"1.2.0","url":"https://a/p","size":1.5,"signature":"s"})",
           R"({"version":"1.2.0","url":"https://a/p","size":999999999999,"signature":"s"})",
           R"({"version":"1.2.0","url":"https://a/p","size":1})",
       }) {
    EXPECT_FALSE(parse_release_record(json).value) << json;
  }
}

TEST(ReleaseRecordTest, CheckAnswerOffersOnlyNewerReleases) {
  const auto record = [](const char* version) {
    return std::string(R"({"version":")") + version +
           R"(","url":"https://a/p","size":1,"signature":"s"})";
  };
  // 204 means there is no release to offer, and it is not an error.
  EXPECT_FALSE(read_check_answer(204, "", "1.0.0").offer);
  EXPECT_EQ(read_check_answer(204, "", "1.0.0").error, "");
  EXPECT_TRUE(read_check_answer(200, record("1.0.1"), "1.0.0").offer);
  // A release outranks its own pre-release, so 1.0.0 is offered to 1.0.0-rc.1.
  EXPECT_TRUE(read_check_answer(200, record("1.0.0"), "1.0.0-rc.1").offer);
  struct Refused {
    long status;
    std::string body;
    const char* error;
  };
  // Equal or older versions, a malformed version and a body that is not a JSON object each get
  // their own message. Statuses such as 500 and 404 report the status number.
  for (const Refused& refused : {
           Refused{200, record("1.0.0"),
                   "offered version 1.0.0 is not newer than the running 1.0.0"},
           Refused{200, record("0.9.0"),
                   "offered version 0.9.0 is not newer than the running 1.0.0"},
           Refused{200, record("1.0.0-rc.2"),
                   "offered version 1.0.0-rc.2 is not newer than the running 1.0.0"},
           Refused{200, record("1.1"), "release record has a malformed version \"1.1\""},
           Refused{200, "<html>", "release record is not a JSON object"},
           Refused{500, "", "update service answered 500"},
           Refused{404, "", "update service answered 404"},
       }) {
    const CheckAnswer answer = read_check_answer(refused.status, refused.body, "1.0.0");
    EXPECT_FALSE(answer.offer) << refused.error;
    EXPECT_EQ(answer.error, refused.error);
  }
}

TEST(UpdateAddressTest, PlaceholdersAreFilledAndEncoded) {
  // Each double-brace placeholder is replaced. The version is percent-encoded so its +, & and =
  // cannot alter the query.
  EXPECT_EQ(update_check_address("https://u.test/api/desktop/update/"
                                 "?target={{target}}&arch={{arch}}&version={{current_version}}",
                                 "linux", "x86_64", "1.0.0-rc.1+b&x=y"),
            "https://u.test/api/desktop/update/"
            "?target=linux&arch=x86_64&version=1.0.0-rc.1%2Bb%26x%3Dy");
}

TEST(UpdatePromptTest, LanguageComesFromTheStoreInOrder) {
  TempFolder folder;
  struct Case {
    std::optional<std::string> app_language;
    std::optional<std::string> system_language;
    const char* accept;  // names the language chosen
  };
  // app-language in the i18n instance wins over system-language in the desktop instance, even when
  // it has no prompt. The first two letters decide regardless of case. Shorter values, or values
  // whose first two bytes are not two ASCII letters, give the English prompt.
  for (const Case& c : {
           Case{"es", "fr-FR", "Actualizar"},
           Case{"ja", "fr-FR", "Update"},  // a chosen language without a prompt is not skipped
           Case{std::nullopt, std::nullopt, "Update"}, Case{std::nullopt, "fr-FR", "Mettre à jour"},
           Case{"FR", std::nullopt, "Mettre à jour"}, Case{"fr-CA", std::nullopt, "Mettre à jour"},
           Case{"fr_FR", std::nullopt, "Mettre à jour"}, Case{"ru", std::nullopt, "Обновить"},
           Case{"Tr", std::nullopt, "Güncelle"}, Case{"pt-BR", std::nullopt, "Atualizar"},
           Case{"f", "es", "Update"}, Case{"", "es", "Update"},
           Case{"\xc3\xa9s", std::nullopt, "Update"},  // "és": the first character is two bytes
           Case{"\xe6\x97\xa5\xe6\x9c\xac", std::nullopt, "Update"},  // a three-byte character
           Case{"e\xcc\x81", std::nullopt, "Update"},  // the second byte starts a character
       }) {
    // Starting each case from empty data keeps one case's settings from reaching the next, even
    // though the path is shared.
    KvStore store(folder.path() / "kv.json", {});
    if (c.app_language) {
      // set returns nullopt on success, so ASSERT_FALSE checks the setting was taken.
      ASSERT_FALSE(store.set("i18n", "app-language", *c.app_language));
    }
    if (c.system_language) {
      ASSERT_FALSE(store.set("desktop", "system-language", *c.system_language));
    }
    const UpdatePrompt prompt = update_prompt(update_prompt_language(store), "2.0.0");
    EXPECT_EQ(prompt.accept, c.accept)
        << c.app_language.value_or("-") << " " << c.system_language.value_or("-");
    // The title stays the same in every language.
    EXPECT_EQ(prompt.title, "Scrivel");
  }
}

TEST(UpdatePromptTest, EveryVersionPlaceholderShowsTheOfferedVersion) {
  const UpdatePrompt spanish = update_prompt("es", "2.1.0");
  EXPECT_EQ(spanish.message,
            "Hay una nueva versión de Scrivel (2.1.0). ¿Actualizar ahora? Scrivel se reiniciará; "
            "tus dibujos están guardados.");
  EXPECT_EQ(spanish.decline, "Más tarde");
  // The version is inserted once, so an offered version that itself reads {version} stays as plain
  // text. With no language, the English message is used.
  EXPECT_EQ(update_prompt(std::nullopt, "{version}").message,
            "A new version of Scrivel ({version}) is available. Update now? Scrivel will restart; "
            "your drawings are saved.");
}

}  // namespace
}  // namespace scrivel::host
