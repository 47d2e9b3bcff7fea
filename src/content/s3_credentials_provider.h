#pragma once

#include <optional>

#include "content/model/temporary_credentials.h"

namespace oblanto {

// What the object-store client asks for credentials. credentials() may block while a fetch runs;
// the client never calls it on its own network thread.
class S3CredentialsProvider {
 public:
  virtual ~S3CredentialsProvider() = default;
  virtual std::optional<TemporaryCredentials> credentials() = 0;
  virtual void invalidateCachedTemporaryCredentials() = 0;
};

// Fixed credentials (tests, tools).
class StaticS3CredentialsProvider final : public S3CredentialsProvider {
 public:
  explicit StaticS3CredentialsProvider(TemporaryCredentials credentials) : credentials_(std::move(credentials)) {}
  std::optional<TemporaryCredentials> credentials() override { return credentials_; }
  void invalidateCachedTemporaryCredentials() override {}

 private:
  TemporaryCredentials credentials_;
};

}  // namespace oblanto
