/*
 * Hands out one engine profile for each pair of persistence and user agent, making it on the first
 * request and keeping it in a map for later ones. The refusal rule given to a profile runs on
 * another thread and touches none of that map, which has no lock.
 */
#include "media/web/web_profiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <map>
#include <utility>

#include "base/logging/log.h"
#include "base/model/player_paths.h"
#include "core/network_access_rule.h"
#include "media/web/web_engine/web_engine.h"

namespace oblanto {
namespace {

// Runs on the engine's network thread: only the address rules.
bool refusedRequest(const QUrl& url) {
  if (url.scheme() != QLatin1String("file") && !isPlayerApi(url)) return false;
  LOG_WARNING("page request refused: {}", url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString());
  return true;
}

}  // namespace

QObject* WebProfiles::profile(bool persistent, const QString& userAgent, bool playerAgent) {
  static std::map<std::pair<bool, QString>, QObject*> profiles;
  // playerAgent is not part of the key: the first call for a pair settles the folder name.
  const auto key = std::make_pair(persistent, userAgent);
  if (auto it = profiles.find(key); it != profiles.end()) return it->second;
  WebEngine* engine = webEngine();
  // Returns before anything is stored, so no empty entry is left for this key.
  if (!engine) return nullptr;
  WebProfileSettings settings;
  settings.persistent = persistent;
  settings.userAgent = userAgent;
  settings.refuses = refusedRequest;
  if (persistent) {
    const QString root = QString::fromStdString((dataRoot() / kWebStorageFolder).string());
    // Another agent is another profile: its own folder, named by the agent's hash.
    settings.storageName =
        playerAgent
            ? QStringLiteral("web")
            : QStringLiteral("web-") +
                  QString::fromLatin1(
                      QCryptographicHash::hash(userAgent.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    // Another agent's folder is "web-" and the first 16 of 64 hex digits, with its cache inside.
    settings.storagePath = root + QLatin1Char('/') + settings.storageName;
    settings.cachePath = settings.storagePath + QStringLiteral("/cache");
  }
  QObject* profile = engine->makeProfile(settings, QCoreApplication::instance());
  profiles.emplace(key, profile);
  return profile;
}

}  // namespace oblanto
