/*
 * Builds the store that writes a master's world-sync document to an S3 bucket. The maker returned
 * here does its work when called: it checks the configuration, the endpoint and the serial in
 * turn, then creates the credential provider and binds client, bucket and key into one store. The
 * first check that fails ends it with a text instead of a store.
 */
#include "groups/world_sync_s3_store.h"

#include <QUrl>

#include "base/settings/settings.h"
#include "content/s3_client.h"
#include "groups/model/world_sync_document.h"

namespace oblanto {
namespace {

class S3WorldSyncStore final : public WorldSyncStore {
 public:
  S3WorldSyncStore(S3ServiceConfiguration configuration, std::string bucket, std::string key)
      : client_(std::move(configuration)), bucket_(std::move(bucket)), key_(std::move(key)) {}

  // Status 0 gives the description alone; otherwise the text reads like "HTTP 403 AccessDenied:
  // ...".
  std::optional<std::string> put(const std::string& document) override {
    const std::optional<S3Error> error = client_.putObject(bucket_, key_, document, "text/plain");
    if (!error) return std::nullopt;
    std::string text = error->description;
    if (error->httpStatus != 0) text = "HTTP " + std::to_string(error->httpStatus) + " " + error->code + ": " + text;
    return text;
  }

 private:
  S3Client client_;
  std::string bucket_;
  std::string key_;
};

// A missing entry reads as an empty text, so callers test for both with empty().
std::string managedText(const char* key) { return settings::managedConfiguration.text(key).value_or(std::string()); }

}  // namespace

WorldSyncStoreMaker worldSyncS3StoreMaker(ManagementRequestContext management) {
  return [management = std::move(management)]() -> std::variant<std::shared_ptr<WorldSyncStore>, std::string> {
    // Read at each call of the maker, so a configuration changed since then counts at the next
    // set-up.
    const std::string bucket = managedText("worldSync.bucket");
    const std::string region = managedText("worldSync.region");
    if (bucket.empty() || region.empty())
      return std::string("the managed configuration has no worldSync.bucket or worldSync.region");
    std::optional<std::string> endpoint = s3EndpointFromEnvironment();
    // An endpoint from the environment skips this block, and with it the https check.
    if (!endpoint) {
      const std::string configured = managedText("worldSync.endpoint");
      if (configured.empty()) return std::string("the managed configuration has no worldSync.endpoint");
      const QUrl url(QString::fromStdString(configured), QUrl::StrictMode);
      const nlohmann::json config = settings::managedConfiguration.get();
      const auto plain = config.find("worldSync.allowPlainHttp");
      const bool allowPlain = plain != config.end() && plain->is_boolean() && plain->get<bool>();
      if (!url.isValid() || url.host().isEmpty() ||
          (url.scheme() != "https" && !(allowPlain && url.scheme() == "http")))
        return "worldSync.endpoint is no https address: " + configured;
      endpoint = configured;
    }
    // The slaves ask for the serial as one segment of the document's address.
    if (!worldSyncPathSegment(management.login))
      return std::string("the serial number cannot be one segment of the document's key");
    auto made = AWSTempCredentialProvider::create("sync", management.login, true, management);
    if (auto* failure = std::get_if<std::string>(&made)) return *failure;
    S3ServiceConfiguration configuration;
    configuration.region = region;
    configuration.endpoint = endpoint;
    configuration.credentialsProvider = std::get<std::shared_ptr<AWSTempCredentialProvider>>(std::move(made));
    // The same path that WorldSyncReader::poll() asks for below its base; change both together.
    return std::make_shared<S3WorldSyncStore>(std::move(configuration), bucket,
                                              "player/" + management.login + "/worldSync.json");
  };
}

}  // namespace oblanto
