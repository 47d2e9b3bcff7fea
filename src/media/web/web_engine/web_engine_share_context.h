#pragma once

#include <QObject>

#include <thread>

class QOpenGLContext;

namespace oblanto {

// The graphics context that web pages share with the views. The engine draws a page into
// textures of the views' contexts through it, so it must exist before the first view context is
// made. Qt would make it inside the application object's constructor, on the main thread, when
// the program asks for shared contexts before that; the first context loads and starts the
// graphics driver, about a tenth of a second of processor on a software renderer. Made here on a
// thread of its own from the moment the application object exists, it is ready by the time the
// first window is exposed, while the main thread builds the views.
//
// Made after the application object and before any window is shown; lives until the windows are
// gone. The first window's expose event, the engine's loading (webEngine()) or install(),
// whichever comes first, waits for the context and makes it the program's share context.
class WebEngineShareContext : public QObject {
 public:
  WebEngineShareContext();
  ~WebEngineShareContext() override;
  WebEngineShareContext(const WebEngineShareContext&) = delete;
  WebEngineShareContext& operator=(const WebEngineShareContext&) = delete;

  // Waits for the context and makes it the share context of every view context made from now on.
  // Main thread; once (later calls do nothing).
  void install();
  // install() of the one that lives, if any.
  static void installCurrent();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::thread maker_;
  QOpenGLContext* context_ = nullptr;
  bool installed_ = false;
};

}  // namespace oblanto
