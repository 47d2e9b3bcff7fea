#pragma once

// One QML view file shown alone in a window of its own and read back as a picture.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace oblanto::testing {

class QmlViewShot {
 public:
  // The views find the modules they import (the framework's, another kind's) among the program's
  // resources.
  QmlViewShot() { engine_.addImportPath(QStringLiteral("qrc:/")); }

  // Shows the view of the file (a path below the source tree) with its properties over the whole
  // window on the ground colour; returns its picture, null when the view could not be made.
  QImage show(const char* file, const QVariantMap& properties, QSize size, QColor ground) {
    window_ = std::make_unique<QQuickWindow>();
    window_->setColor(ground);
    window_->resize(size);
    QQmlComponent component(&engine_, QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/") + file));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    item_.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
    EXPECT_NE(item_, nullptr);
    if (!item_) return {};
    item_->setParentItem(window_->contentItem());
    item_->setSize(QSizeF(size));
    window_->show();
    QElapsedTimer waited;
    waited.start();
    while (!window_->isExposed() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return grab();
  }
  // The picture now, at the window's size in points.
  QImage grab() {
    QCoreApplication::processEvents();
    return window_->grabWindow().scaled(window_->size()).convertToFormat(QImage::Format_RGB32);
  }
  QQuickItem* item() const { return item_.get(); }
  QQmlEngine& engine() { return engine_; }

 private:
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQuickItem> item_;
};

}  // namespace oblanto::testing
