// The whole update attempt against a local HTTPS update service (tests/update/update_server.py)
// with a certificate authority and a release key made for the run: what is offered, what is
// installed, and that every refusal leaves the program file as it was.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "core/minisign.h"
#include "core/update_check.h"
#include "temp_folder.h"

// posix_spawnp is given this process's own environment, so the server sees the same PATH and
// variables as the test.
extern char** environ;

namespace scrivel::host {
namespace {
using namespace std::chrono_literals;
using testing_support::read_whole_file;
using testing_support::TempFolder;
using testing_support::write_whole_file;

// The server process for the whole suite; it ends when its standard input closes.
class UpdateServer {
 public:
  // Runs python3 with the server script and the folder as arguments, keeps a pipe to its standard
  // input in stdin_, and reads its standard output only up to the first newline. If any step
  // fails, port_ stays 0, and SetUp reports that as a server that did not start.
  explicit UpdateServer(const std::filesystem::path& folder) : folder_(folder) {
    int to_server[2];
    int from_server[2];
    // Both pipe pairs are close-on-exec. The dup2 file actions copy the two needed ends onto
    // descriptors 0 and 1, and dup2 clears that flag on the copies, so only those two ends reach
    // the server.
    if (pipe2(to_server, O_CLOEXEC) != 0 || pipe2(from_server, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
    const std::string script = SCRIVEL_UPDATE_SERVER;
    const std::string folder_text = folder.string();
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(folder_text.c_str()), nullptr};
    // When the spawn fails, pid_ becomes -1. The read loop below then stops at once, and the
    // destructor has no process to wait for.
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Closing the child's ends here leaves the server as the only writer of from_server. If the
    // server exits early, the read loop sees end of file instead of waiting out the timeout.
    close(to_server[0]);
    close(from_server[1]);
    stdin_ = to_server[1];
    // Certificates are made first; wait for "port N".
    std::string line;
    // Each byte may take up to 30 s to arrive. The loop also stops on end of file or a read error.
    // A cut-off line fails the "port " check, so port_ stays 0. For example, "port 43117\n" gives
    // port_ 43117.
    pollfd readable{from_server[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && poll(&readable, 1, 30000) == 1 && read(from_server[0], &c, 1) == 1 &&
           c != '\n')
      line += c;
    close(from_server[0]);
    if (line.starts_with("port ")) port_ = std::stoi(line.substr(5));
  }
  // Closing stdin_ tells the server to stop. It then gets up to 50 checks 100 ms apart, about five
  // seconds, to exit before SIGKILL. The last waitpid reaps the process either way.
  ~UpdateServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      int status = 0;
      for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(100ms);
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
  }

  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::filesystem::path ca_file() const { return folder_ / "ca.pem"; }

  // Routes are changed by rewriting routes.json in the folder the server was started with. The
  // tests rely on each new file taking effect for the next request.
  void set_routes(const std::string& json) { write_whole_file(folder_ / "routes.json", json); }
  void put_file(const std::string& name, std::string_view bytes) {
    write_whole_file(folder_ / name, bytes);
  }
  // The paths asked for since the last call.
  std::vector<std::string> take_requests() {
    // Reads one requested path per line, then removes the log so the next call sees only later
    // requests. std::filesystem::remove returns false rather than throwing when the log does not
    // exist.
    std::vector<std::string> requests;
    std::istringstream log(read_whole_file(folder_ / "requests.log"));
    for (std::string line; std::getline(log, line);) requests.push_back(line);
    std::filesystem::remove(folder_ / "requests.log");
    return requests;
  }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

// Both the route key in routes.json and the path the updater's endpoint points at.
constexpr const char* kCheckPath = "/api/desktop/update/";
// The installed program that every refusal must leave unchanged, byte for byte.
constexpr const char* kOldProgram = "#!/bin/sh\necho old program\n";

// The server, its folder and the release key are static and made once for the suite. Every test
// gets its own folder, program file, store, settings and hooks from SetUp.
class UpdateServiceTest : public ::testing::Test {
 protected:
  // Sodium is started before a key pair is made. All three objects live until TearDownTestSuite.
  static void SetUpTestSuite() {
    ASSERT_TRUE(start_sodium());
    server_folder_ = new TempFolder();
    server_ = new UpdateServer(server_folder_->path());
    release_key_ = new MinisignKeyPair(make_minisign_key_pair());
  }
  static void TearDownTestSuite() {
    // The server goes first: its stdin is closed and the process waited for before its folder
    // object is destroyed.
    delete server_;
    delete server_folder_;
    delete release_key_;
  }

  void SetUp() override {
    // Fails each test at once when the server never printed its port. Discarding the requests left
    // by an earlier test keeps each test's request list to its own attempt.
    ASSERT_GT(server_->port(), 0) << "the test update service did not start";
    server_->take_requests();
    program_ = folder_.path() / "bin" / "scrivel";
    write_whole_file(program_, kOldProgram);
    // The mode is set to 0750 so the installing test can check that the replacement keeps it.
    std::filesystem::permissions(program_, std::filesystem::perms(0750));
    // A change still waiting to be written: only the before-exit hook's save puts it on disk.
    store_ = std::make_unique<KvStore>(folder_.path() / "kv.json", KvData{},
                                       KvStoreOptions{std::chrono::hours(1), {}});
    ASSERT_FALSE(store_->set("i18n", "app-language", "fr"));

    // With the target, arch and running version below, the placeholders expand to
    // "?target=linux&arch=x86_64&version=1.0.0". GoodUpdateIsOfferedInstalledAndRestarts checks
    // exactly that query.
    settings_.config.endpoint = server_->origin() + kCheckPath +
                                "?target={{target}}&arch={{arch}}&version={{current_version}}";
    // The updater trusts the suite's key, so signatures from sign() verify and those from any
    // other key pair do not.
    settings_.config.public_key = minisign_public_key_base64(release_key_->public_key);
    settings_.transport.ca_file = server_->ca_file();
    settings_.transport.connect_timeout = 5s;
    // A 1 s stall limit ends the hanging and stalling cases quickly, well under the 20 s bound the
    // refusals test checks.
    settings_.transport.stall_timeout = 1s;
    settings_.running_version = "1.0.0";
    settings_.target = "linux";
    settings_.arch = "x86_64";
    // Installation replaces the file inside this test's own folder.
    settings_.install_target = program_;

    // The store holds "fr", so the prompt comes in French. That is why the good update expects the
    // label "Mettre à jour".
    hooks_.language = [this] { return update_prompt_language(*store_); };
    hooks_.ask = [this](const UpdatePrompt& prompt) {
      asked_.push_back(prompt);
      return accept_;
    };
    // Returns an empty string when the save succeeds and the error text otherwise. stored_on_disk
    // shows afterwards whether this hook ran.
    hooks_.before_exit = [this] {
      const std::error_code error = store_->save_now();
      return error ? error.message() : std::string();
    };
    hooks_.restart = [this] { ++restarts_; };
    // Never cancels unless a test replaces it, as EndingProgramAbandonsAHangingCheck does.
    hooks_.cancelled = [] { return false; };
    hooks_.log = [this](std::string_view line) { log_.emplace_back(line); };
  }

  // The service offers `record_version` with a package served at /pkg/new in `mode`.
  void offer(const std::string& record_version, std::string_view served_package,
             const std::string& signature, std::uint64_t size, const char* mode = "full") {
    // The record's size is written as given, not taken from served_package, so a case can serve
    // fewer bytes than the record claims. The mode is passed to the server's /pkg/new route.
    server_->put_file("package", served_package);
    server_->put_file("check.json", "{\"version\":\"" + record_version + "\",\"url\":\"" +
                                        server_->origin() +
                                        "/pkg/new\",\"size\":" + std::to_string(size) +
                                        ",\"signature\":" + json_string(signature) + "}");
    server_->set_routes(
        std::string("{\"") + kCheckPath + R"(": {"status": 200, "file": "check.json"},)" +
        R"("/pkg/new": {"status": 200, "file": "package", "mode": ")" + mode + "\"}}");
  }

  // The trusted comment ends with the version. Signing "0.9.0" therefore gives a valid signature
  // that the updater must still refuse for a 1.2.0 record.
  static std::string sign(std::string_view package, const std::string& version,
                          const MinisignKeyPair& key = *release_key_) {
    return sign_minisign(key.secret_key, package, "timestamp:1\tfile:scrivel\tversion:" + version);
  }

  // Escapes only newline and tab. Every other byte, quotes and backslashes included, is copied as
  // is.
  static std::string json_string(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
      if (c == '\n') {
        quoted += "\\n";
      } else if (c == '\t') {
        quoted += "\\t";
      } else {
        quoted += c;
      }
    }
    return quoted + "\"";
  }

  bool stored_on_disk() const {
    // True once a save has written the language key; the store holds it only in memory until then.
    return read_whole_file(folder_.path() / "kv.json").find("app-language") != std::string::npos;
  }

  // The program must be the only entry in its folder, so any downloaded or temporary file left
  // behind makes the count above 1.
  bool nothing_left_beside_program() const {
    return std::distance(std::filesystem::directory_iterator(program_.parent_path()),
                         std::filesystem::directory_iterator()) == 1;
  }

  static TempFolder* server_folder_;
  static UpdateServer* server_;
  static MinisignKeyPair* release_key_;

  TempFolder folder_;
  std::filesystem::path program_;
  std::unique_ptr<KvStore> store_;
  UpdateSettings settings_;
  UpdateHooks hooks_;
  // The ask hook returns accept_. asked_, restarts_ and log_ record what the attempt did through
  // the hooks.
  bool accept_ = true;
  std::vector<UpdatePrompt> asked_;
  int restarts_ = 0;
  std::vector<std::string> log_;
};

TempFolder* UpdateServiceTest::server_folder_ = nullptr;
UpdateServer* UpdateServiceTest::server_ = nullptr;
MinisignKeyPair* UpdateServiceTest::release_key_ = nullptr;

TEST_F(UpdateServiceTest, GoodUpdateIsOfferedInstalledAndRestarts) {
  const std::string package = "#!/bin/sh\necho new program 1.2.0\n";
  offer("1.2.0", package, sign(package, "1.2.0"), package.size());

  EXPECT_EQ(run_update_attempt(settings_, hooks_), UpdateOutcome::kInstalled);
  // gtest streams the message only when the check fails, so front() is called only when log_ holds
  // a line.
  EXPECT_TRUE(log_.empty()) << log_.front();
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].title, "Scrivel");
  EXPECT_NE(asked_[0].message.find("(1.2.0)"), std::string::npos) << asked_[0].message;
  EXPECT_EQ(asked_[0].accept, "Mettre à jour");
  // Exactly two requests, in order: the check with its placeholders filled in, then the package
  // download.
  EXPECT_EQ(server_->take_requests(),
            (std::vector<std::string>{
                std::string(kCheckPath) + "?target=linux&arch=x86_64&version=1.0.0", "/pkg/new"}));
  EXPECT_EQ(read_whole_file(program_), package);
  EXPECT_EQ(std::filesystem::status(program_).permissions(), std::filesystem::perms(0750));
  EXPECT_TRUE(nothing_left_beside_program());
  EXPECT_TRUE(stored_on_disk()) << "the before-exit hook saves the store";
  EXPECT_EQ(restarts_, 1);
}

TEST_F(UpdateServiceTest, NoUpdateEndsSilently) {
  // A 204 answer means no update: no prompt, no log line and no download.
  server_->set_routes(std::string("{\"") + kCheckPath + R"(": {"status": 204}})");
  EXPECT_EQ(run_update_attempt(settings_, hooks_), UpdateOutcome::kNoUpdate);
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(read_whole_file(program_), kOldProgram);
}

TEST_F(UpdateServiceTest, DecliningChangesAndRemembersNothing) {
  const std::string package = "new program";
  offer("1.2.0", package, sign(package, "1.2.0"), package.size());
  accept_ = false;
  EXPECT_EQ(run_update_attempt(settings_, hooks_), UpdateOutcome::kDeclined);
  // Only the check request was made; declining happens before any download.
  EXPECT_EQ(server_->take_requests().size(), 1u) << "nothing is downloaded";
  EXPECT_EQ(read_whole_file(program_), kOldProgram);
  EXPECT_FALSE(stored_on_disk());
  // The change is still in memory but not on disk, since before_exit runs only after acceptance.
  EXPECT_EQ(store_->snapshot(), (KvData{{"i18n", {{"app-language", "fr"}}}}));
  EXPECT_EQ(restarts_, 0);
  EXPECT_TRUE(log_.empty());
  // The next start asks again.
  EXPECT_EQ(run_update_attempt(settings_, hooks_), UpdateOutcome::kDeclined);
  EXPECT_EQ(asked_.size(), 2u);
}

TEST_F(UpdateServiceTest, RefusalsReplaceNothing) {
  const std::string package = "#!/bin/sh\necho new program 1.2.0\n";
  const MinisignKeyPair stranger = make_minisign_key_pair();
  std::string tampered = package;
  // Byte 12 is the 'h' of "echo", and flipping its low bit makes it 'i'. The size stays the same,
  // so only the signature check can catch the change.
  tampered[12] ^= 1;
  // The package is 33 bytes, so this is 16 bytes. The expected line reads "package has 16 bytes,
  // the release record says 33".
  const std::string truncated = package.substr(0, package.size() / 2);
  struct Case {
    const char* name;
    std::string running_version;
    std::string offered_version;
    std::string served;
    std::string signature;
    const char* mode;
    const char* log_start;  // the start of the one "[updater] " line
    // True where the refusal comes after the prompt (signature and download failures). False where
    // the version is rejected before anyone is asked.
    bool asked;
  };
  // The cut and stall cases are matched only up to the colon; the transfer's own error text
  // follows it.
  const std::string download = "[updater] download " + server_->origin() + "/pkg/new: ";
  const std::string truncated_line =
      "[updater] release 1.2.0 refused: package has " + std::to_string(truncated.size()) +
      " bytes, the release record says " + std::to_string(package.size());
  const Case cases[] = {
      {"bad signature", "1.0.0", "1.2.0", tampered, sign(package, "1.2.0"), "full",
       "[updater] release 1.2.0 refused: signature does not match the file", true},
      {"another key", "1.0.0", "1.2.0", package, sign(package, "1.2.0", stranger), "full",
       "[updater] release 1.2.0 refused: signature made with key ", true},
      {"an older signed release offered as new", "1.0.0", "1.2.0", package, sign(package, "0.9.0"),
       "full", "[updater] release 1.2.0 refused: signature is not for version 1.2.0", true},
      {"downgrade", "1.3.0", "1.2.0", package, sign(package, "1.2.0"), "full",
       "[updater] offered version 1.2.0 is not newer than the running 1.3.0", false},
      {"same version", "1.2.0", "1.2.0", package, sign(package, "1.2.0"), "full",
       "[updater] offered version 1.2.0 is not newer than the running 1.2.0", false},
      {"malformed offered version", "1.0.0", "1.2", package, sign(package, "1.2"), "full",
       "[updater] release record has a malformed version \"1.2\"", false},
      {"truncated file on the server", "1.0.0", "1.2.0", truncated, sign(package, "1.2.0"), "full",
       truncated_line.c_str(), true},
      {"connection cut during the download", "1.0.0", "1.2.0", package, sign(package, "1.2.0"),
       "cut", download.c_str(), true},
      {"server stops sending during the download", "1.0.0", "1.2.0", package,
       sign(package, "1.2.0"), "stall", download.c_str(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets its own running version. offer rewrites the record, package and routes, so
    // cases do not carry over into each other.
    settings_.running_version = c.running_version;
    asked_.clear();
    log_.clear();
    offer(c.offered_version, c.served, c.signature, package.size(), c.mode);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_update_attempt(settings_, hooks_), UpdateOutcome::kFailed);
    // The stall case must end by the 1 s stall limit rather than hang.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_EQ(log_.size(), 1u);
    if (!log_.empty()) {
      // rfind at position 0 is a prefix test. Each refusal must log exactly one line, and that
      // line must have no newline in it.
      EXPECT_EQ(log_[0].rfind(c.log_start, 0), 0u) << log_[0];
      EXPECT_EQ(log_[0].find('\n'), std::string::npos);
    }
    EXPECT_EQ(asked_.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(read_whole_file(program_), kOldProgram);
    EXPECT_TRUE(nothing_left_beside_program());
    EXPECT_FALSE(stored_on_disk()) << "the before-exit hook runs only for a verified release";
    EXPECT_EQ(restarts_, 0);
  }
}

TEST_F(UpdateServiceTest, FailedInstallationKeepsTheProgramAndDoesNotRestart) {
  const std::string package = "new program";
  offer("1.2.0", package, sign(package, "1.2.0"), package.size());
  // Something in the way of the new program's file beside the old one.
  std::filesystem::create_directory(program_.string() + ".update");
  EXPECT_EQ(run_update_attempt(settings_, hooks_), UpdateOutcome::kFailed);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].rfind("[updater] install " + program_.string(), 0), 0u) << log_[0];
  EXPECT_EQ(read_whole_file(program_), kOldProgram);
  // The updater leaves the blocking directory in place.
  EXPECT_TRUE(std::filesystem::is_directory(program_.string() + ".update"));
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdateServiceTest, CheckFailuresAreOneLineEach) {
  struct Case {
    const char* name;
    std::string routes;
    std::string ca_file;
    std::string log_start;
  };
  // Failures of the request itself are matched only up to the check URL; the transport's error
  // text follows.
  const std::string check = "[updater] check " + server_->origin() + kCheckPath;
  const std::string route = std::string("{\"") + kCheckPath + "\": ";
  server_->put_file("not-json", "<html>busy</html>");
  // The JSON \n escape decodes to a real newline inside the version. The expected log shows it as
  // a space, so the record cannot start a line that looks like "[host]".
  server_->put_file(
      "forged-line",
      R"({"version":"1.2\n[host] forged line","url":"https://a/p","size":1,"signature":"s"})");
  // The untrusted case passes an empty ca_file, so the authority made for this run is not trusted.
  // The 204 route would otherwise be a quiet no-update.
  const Case cases[] = {
      {"server hangs", route + R"({"status": 200, "mode": "hang"}})", server_->ca_file(), check},
      {"server error", route + R"({"status": 503}})", server_->ca_file(),
       "[updater] update service answered 503"},
      {"unreadable record", route + R"({"status": 200, "file": "not-json"}})", server_->ca_file(),
       "[updater] release record is not a JSON object"},
      {"record text that would start another line",
       route + R"({"status": 200, "file": "forged-line"}})", server_->ca_file(),
       "[updater] release record has a malformed version \"1.2 [host] forged"},
      // Without the test authority the server's certificate is not trusted.
      {"untrusted certificate", route + R"({"status": 204}})", "", check},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    server_->set_routes(c.routes);
    // SetUp builds settings_ again for each test, so the empty ca_file stays within this test.
    settings_.transport.ca_file = c.ca_file;
    EXPECT_EQ(run_update_attempt(settings_, hooks_), UpdateOutcome::kFailed);
    EXPECT_EQ(log_.size(), 1u);
    if (!log_.empty()) {
      EXPECT_EQ(log_[0].rfind(c.log_start, 0), 0u) << log_[0];
      EXPECT_EQ(log_[0].find('\n'), std::string::npos);
    }
    // asked_ is not cleared between cases; it stays empty only because no check failure prompts.
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(read_whole_file(program_), kOldProgram);
  }
}

TEST_F(UpdateServiceTest, EndingProgramAbandonsAHangingCheck) {
  server_->set_routes(std::string("{\"") + kCheckPath + R"(": {"status": 200, "mode": "hang"}})");
  // A 60 s stall limit leaves only cancellation able to end the hanging check within 10 s.
  settings_.transport.stall_timeout = 60s;
  const auto started = std::chrono::steady_clock::now();
  // Starts reporting cancellation 300 ms after the attempt begins, so a transfer that checks the
  // hook gives up soon after that.
  hooks_.cancelled = [&] { return std::chrono::steady_clock::now() - started > 300ms; };
  EXPECT_EQ(run_update_attempt(settings_, hooks_), UpdateOutcome::kFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("transfer abandoned"), std::string::npos) << log_[0];
}

}  // namespace
}  // namespace scrivel::host
