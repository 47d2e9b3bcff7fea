/*
 * Hands out web engine profiles, one for each pair of persistence and user agent, built at the
 * first request and reused after that. Each new profile gets its storage, its agent and the shared
 * request interceptor before it is returned. Profiles and interceptor belong to the application
 * object; the map holds plain pointers and has no lock, so calls must come from one thread.
 */
#include "components/web_profiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QQuickWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <map>
#include <utility>

#include "components/web_navigation_rules.h"
#include "core/logging/log.h"
#include "core/model/player_paths.h"

namespace oblanto {
namespace {

// Runs on the engine's IO thread: only the pure address rules.
class PageRequestRules final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    // Blocks local files and the player's own API; other requests pass unchanged.
    if (url.scheme() == QLatin1String("file") || isPlayerApi(url)) {
      LOG_WARNING("page request refused: {}", url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString());
      info.block(true);
    }
  }
};

}  // namespace

QQuickWebEngineProfile* WebProfiles::profile(bool persistent, const QString& userAgent, bool playerAgent) {
  static std::map<std::pair<bool, QString>, QQuickWebEngineProfile*> profiles;
  static auto* rules = new PageRequestRules(QCoreApplication::instance());
  // playerAgent is not in the key: it only picks the folder name when the profile is first built.
  const auto key = std::make_pair(persistent, userAgent);
  if (auto it = profiles.find(key); it != profiles.end()) return it->second;
  auto* profile = new QQuickWebEngineProfile(QCoreApplication::instance());
  if (persistent) {
    const QString root = QString::fromStdString((dataRoot() / "web").string());
    // Another agent is another profile: its own folder, named by the agent's hash.
    const QString name =
        playerAgent
            ? QStringLiteral("web")
            : QStringLiteral("web-") +
                  QString::fromLatin1(
                      QCryptographicHash::hash(userAgent.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    // Name, storage and cache share one folder per agent, so agents don't mix their data. The
    // player's agent gets web/web and web/web/cache below the data root, another agent web/web-
    // followed by 16 hex digits.
    profile->setStorageName(name);
    profile->setPersistentStoragePath(root + QLatin1Char('/') + name);
    profile->setCachePath(root + QLatin1Char('/') + name + QStringLiteral("/cache"));
    profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::AllowPersistentCookies);
  } else {
    profile->setOffTheRecord(true);
  }
  profile->setHttpUserAgent(userAgent);
  profile->setUrlRequestInterceptor(rules);
  profiles.emplace(key, profile);
  return profile;
}

}  // namespace oblanto
