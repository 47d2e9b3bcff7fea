#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtPlugin>

#include <functional>

namespace oblanto {

// One page script, in the order the page runs scripts of the same injection point.
struct PageScript {
  QString name;
  QString source;
  bool atDocumentEnd = false;
  bool allFrames = true;
};

// How a page's load went, as the engine's views report it (the engine's own values).
enum class PageLoadStatus { started = 0, stopped = 1, succeeded = 2, failed = 3 };
// The error domain of a load that ended with an HTTP status, as the engine's views report it.
inline constexpr int kHttpStatusCodeErrorDomain = 7;

// A profile of web pages: its storage (none when not persistent), its user agent and the requests
// it refuses.
struct WebProfileSettings {
  bool persistent = true;
  QString storageName;
  QString storagePath;
  QString cachePath;
  QString userAgent;
  // True for a request the profile refuses; runs on the engine's network thread.
  std::function<bool(const QUrl&)> refuses;
};

// The web engine's side of web pages. Only the plugin that implements it links the engine, so a
// player without web pages never loads the engine's libraries (a quarter of a second at every
// start); webEngine() loads it the first time a page is made. The page views themselves are QML
// (WebPage.qml), whose import of the engine's module loads the same libraries.
class WebEngine {
 public:
  virtual ~WebEngine() = default;
  // A new profile of the engine, owned by `owner`.
  virtual QObject* makeProfile(const WebProfileSettings& settings, QObject* owner) = 0;
  // Adds `script` to a view's script collection (its userScripts); false when it was refused.
  virtual bool addScript(QObject* userScripts, const PageScript& script) = 0;
  // Puts `script` in place of the collection's scripts of the same name, for the documents
  // made from now on.
  virtual bool replaceScript(QObject* userScripts, const PageScript& script) = 0;
  // The page's side of the engine's message channel (its qwebchannel.js); empty when missing.
  virtual QString channelScript() const = 0;
};

// The engine, its plugin loaded on first use (from lib/oblanto beside the program's bin/, in an
// installation as in the build tree); nullptr, logged once, when it cannot be loaded.
WebEngine* webEngine();

// What the engine needs before the application object exists, set without loading it: OpenGL for
// the views and no sandbox for a player running as root (the sandbox cannot run as root, and kiosk
// set-ups often do). The contexts it shares with the views come after it, from a
// WebEngineShareContext.
void prepareWebEngine();

// The engine's start banner (its graphics set-up and switches, some 25 lines on the console at
// every start) is for debugging: shown only when the log takes every level. Set before the engine
// starts; Qt's own logging rules (QT_LOGGING_RULES) still override it.
void showWebEngineBanner(bool shown);

}  // namespace oblanto

#define OBLANTO_WEB_ENGINE_IID "org.oblanto.WebEngine/1"
Q_DECLARE_INTERFACE(oblanto::WebEngine, OBLANTO_WEB_ENGINE_IID)
