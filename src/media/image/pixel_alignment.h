#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace oblanto {

// Whether a picture (an Image) is drawn at its own size, one texel a device pixel, on whole
// pixels of its window: then sampling it without filtering gives the same pixels, and on a
// software renderer costs about a third less than filtered. Checked once a frame, before the
// frame is drawn, so that a transition that moves the picture by part of a pixel, scales or turns
// it has it filtered from its first frame.
class PixelAlignment : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
  Q_PROPERTY(bool aligned READ aligned NOTIFY alignedChanged)

 public:
  explicit PixelAlignment(QObject* parent = nullptr);

  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* target);
  bool aligned() const { return aligned_; }

  // Whether `picture`, an Image of `fillMode` (Stretch, PreserveAspectFit, PreserveAspectCrop)
  // whose texture is its implicit size, maps one texel to one pixel on whole pixels now.
  static bool alignedNow(const QQuickItem& picture);

 signals:
  void targetChanged();
  void alignedChanged();

 private:
  void watchWindow(QQuickWindow* window);
  void check();

  QPointer<QQuickItem> target_;
  bool aligned_ = false;
  QMetaObject::Connection windowChanged_, animating_;
};

}  // namespace oblanto
