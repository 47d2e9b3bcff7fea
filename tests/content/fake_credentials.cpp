/*
 * Runs a Python script as a child process and talks to it through files in one folder: the answers
 * go in as script.json, the port number and the request log come back. The constructor writes the
 * public key and an empty script before it starts the process, then polls for the port. After
 * that, context() supplies the address and signer that belong to this server, and requests() reads
 * the log afresh on each call.
 */
#include "content/fake_credentials.h"

#include <QElapsedTimer>
#include <QThread>

#include <fstream>

#include "content/model/iso8601.h"
#include "heartbeat/test_keys.h"
#include "support/temp_dir.h"

namespace oblanto::testing {

namespace {

// The player's fixed test key: making a 4096-bit pair at the lowest priority took over a minute
// on a loaded machine.
const std::filesystem::path& sharedKeyFolder() {
  // Declared before the keys so that it is built first and removed last; both last until the test
  // program ends, and every server in it shares one key pair.
  static oblanto::testing::TempDir folder;
  static const std::filesystem::path keys = preparedKeyFolder(folder.path());
  return keys;
}

}  // namespace

FakeCredentialsServer::FakeCredentialsServer(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  signer_ = std::make_unique<HBSigningHelper>(sharedKeyFolder());
  std::ofstream(folder_ / "player.pub") << signer_->getPublicKey().value_or("");
  script(nlohmann::json::object());
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  auto portFile = folder_ / "port";
  // The system interpreter starts fast; a shim in PATH may take seconds.
  const QString python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  process_->start(python, {QString::fromUtf8(OBLANTO_SOURCE_DIR "/tests/content/fake_credentials_server.py"),
                              "--port-file", QString::fromStdString(portFile.string()), "--script",
                              QString::fromStdString((folder_ / "script.json").string()), "--log",
                              QString::fromStdString((folder_ / "log.jsonl").string()), "--player-key",
                              QString::fromStdString((folder_ / "player.pub").string())});
  QElapsedTimer timer;
  timer.start();
  // A missing or empty port file leaves port_ at 0, so running() is false if the loop gives up.
  while (timer.elapsed() < 10'000 && process_->state() != QProcess::NotRunning) {
    std::ifstream in(portFile);
    if (in >> port_) break;
    QThread::msleep(20);
  }
}

FakeCredentialsServer::~FakeCredentialsServer() {
  process_->terminate();
  // The second wait lets the killed process be collected before the QProcess object is destroyed.
  if (!process_->waitForFinished(5'000)) process_->kill(), process_->waitForFinished(5'000);
}

void FakeCredentialsServer::script(const nlohmann::json& answers) {
  auto tmp = folder_ / "script.json.tmp";
  std::ofstream(tmp) << answers.dump();
  // The temporary stream has already closed the file, so the rename swaps in a complete script and
  // a reader never meets a half-written one.
  std::filesystem::rename(tmp, folder_ / "script.json");
}

std::vector<nlohmann::json> FakeCredentialsServer::requests() const {
  std::vector<nlohmann::json> out;
  // A log that does not exist yet reads as no requests.
  std::ifstream in(folder_ / "log.jsonl");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

bool FakeCredentialsServer::waitForRequests(std::size_t count, int timeoutMs) const {
  QElapsedTimer timer;
  timer.start();
  // The count covers the whole log, not just the requests made since this call.
  while (requests().size() < count) {
    if (timer.elapsed() > timeoutMs) return false;
    QThread::msleep(20);
  }
  return true;
}

ManagementRequestContext FakeCredentialsServer::context(const Clock* clock) const {
  ManagementRequestContext context;
  context.login = "SERIAL 1";
  std::string base = url();
  context.serverHost = [base] { return base; };
  // The address is copied into its function, but the signer is a raw pointer, so the context must
  // not sign after this server object is gone.
  auto* signer = signer_.get();
  context.sign = [signer](std::string_view bytes) { return signer->signData(bytes); };
  context.clock = clock;
  context.timeout = std::chrono::seconds(10);
  return context;
}

nlohmann::json credentialsPayload(const std::string& key, const std::string& extraMember) {
  auto expires = formatUtcWithOffset(std::chrono::system_clock::now() + std::chrono::hours(24));
  // "yyyy-MM-dd HH:mm:ss +0000" -> "yyyy-MM-ddTHH:mm:ss.000Z"
  std::string iso = expires.substr(0, 10) + "T" + expires.substr(11, 8) + ".000Z";
  nlohmann::json payload{{"key", key}, {"secret", "S3RVER"}, {"token", "SESSION-TOKEN"}, {"expires", iso}};
  if (!extraMember.empty()) payload[extraMember] = "x";
  return payload;
}

}  // namespace oblanto::testing
