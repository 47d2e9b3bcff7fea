#include "media/web/web_engine/web_engine.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPluginLoader>
#include <QQuickWindow>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "base/logging/log.h"
#include "media/web/web_engine/web_engine_share_context.h"
#include "platform/plugins/player_plugins.h"

namespace oblanto {
namespace {

WebEngine* loadWebEngine() {
  // The engine starts from the share context, which a page made before the first window was
  // exposed must not miss.
  WebEngineShareContext::installCurrent();
  std::string whyNot;
  const std::filesystem::path file = findPlayerPlugin(OBLANTO_WEB_ENGINE_PLUGIN, whyNot);
  if (file.empty()) {
    LOG_ERROR("web engine plugin {} {}", OBLANTO_WEB_ENGINE_PLUGIN, whyNot);
    return nullptr;
  }
  // Kept loaded for the life of the program: its profiles and views live as long.
  auto* loader = new QPluginLoader(QString::fromStdString(file.string()), QCoreApplication::instance());
  QObject* plugin = loader->instance();
  if (auto* engine = qobject_cast<WebEngine*>(plugin)) {
    LOG_INFO("web engine loaded from {}", file.string());
    return engine;
  }
  LOG_ERROR("web engine plugin {} not loaded: {}", file.string(), loader->errorString().toStdString());
  return nullptr;
}

}  // namespace

WebEngine* webEngine() {
  static WebEngine* const engine = loadWebEngine();
  return engine;
}

void prepareWebEngine() {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // The engine draws its pages with OpenGL (or another hardware interface the program chose).
  switch (QQuickWindow::graphicsApi()) {
    case QSGRendererInterface::OpenGL:
    case QSGRendererInterface::Vulkan:
    case QSGRendererInterface::Metal:
    case QSGRendererInterface::Direct3D11: break;
    default: QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  }
}

void showWebEngineBanner(bool shown) {
  QLoggingCategory::setFilterRules(shown ? QString() : QStringLiteral("qt.webenginecontext.info=false"));
}

}  // namespace oblanto
