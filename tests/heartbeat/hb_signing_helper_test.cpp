#include "heartbeat/hb_signing_helper.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/encoding.h"
#include "heartbeat/openssl_tool.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using oblanto::testing::quoted;
using oblanto::testing::readBytes;
using oblanto::testing::runCommand;
using oblanto::testing::TempDir;
using oblanto::testing::writeBytes;

unsigned modeOf(const std::filesystem::path& p) {
  struct stat st{};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Some thread of this process runs at the lowest priority: the key maker is at work.
bool aThreadRunsAtNice19() {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto end = stat.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    for (int i = 3; i <= 19 && fields >> field; ++i) {
      if (i == 19 && field == "19") return true;
    }
  }
  return false;
}

// One player key and one server key for the whole suite: 4096-bit keys take a while to make.
class SigningHelper : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new TempDir;
    // A fixed test key; the first-start case makes its own.
    playerKeyPem_ = new std::string(readBytes(std::filesystem::path(OBLANTO_FIXTURES_DIR) / "heartbeat/player_test_key.pem"));
    const auto server = shared_->path() / "server.pem";
    ASSERT_EQ(runCommand("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + quoted(server)).status, 0);
    ASSERT_EQ(runCommand("openssl pkey -in " + quoted(server) + " -pubout -out " + quoted(shared_->path() / "server.pub")).status, 0);
    ASSERT_EQ(runCommand("openssl rsa -in " + quoted(server) + " -RSAPublicKey_out -outform DER -out " +
                         quoted(shared_->path() / "server.pkcs1.der")).status, 0);
  }
  static void TearDownTestSuite() {
    delete shared_;
    delete playerKeyPem_;
  }

  // A key folder holding the suite's player key.
  std::filesystem::path preparedFolder() {
    auto folder = dir_.path() / "keys";
    std::filesystem::create_directories(folder);
    writeBytes(folder / "HeartBeat.key", *playerKeyPem_);
    return folder;
  }

  // The server's signature over a message, made by openssl.
  std::string serverSignature(const std::string& message) {
    writeBytes(dir_ / "m.bin", message);
    auto r = runCommand("openssl dgst -sha512 -sign " + quoted(shared_->path() / "server.pem") + " -out " +
                        quoted(dir_ / "m.sig") + " " + quoted(dir_ / "m.bin"));
    EXPECT_EQ(r.status, 0) << r.output;
    return readBytes(dir_ / "m.sig");
  }
  static std::string serverPublicPem() { return readBytes(shared_->path() / "server.pub"); }

  TempDir dir_;
  static TempDir* shared_;
  static std::string* playerKeyPem_;
};
TempDir* SigningHelper::shared_ = nullptr;
std::string* SigningHelper::playerKeyPem_ = nullptr;

TEST_F(SigningHelper, FirstStartMakesAPrivateKeyThatTheNextStartKeeps) {
  auto folder = dir_.path() / "keys";
  HBSigningHelper first(folder);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder / "HeartBeat.key"), 0600u);
  const std::string made = readBytes(first.privateKeyFile());
  HBSigningHelper again(folder);
  EXPECT_EQ(readBytes(again.privateKeyFile()), made);
  EXPECT_EQ(again.getPublicKey(), first.getPublicKey());
  auto r = runCommand("openssl rsa -noout -text -in " + quoted(again.privateKeyFile()) + " | head -n 1");
  EXPECT_NE(r.output.find("4096 bit"), std::string::npos) << r.output;
}

// A stop during the first start's key generation: the helper gives up instead of keeping the
// player's stop waiting, and leaves no key file, or, when the pair was done first, a whole one.
TEST_F(SigningHelper, AStopDuringTheFirstKeyGenerationAbandonsItAndWritesNoPartialKey) {
  struct Case {
    const char* name;
    bool stopBeforeStart;
  };
  for (const Case& c : {Case{"stop before the start", true}, Case{"stop while the pair is made", false}}) {
    SCOPED_TRACE(c.name);
    oblanto::testing::LogLines log;
    const auto folder = dir_.path() / c.name;
    std::atomic<bool> abandon{c.stopBeforeStart};
    std::thread stopper([&] {
      // Bounded generously: the maker may start late on a loaded machine.
      for (int i = 0; i < 6000 && !abandon.load() && !aThreadRunsAtNice19(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      abandon.store(true);
    });
    HBSigningHelper helper(folder, std::nullopt, &abandon);
    stopper.join();
    const auto keyFile = folder / "HeartBeat.key";
    if (c.stopBeforeStart || !std::filesystem::exists(keyFile)) {
      EXPECT_FALSE(std::filesystem::exists(keyFile));
      EXPECT_EQ(log.count("info key pair not made: the player is stopping"), 1) << log.text();
      EXPECT_EQ(log.count("error "), 0) << log.text();
      EXPECT_FALSE(helper.signData("m"));
    } else {
      auto r = runCommand("openssl rsa -check -noout -in " + quoted(keyFile));
      EXPECT_EQ(r.status, 0) << r.output;
      EXPECT_TRUE(helper.signData("m"));
    }
    // The next start makes its pair as usual.
    HBSigningHelper next(folder);
    EXPECT_TRUE(next.signData("m"));
    EXPECT_EQ(modeOf(keyFile), 0600u);
  }
}

TEST_F(SigningHelper, AMissingKeyOnTheFirstStartIsNoErrorButABrokenOneIs) {
  oblanto::testing::LogLines log;
  HBSigningHelper first(dir_.path() / "fresh");
  EXPECT_EQ(log.count("info no private key in the keychain yet: a new key pair is made"), 1) << log.text();
  EXPECT_EQ(log.count("error "), 0) << log.text();

  auto folder = dir_.path() / "broken";
  std::filesystem::create_directories(folder);
  writeBytes(folder / "HeartBeat.key", "not a key");
  HBSigningHelper broken(folder);
  EXPECT_EQ(log.count("error could not read private key from keychain: Invalid argument"), 1) << log.text();
}

TEST_F(SigningHelper, OpensslVerifiesOurSignatureWithThePublicKeyText) {
  HBSigningHelper helper(preparedFolder());
  auto text = helper.getPublicKey();
  ASSERT_TRUE(text);
  // Exactly three lines: begin marker, one base64 line, end marker; no final line feed.
  const auto first = text->find('\n'), second = text->find('\n', first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text->find('\n', second + 1), std::string::npos);
  EXPECT_EQ(text->substr(0, first), "-----BEGIN RSA PUBLIC KEY-----");
  EXPECT_EQ(text->substr(second + 1), "-----END RSA PUBLIC KEY-----");
  writeBytes(dir_ / "pkcs1.der", *decodeBase64Lenient(text->substr(first + 1, second - first - 1)));
  auto conv = runCommand("openssl rsa -RSAPublicKey_in -inform DER -in " + quoted(dir_ / "pkcs1.der") +
                         " -pubout -out " + quoted(dir_ / "pub.pem"));
  ASSERT_EQ(conv.status, 0) << conv.output;

  const std::string message = "{\"delta\":false,\"name\":\"\xC3\xA4\"}";
  auto signature = helper.signData(message);
  ASSERT_TRUE(signature);
  EXPECT_EQ(signature->size(), 512u);
  EXPECT_EQ(helper.signData(message), signature);  // PKCS#1 v1.5 is deterministic
  writeBytes(dir_ / "msg", message);
  writeBytes(dir_ / "sig", *signature);
  auto check = runCommand("openssl dgst -sha512 -verify " + quoted(dir_ / "pub.pem") + " -signature " +
                          quoted(dir_ / "sig") + " " + quoted(dir_ / "msg"));
  EXPECT_NE(check.output.find("Verified OK"), std::string::npos) << check.output;
  writeBytes(dir_ / "msg", message + " ");
  check = runCommand("openssl dgst -sha512 -verify " + quoted(dir_ / "pub.pem") + " -signature " +
                     quoted(dir_ / "sig") + " " + quoted(dir_ / "msg"));
  EXPECT_EQ(check.output.find("Verified OK"), std::string::npos);
}

TEST_F(SigningHelper, MalformedPrivateKeyFileIsReplacedByAWorkingPair) {
  auto folder = dir_.path() / "keys";
  std::filesystem::create_directories(folder);
  writeBytes(folder / "HeartBeat.key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  HBSigningHelper helper(folder);
  EXPECT_TRUE(helper.signData("x"));
  EXPECT_TRUE(helper.keypairIsValid());
  EXPECT_EQ(modeOf(folder / "HeartBeat.key"), 0600u);
  HBSigningHelper again(folder);
  EXPECT_EQ(again.getPublicKey(), helper.getPublicKey());
}

TEST_F(SigningHelper, AcceptsEveryWayTheServerWritesItsKey) {
  const std::string pem = serverPublicPem();
  std::string body = pem;
  for (const char* marker : {"-----BEGIN PUBLIC KEY-----", "-----END PUBLIC KEY-----"})
    body.erase(body.find(marker), std::string(marker).size());
  std::string oneLine = body;
  std::erase(oneLine, '\n');
  std::string crlf;
  for (char c : pem) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string blanks = oneLine;
  blanks.insert(20, " \t ");
  const std::string pkcs1 = encodeBase64(readBytes(shared_->path() / "server.pkcs1.der"));
  const std::string signature = serverSignature("payload bytes");

  for (const std::string& text : {pem, crlf, body, oneLine, blanks, "-----BEGIN PUBLIC KEY-----" + oneLine, pkcs1}) {
    HBSigningHelper helper(preparedFolder());
    std::filesystem::remove(helper.serverKeyFile());
    ASSERT_TRUE(helper.addServerPublicKey(text)) << text;
    EXPECT_EQ(modeOf(helper.serverKeyFile()), 0600u);
    EXPECT_TRUE(helper.verifyData("payload bytes", signature)) << text;
    EXPECT_FALSE(helper.verifyData("payload bytez", signature));
  }
}

TEST_F(SigningHelper, BadKeyTextKeepsTheStoredKey) {
  HBSigningHelper helper(preparedFolder());
  ASSERT_TRUE(helper.addServerPublicKey(serverPublicPem()));
  const std::string signature = serverSignature("m");
  for (const char* bad : {"aGVsbG8gd29ybGQ=", "###", "", "Zm9vY"}) {
    EXPECT_FALSE(helper.addServerPublicKey(bad)) << bad;
    EXPECT_TRUE(helper.verifyData("m", signature)) << bad;
  }
}

TEST_F(SigningHelper, NoServerKeyVerifiesNothing) {
  HBSigningHelper helper(preparedFolder());
  EXPECT_FALSE(helper.getServerPublicKey());
  EXPECT_FALSE(helper.verifyData("m", serverSignature("m")));
}

// Every heartbeat answer looks the key up: the failed look-up is logged once until a key is there.
TEST_F(SigningHelper, AFailedServerKeyLookUpIsLoggedOncePerChange) {
  HBSigningHelper helper(preparedFolder());
  oblanto::testing::LogLines log;
  for (int heartbeat = 0; heartbeat < 3; ++heartbeat) EXPECT_FALSE(helper.getServerPublicKey());
  EXPECT_EQ(log.count("error getting server public key: "), 1) << log.text();
  ASSERT_TRUE(helper.addServerPublicKey(serverPublicPem()));
  EXPECT_TRUE(helper.getServerPublicKey());
  std::filesystem::remove(helper.serverKeyFile());
  EXPECT_FALSE(helper.getServerPublicKey());
  EXPECT_EQ(log.count("error getting server public key: "), 2) << log.text();
}

TEST_F(SigningHelper, PinnedKeyIsNeverReplaced) {
  HBSigningHelper helper(preparedFolder(), serverPublicPem());
  EXPECT_TRUE(helper.serverKeyIsPinned());
  EXPECT_TRUE(helper.verifyData("m", serverSignature("m")));
  // The player's own key, as SubjectPublicKeyInfo, stands in for a foreign server key.
  auto r = runCommand("openssl pkey -in " + quoted(helper.privateKeyFile()) + " -pubout");
  ASSERT_EQ(r.status, 0);
  EXPECT_FALSE(helper.addServerPublicKey(r.output));
  EXPECT_TRUE(helper.addServerPublicKey(serverPublicPem()));
  EXPECT_FALSE(std::filesystem::exists(helper.serverKeyFile()));
  EXPECT_TRUE(helper.verifyData("m", serverSignature("m")));
}

TEST_F(SigningHelper, WithoutAKeyFolderTheKeysLiveInMemoryOnly) {
  HBSigningHelper helper(std::nullopt);
  EXPECT_FALSE(helper.keyFolder());
  const auto signature = helper.signData("m");
  ASSERT_TRUE(signature);
  EXPECT_FALSE(helper.getServerPublicKey());
  ASSERT_TRUE(helper.addServerPublicKey(serverPublicPem()));
  EXPECT_TRUE(helper.verifyData("m", serverSignature("m")));
  EXPECT_TRUE(helper.serverKeyFile().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "keys"));  // nothing written anywhere of ours
}

TEST_F(SigningHelper, APinnedKeyThatCannotBeReadTrustsNoKeyAtAll) {
  // A key taken on first use before the pin was configured.
  { HBSigningHelper before(preparedFolder()); ASSERT_TRUE(before.addServerPublicKey(serverPublicPem())); }
  for (const char* pin : {"", "not a key", "-----BEGIN PUBLIC KEY-----\naGVsbG8gd29ybGQ=\n-----END PUBLIC KEY-----"}) {
    SCOPED_TRACE(pin);
    HBSigningHelper helper(dir_.path() / "keys", std::string(pin));
    EXPECT_TRUE(helper.serverKeyIsPinned());
    EXPECT_TRUE(helper.pinnedServerKeyIsUnusable());
    EXPECT_FALSE(helper.getServerPublicKey());
    EXPECT_FALSE(helper.verifyData("m", serverSignature("m")));
    EXPECT_FALSE(helper.addServerPublicKey(serverPublicPem()));
    EXPECT_FALSE(helper.trustableServerKey(serverPublicPem()));
    EXPECT_TRUE(helper.signData("m"));  // the player's own key still signs
  }
}

}  // namespace
}  // namespace oblanto
