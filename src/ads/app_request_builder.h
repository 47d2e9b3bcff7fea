#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "ads/app_request.h"

namespace oblanto {

struct AdvertisingAppEnvironment;
struct AdvertisingAppSettings;

// How the requests of one advertising app go out: a GET to the target, with Basic credentials only
// over https, or the signed POST to the management cloud's web proxy ("https://<webProxy.host>/1.0/proxy/"),
// which carries the target in its payload and no credentials.
class AppRequestBuilder {
 public:
  AppRequestBuilder(std::string appName, const AdvertisingAppEnvironment& env);

  // The request for the URL text under the app's settings; none when it cannot be made (no proxy
  // host, no signature, no URL, credentials over http), with a log line where that needs one.
  std::optional<AppRequest> build(const std::string& url, const AdvertisingAppSettings& settings);

 private:
  const std::string appName_;
  const AdvertisingAppEnvironment& env_;
  std::atomic<bool> proxyMissingLogged_{false};  // said once an app
};

}  // namespace oblanto
