#pragma once

#include <string>

#include "base/model/clock.h"
#include "content/model/sigv4_signer.h"

namespace oblanto {

// Short-lived object-store credentials as the management server hands them out.
struct TemporaryCredentials {
  std::string accessKeyId;
  std::string secretAccessKey;
  std::string sessionToken;
  TimePoint expiration{};

  SigV4Credentials signing() const { return {accessKeyId, secretAccessKey, sessionToken}; }
};

}  // namespace oblanto
