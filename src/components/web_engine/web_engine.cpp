#include "components/web_engine/web_engine.h"

#include <QCoreApplication>
#include <QPluginLoader>
#include <QQuickWindow>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/logging/log.h"
#include "platform/files/executable_path.h"

namespace oblanto {
namespace {

namespace fs = std::filesystem;

// Where the plugin is looked for: lib/oblanto beside the program's bin/ (an installation, or the
// build tree's player), then, for the build tree's other programs (tests, benchmarks), the build
// tree's own lib/oblanto. An installed program never looks into a build tree.
std::vector<fs::path> pluginCandidates() {
  std::vector<fs::path> candidates;
  const auto program = executablePath();
  if (!program) return candidates;
  candidates.push_back(program->parent_path().parent_path() / "lib" / "oblanto" / OBLANTO_WEB_ENGINE_PLUGIN);
  const fs::path buildTree(OBLANTO_BUILD_TREE);
  const auto [end, rest] = std::mismatch(buildTree.begin(), buildTree.end(), program->begin(), program->end());
  if (end == buildTree.end()) candidates.push_back(buildTree / "lib" / "oblanto" / OBLANTO_WEB_ENGINE_PLUGIN);
  return candidates;
}

WebEngine* loadWebEngine() {
  const auto candidates = pluginCandidates();
  for (const fs::path& file : candidates) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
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
  LOG_ERROR("web engine plugin {} not found{}{}", OBLANTO_WEB_ENGINE_PLUGIN, candidates.empty() ? "" : " in ",
            candidates.empty() ? std::string() : candidates.front().parent_path().string());
  return nullptr;
}

}  // namespace

WebEngine* webEngine() {
  static WebEngine* const engine = loadWebEngine();
  return engine;
}

void prepareWebEngine() {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The engine draws its pages with OpenGL (or another hardware interface the program chose).
  switch (QQuickWindow::graphicsApi()) {
    case QSGRendererInterface::OpenGL:
    case QSGRendererInterface::Vulkan:
    case QSGRendererInterface::Metal:
    case QSGRendererInterface::Direct3D11: break;
    default: QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  }
}

}  // namespace oblanto
