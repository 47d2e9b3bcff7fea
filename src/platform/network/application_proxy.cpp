/*
 * Keeps one process-wide proxy setting and makes Qt's networking and the environment of child
 * processes follow it. Applying a proxy first writes it to a JSON file and then puts it in force;
 * at start the stored record is read back and goes the same way, without being written again.
 * Putting it in force records a copy under a mutex and installs a factory that Qt asks where to
 * send a request. Child environments are built from the recorded copy instead.
 */
#include "platform/network/application_proxy.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <mutex>

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "base/logging/own_file.h"
#include "base/text.h"

namespace oblanto {
namespace {

std::mutex gMutex;  // the proxy in force
// Unset until a proxy is first put in force. A value with an empty host means switched off, which
// childEnvironment treats differently from unset.
std::optional<ProxySettings> gInForce;

// Works on its own copy of the settings, so a query takes no lock; a change of proxy replaces the
// whole factory.
class BypassingProxyFactory final : public QNetworkProxyFactory {
 public:
  explicit BypassingProxyFactory(ProxySettings proxy) : proxy_(std::move(proxy)) {}
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    const std::string host = query.peerHostName().toStdString();
    const QHostAddress address(query.peerHostName());
    // Other query types, such as UDP or listening sockets, go direct, since this HTTP proxy is
    // meant for outgoing connections.
    if (query.queryType() != QNetworkProxyQuery::UrlRequest && query.queryType() != QNetworkProxyQuery::TcpSocket)
      return {QNetworkProxy(QNetworkProxy::NoProxy)};
    // A host name that is not a numeric address gives a null QHostAddress, which is not loopback,
    // so "localhost" needs its own test.
    if (host.empty() || host == "localhost" || address.isLoopback() || ApplicationProxy::bypasses(proxy_.bypass, host))
      return {QNetworkProxy(QNetworkProxy::NoProxy)};
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, QString::fromStdString(proxy_.host),
                        static_cast<quint16>(proxy_.port));
    if (!proxy_.username.empty()) {
      proxy.setUser(QString::fromStdString(proxy_.username));
      proxy.setPassword(QString::fromStdString(proxy_.password));
    }
    return {proxy};
  }

 private:
  ProxySettings proxy_;
};

}  // namespace

// Compares in lower case and stops at the first entry that fits. "*.example.com" becomes
// ".example.com", which fits "a.example.com" and "example.com" itself but not "badexample.com",
// because the dot must match. "10.0.*" keeps its wildcard and reaches the regular expression,
// which has to match the whole host.
bool ApplicationProxy::bypasses(const std::vector<std::string>& bypass, const std::string& rawHost) {
  const std::string host = lowerAscii(rawHost);
  for (const auto& raw : bypass) {
    std::string pattern = lowerAscii(raw);
    if (pattern == "*" || pattern == host) return true;
    if (pattern.starts_with("*")) pattern.erase(0, 1);  // "*.example.com" is ".example.com"
    if (pattern.starts_with(".") && (host.ends_with(pattern) || host == pattern.substr(1))) return true;
    if (pattern.find('*') != std::string::npos) {
      // a pattern with a wildcard elsewhere: compare part by part
      const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(QString::fromStdString(pattern)));
      if (re.match(QString::fromStdString(host)).hasMatch()) return true;
    }
  }
  return false;
}

// The lock is held until Qt has the new factory, so two callers cannot leave the record and the
// factory on different proxies. Qt takes ownership of the factory and deletes the former one.
void ApplicationProxy::putInForce(const ProxySettings& proxy) {
  std::lock_guard lock(gMutex);
  gInForce = proxy;
  if (proxy.host.empty()) {
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return;
  }
  QNetworkProxyFactory::setApplicationProxyFactory(new BypassingProxyFactory(proxy));
}

QProcessEnvironment ApplicationProxy::childEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  std::optional<ProxySettings> proxy;
  {
    std::lock_guard lock(gMutex);
    // Copied so that the environment is built outside the lock.
    proxy = gInForce;
  }
  if (!proxy) return environment;
  // Both spellings go, so an inherited upper-case variable cannot contradict the lower-case ones
  // set below. With the proxy switched off, the child gets none of the six.
  for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
    environment.remove(QString::fromLatin1(name));
  if (proxy->host.empty()) return environment;
  QUrl url;
  url.setScheme("http");
  url.setHost(QString::fromStdString(proxy->host));
  url.setPort(proxy->port);
  if (!proxy->username.empty()) {
    url.setUserName(QString::fromStdString(proxy->username));
    url.setPassword(QString::fromStdString(proxy->password));
  }
  // Full encoding keeps credentials from breaking the URL apart: an "@" in a password becomes %40.
  const QString text = url.toString(QUrl::FullyEncoded) + "/";
  std::string noProxy = "localhost,127.0.0.1,::1";
  for (const auto& entry : proxy->bypass) noProxy += "," + entry;
  environment.insert("http_proxy", text);
  environment.insert("https_proxy", text);
  environment.insert("no_proxy", QString::fromStdString(noProxy));
  return environment;
}

// A failed write returns before putInForce, so the proxy in force stays as it was and matches what
// the caller is told.
std::optional<std::string> ApplicationProxy::apply(const ProxySettings& proxy) {
  const nlohmann::json record = {{"host", proxy.host},
                                 {"port", proxy.port},
                                 {"username", proxy.username},
                                 {"password", proxy.password},
                                 {"bypass", proxy.bypass}};
  std::error_code ec;
  // The error code is ignored here because a missing directory makes the write below fail, and
  // that failure is reported.
  std::filesystem::create_directories(store_.parent_path(), ec);
  if (auto failure = writeFileAtomically(store_, record.dump(), 0600))
    return "could not store the proxy: " + failure->reason;
  putInForce(proxy);
  return std::nullopt;
}

std::optional<ProxySettings> ApplicationProxy::stored() const {
  // A proxy record is a few hundred bytes.
  const auto text = readOwnFile(store_, 64 * 1024);
  if (!text) return std::nullopt;
  // With exceptions switched off, broken JSON gives a discarded value, which is not an object and
  // so takes the warning path.
  const auto record = nlohmann::json::parse(*text, nullptr, false);
  if (!record.is_object()) {
    LOG_WARNING("the stored proxy {} is not readable, ignored", store_.string());
    return std::nullopt;
  }
  // A missing key or a value of the wrong type throws, so a record is taken whole or not at all.
  try {
    ProxySettings proxy;
    proxy.host = record.at("host").get<std::string>();
    proxy.port = record.at("port").get<int>();
    proxy.username = record.at("username").get<std::string>();
    proxy.password = record.at("password").get<std::string>();
    proxy.bypass = record.at("bypass").get<std::vector<std::string>>();
    return proxy;
  } catch (const nlohmann::json::exception&) {
    LOG_WARNING("the stored proxy {} is not readable, ignored", store_.string());
    return std::nullopt;
  }
}

// A stored record with an empty host is put in force too, which keeps the proxy switched off after
// a restart.
void ApplicationProxy::restore() {
  if (auto proxy = stored()) {
    putInForce(*proxy);
    if (!proxy->host.empty()) LOG_INFO("the player's requests go through the proxy {}:{}", proxy->host, proxy->port);
  }
}

}  // namespace oblanto
