#pragma once

#include <QQuickView>

namespace oblanto {

// The one player window: a Qt Quick window that takes the keyboard in every mode, borderless
// included. The delegate sets its flags, frame and content.
class AlwaysKeyWindow final : public QQuickView {
 public:
  AlwaysKeyWindow() { setColor(Qt::black); }
};

}  // namespace oblanto
