/*
 * Does the work that needs the web engine's own types: it makes profiles, puts scripts into a
 * page's collection and reads the web channel's script. Callers pass and receive plain QObject
 * pointers, so they need none of the engine's classes. A profile carries its storage rules, user
 * agent and request filter from the moment it is returned, while scripts are added or replaced by
 * name afterwards.
 */
#include "media/web/web_engine/plugin/web_engine_plugin.h"

#include <QFile>
#include <QQuickWebEngineProfile>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>

#include <utility>

namespace oblanto {
namespace {

// The player's load states are compared with the engine's by number, so a difference between the
// two must stop the build.
static_assert(static_cast<int>(PageLoadStatus::started) == QWebEngineLoadingInfo::LoadStartedStatus);
static_assert(static_cast<int>(PageLoadStatus::stopped) == QWebEngineLoadingInfo::LoadStoppedStatus);
static_assert(static_cast<int>(PageLoadStatus::succeeded) == QWebEngineLoadingInfo::LoadSucceededStatus);
static_assert(static_cast<int>(PageLoadStatus::failed) == QWebEngineLoadingInfo::LoadFailedStatus);
static_assert(kHttpStatusCodeErrorDomain == QWebEngineLoadingInfo::HttpStatusCodeDomain);

// Runs on the engine's network thread.
class RefusingInterceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  // The function is called on the network thread, so whatever it reads must bear use from there
  // while the main thread runs.
  RefusingInterceptor(std::function<bool(const QUrl&)> refuses, QObject* parent)
      : QWebEngineUrlRequestInterceptor(parent), refuses_(std::move(refuses)) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    // With no function set, every request goes through.
    if (refuses_ && refuses_(info.requestUrl())) info.block(true);
  }

 private:
  std::function<bool(const QUrl&)> refuses_;
};

}  // namespace

// The profile belongs to `owner` and is deleted with it.
QObject* WebEnginePlugin::makeProfile(const WebProfileSettings& settings, QObject* owner) {
  auto* profile = new QQuickWebEngineProfile(owner);
  if (settings.persistent) {
    profile->setStorageName(settings.storageName);
    profile->setPersistentStoragePath(settings.storagePath);
    profile->setCachePath(settings.cachePath);
    profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::AllowPersistentCookies);
  } else {
    // Keeps cookies and cache in memory only, so no names or paths are set.
    profile->setOffTheRecord(true);
  }
  profile->setHttpUserAgent(settings.userAgent);
  // The engine does not take ownership of an interceptor; as a child of the profile it lives
  // exactly as long as it is needed.
  profile->setUrlRequestInterceptor(new RefusingInterceptor(settings.refuses, profile));
  return profile;
}

bool WebEnginePlugin::addScript(QObject* userScripts, const PageScript& script) {
  QWebEngineScript engineScript;
  engineScript.setName(script.name);
  engineScript.setSourceCode(script.source);
  // At creation a script runs before the page's own scripts, at document end once the document has
  // been parsed.
  engineScript.setInjectionPoint(script.atDocumentEnd ? QWebEngineScript::DocumentReady
                                                      : QWebEngineScript::DocumentCreation);
  // The main world is the page's own, so page code sees what the script defines and the other way
  // round.
  engineScript.setWorldId(QWebEngineScript::MainWorld);
  engineScript.setRunsOnSubFrames(script.allFrames);
  // Called by name, as only a QObject is known here; the result tells whether the call could be
  // made.
  return QMetaObject::invokeMethod(userScripts, "insert", Q_ARG(QWebEngineScript, engineScript));
}

// Removes each script of the same name before adding the new one, so they do not run side by side.
// If the search cannot be made, nothing is changed and the result is false.
bool WebEnginePlugin::replaceScript(QObject* userScripts, const PageScript& script) {
  QList<QWebEngineScript> old;
  if (!QMetaObject::invokeMethod(userScripts, "find", Q_RETURN_ARG(QList<QWebEngineScript>, old),
                                 Q_ARG(QString, script.name)))
    return false;
  for (const QWebEngineScript& s : old) {
    bool removed = false;
    QMetaObject::invokeMethod(userScripts, "remove", Q_RETURN_ARG(bool, removed), Q_ARG(QWebEngineScript, s));
  }
  return addScript(userScripts, script);
}

QString WebEnginePlugin::channelScript() const {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  // An empty text tells the caller that the resource could not be opened.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace oblanto
