#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/model/clock.h"
#include "content/form_poster.h"
#include "content/model/credentials_request.h"
#include "content/s3_credentials_provider.h"

namespace oblanto {

// What a signed form request to the management server needs.
struct ManagementRequestContext {
  std::string login;                       // the player's serial, taken once
  std::function<std::string()> serverHost;  // the base URL, read anew for every request
  std::function<std::optional<std::string>(std::string_view)> sign;  // RSA SHA-512 signature bytes
  const Clock* clock = &SystemClock::shared();
  std::chrono::milliseconds timeout{30'000};
};

// {"login", "payload", "signature"} for the payload {"<key>":"<value>"}; none when the payload
// cannot be written or signed.
std::optional<std::map<std::string, std::string>> signedCredentialsForm(const std::string& key,
                                                                        const std::string& value,
                                                                        const ManagementRequestContext& context);

// The object-store credentials provider: fetches temporary credentials from the management
// server with a signed form request, caches them and hands them to the S3 client.
class AWSTempCredentialProvider final : public S3CredentialsProvider {
 public:
  // "Could not create Parameters" when the request cannot be built.
  static std::variant<std::shared_ptr<AWSTempCredentialProvider>, std::string> create(
      const std::string& payloadKey, const std::string& payloadValue, bool sync, ManagementRequestContext context);

  // Cached credentials until shortly before they expire; otherwise one fetch (waiting callers
  // share it). Nothing when the fetch fails.
  std::optional<TemporaryCredentials> credentials() override;
  void invalidateCachedTemporaryCredentials() override;

  const std::map<std::string, std::string>& parameters() const { return parameters_; }
  std::string route() const { return sync_ ? kSyncCredentialsRoute : kContentCredentialsRoute; }

  // Credentials this close to their expiration are fetched anew.
  static constexpr std::chrono::minutes kRefreshMargin{5};

  AWSTempCredentialProvider(std::map<std::string, std::string> parameters, bool sync, ManagementRequestContext context);

 private:
  void fetch();

  std::map<std::string, std::string> parameters_;
  bool sync_;
  ManagementRequestContext context_;
  FormPoster poster_;
  std::mutex fetchMutex_;  // one fetch at a time
  std::mutex cacheMutex_;
  std::optional<TemporaryCredentials> cachedCredentials_;
};

// The content group's location from "/1.0/s3credentials/": region, folder and bucket, or the
// failure text of the connection.
std::variant<GroupLocation, std::string> connectContentGroup(const std::string& taskid,
                                                             const ManagementRequestContext& context);

inline constexpr const char* kFormContentType = "application/x-www-form-urlencoded; charset=utf-8";

}  // namespace oblanto
