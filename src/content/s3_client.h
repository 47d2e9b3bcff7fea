#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/model/clock.h"
#include "content/model/list_objects_page.h"
#include "content/s3_credentials_provider.h"

namespace oblanto {

// A failed object-store exchange.
struct S3Error {
  enum class Kind { transport, timeout, http, credentials, cancelled, local };
  Kind kind = Kind::transport;
  int httpStatus = 0;
  std::string code;  // the store's error code, e.g. "NoSuchKey"
  std::string description;

  // Worth another try later: transport trouble, time-outs, server errors, refused credentials.
  bool transient() const;
};

struct S3ServiceConfiguration {
  std::string region = "eu-central-1";
  std::shared_ptr<S3CredentialsProvider> credentialsProvider;
  // "http://127.0.0.1:4568": path-style requests to a local store. Taken from local
  // configuration only, never from server input.
  std::optional<std::string> endpoint;
  // A request or transfer that receives nothing for this long fails with a time-out.
  std::chrono::milliseconds idleTimeout{60'000};
  const Clock* clock = &SystemClock::shared();
};

// The endpoint override of this machine: $OBLANTO_S3_ENDPOINT when set.
std::optional<std::string> s3EndpointFromEnvironment();

// Our own small object-store client over Qt Network with Signature V4. Its network work runs on
// a thread of its own; the blocking calls below must be made from other threads, and the
// transfer callbacks arrive on that network thread.
class S3Client {
 public:
  explicit S3Client(S3ServiceConfiguration configuration);
  ~S3Client();  // fails the running transfers ("cancelled") and stops the network thread
  S3Client(const S3Client&) = delete;
  S3Client& operator=(const S3Client&) = delete;

  const S3ServiceConfiguration& configuration() const;

  struct GetObjectResult {
    std::optional<S3Error> error;
    std::string body;
  };
  GetObjectResult getObject(const std::string& bucket, const std::string& key);

  struct ListObjectsRequest {
    std::string bucket;
    std::string prefix;
    std::optional<std::string> startAfter;
    std::optional<std::string> continuationToken;
    std::optional<int> maxKeys;
  };
  struct ListObjectsResult {
    std::optional<S3Error> error;
    ListObjectsPage page;
  };
  ListObjectsResult listObjectsV2(const ListObjectsRequest& request);

  // Stores `body` under `key`, with `contentType` when given (else the store's default).
  std::optional<S3Error> putObject(const std::string& bucket, const std::string& key, const std::string& body,
                                   const std::string& contentType = {});

  // Transfers of one object into a file. The file appears at `target` only complete (written
  // beside it under a hidden name, flushed, then renamed); a failed transfer leaves nothing there.
  using TransferId = std::uint64_t;
  using ProgressCallback = std::function<void(TransferId, std::int64_t received, std::int64_t expected)>;
  using CompletionCallback = std::function<void(TransferId, std::optional<S3Error>)>;
  struct TransferStart {
    TransferId id = 0;  // 0 when the transfer could not be started
    std::optional<S3Error> error;
  };
  // The completion runs exactly once for every started transfer, on the network thread.
  TransferStart download(const std::string& bucket, const std::string& key, const std::filesystem::path& target,
                         std::vector<std::pair<std::string, std::string>> headers, ProgressCallback progress,
                         CompletionCallback completion);
  // Completes a running transfer at once as failed with the text; false when it is not running.
  bool completeWithError(TransferId id, const std::string& description);
  std::size_t runningTransfers() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace oblanto
