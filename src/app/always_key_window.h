#pragma once

#include <QQuickView>

namespace oblanto {

// The one player window: a Qt Quick window that takes the keyboard in every mode, borderless
// included. The delegate sets its flags, frame and content.
class AlwaysKeyWindow final : public QQuickView {
 public:
  // The engine is the caller's and outlives the window.
  explicit AlwaysKeyWindow(QQmlEngine* engine) : QQuickView(engine, nullptr) { setColor(Qt::black); }
};

}  // namespace oblanto
