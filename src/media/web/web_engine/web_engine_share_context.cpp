#include "media/web/web_engine/web_engine_share_context.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>

#include <utility>

#include "base/logging/log.h"

// Qt's own setter of the share context (exported by Qt GUI, declared in its private headers).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);  // NOLINT(readability-identifier-naming)
QT_END_NAMESPACE

namespace oblanto {
namespace {

WebEngineShareContext* current = nullptr;

}  // namespace

WebEngineShareContext::WebEngineShareContext() {
  current = this;
  QThread* mainThread = QCoreApplication::instance()->thread();
  maker_ = std::thread([this, mainThread] {
    // As Qt makes it: the default format, no surface, never made current.
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
      delete context;
      return;
    }
    context->moveToThread(mainThread);
    context_ = context;
  });
  // The first window exposed starts its scene graph, whose context must share with this one.
  QCoreApplication::instance()->installEventFilter(this);
}

WebEngineShareContext::~WebEngineShareContext() {
  if (current == this) current = nullptr;
  if (maker_.joinable()) maker_.join();
  if (installed_) qt_gl_set_global_share_context(nullptr);
  delete context_;
}

void WebEngineShareContext::install() {
  if (std::exchange(installed_, true)) return;
  QCoreApplication::instance()->removeEventFilter(this);
  maker_.join();
  if (context_ == nullptr) {
    LOG_WARNING("web pages: no shared graphics context could be made; pages may show nothing");
    return;
  }
  // The views' contexts and the engine take it from here; the attribute that would have Qt make it
  // can only be set before the application object.
  qt_gl_set_global_share_context(context_);
}

void WebEngineShareContext::installCurrent() {
  if (current != nullptr) current->install();
}

bool WebEngineShareContext::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose) install();
  return QObject::eventFilter(watched, event);
}

}  // namespace oblanto
