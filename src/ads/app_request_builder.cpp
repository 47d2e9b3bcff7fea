/*
 * Turns a URL text and an app's settings into a request, without sending it. With useProxy the
 * target is wrapped in a JSON payload, signed and posted to the proxy host; otherwise the URL is
 * parsed and requested directly, with a Basic header when both login and password are set. A step
 * that cannot be completed ends in nullopt, so the caller gets a finished request or none.
 */
#include "ads/app_request_builder.h"

#include <nlohmann/json.hpp>

#include "ads/advertising_app.h"
#include "base/logging/cloud_log.h"

namespace oblanto {
namespace {

constexpr const char* kProxyPath = "/1.0/proxy/";

}  // namespace

// The environment is kept by reference and must outlive the builder.
AppRequestBuilder::AppRequestBuilder(std::string appName, const AdvertisingAppEnvironment& env)
    : appName_(std::move(appName)), env_(env) {}

std::optional<AppRequest> AppRequestBuilder::build(const std::string& url, const AdvertisingAppSettings& s) {
  AppRequest r;
  if (s.useProxy) {
    const auto host = env_.webProxyHost ? env_.webProxyHost() : std::nullopt;
    if (!host || host->empty()) {
      // exchange returns the old value, so only the first call that finds no host logs.
      if (!proxyMissingLogged_.exchange(true))
        DDLogCloud(
            "no web proxy host is configured (webProxy.host): advertising app " + appName_ + " sends no requests",
            LogLevel::notice);
      return std::nullopt;
    }
    const std::string address = "https://" + *host + kProxyPath;
    auto proxy = parsedAppUrl(address);
    if (!proxy) {
      DDLogCloud("error while converting address: " + address + " into url", LogLevel::notice);
      return std::nullopt;
    }
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["method"] = "GET";
    payload["url"] = url;
    std::string payloadText;
    try {
      payloadText = payload.dump();
    } catch (const nlohmann::json::exception&) {
      return std::nullopt;  // a target that is no valid UTF-8
    }
    // The signature covers exactly these bytes, so the body carries the same text as a string; a
    // nested object would be serialised anew.
    const auto signature = env_.sign ? env_.sign(payloadText) : std::nullopt;
    if (!signature) return std::nullopt;
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["login"] = env_.serialNumber ? env_.serialNumber() : std::string();
    body["payload"] = payloadText;
    // Raw signature bytes need not be valid UTF-8, on which dump() throws; Base64 is plain ASCII.
    body["signature"] = QByteArray::fromStdString(*signature).toBase64().toStdString();
    try {
      r.body = QByteArray::fromStdString(body.dump());
    } catch (const nlohmann::json::exception&) {
      return std::nullopt;
    }
    r.url = *proxy;
    r.method = "POST";
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
  }
  auto target = parsedAppUrl(url);
  if (!target) return std::nullopt;
  r.url = *target;
  // A login without a password, or the reverse, leaves the request without credentials.
  if (s.login && s.password) {
    // The password never travels in the clear.
    if (target->scheme() != QLatin1String("https")) {
      DDLogCloud("advertising app " + appName_ + " sends its login only over https: the request to " +
                     target->toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString() + " is not sent",
                 LogLevel::notice);
      return std::nullopt;
    }
    const QByteArray pair = QByteArray::fromStdString(*s.login + ":" + *s.password);
    r.headers.append(qMakePair(QByteArray("Authorization"), "Basic " + pair.toBase64()));
    r.credentials = true;
  }
  return r;
}

}  // namespace oblanto
