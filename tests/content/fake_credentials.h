#pragma once

// Runs tests/content/fake_credentials_server.py on a free loopback port, with a player key of
// the test's own, and reads back what it received.

#include <QProcess>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/aws_temp_credential_provider.h"
#include "heartbeat/hb_signing_helper.h"

namespace oblanto::testing {

class FakeCredentialsServer {
 public:
  explicit FakeCredentialsServer(std::filesystem::path folder);
  ~FakeCredentialsServer();

  bool running() const { return port_ > 0; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The answers per route, e.g. {"/1.0/s3credentials/": [{"status": 200, "payload": {...}}]}.
  void script(const nlohmann::json& answers);
  std::vector<nlohmann::json> requests() const;
  // Waits (bounded) until the server has logged `count` requests.
  bool waitForRequests(std::size_t count, int timeoutMs = 20'000) const;

  // A request context signed with the test's player key, sent to this server.
  ManagementRequestContext context(const Clock* clock = &SystemClock::shared()) const;
  HBSigningHelper& signer() { return *signer_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<HBSigningHelper> signer_;
  std::unique_ptr<QProcess> process_;
  int port_ = 0;
};

// A credentials payload valid for a day from now.
nlohmann::json credentialsPayload(const std::string& key = "S3RVER", const std::string& extraMember = "");

}  // namespace oblanto::testing
