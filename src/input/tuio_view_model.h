#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "input/model/tuio_touch_listener.h"
#include "input/qt_touch_tasks.h"
#include "input/window_pointer_injector.h"

class QWindow;

namespace oblanto {

class TUIOClient;

// The touch overlay's model: owns the player's TUIO listener, keeps it with the TUIO client as
// long as it lives, and lists the live cursors with where and how each is drawn. The list is
// told at most once a frame: cursors move far more often than the screen is drawn.
class TUIOViewModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The player makes the touch overlay's model.")
  // Each cursor as {x, y, image}: its place on the overlay and its picture ("" when none).
  Q_PROPERTY(QVariantList cursors READ cursors NOTIFY cursorsChanged)

 public:
  // Listens to `client` (connected when it is not); `window` receives the pointer events; `width`
  // and `height` are the player's content area.
  TUIOViewModel(TUIOClient& client, std::unique_ptr<TouchControl> control, QWindow* window, double width, double height,
                QObject* parent = nullptr);
  ~TUIOViewModel() override;

  QVariantList cursors() const;
  TUIOTouchListener& listener() { return *listener_; }
  // The content area changed size.
  Q_INVOKABLE void setGeometry(double width, double height);
  double width() const { return width_; }
  double height() const { return height_; }
  void setWindow(QWindow* window) { pointer_.setWindow(window); }

  // The image name of a cursor: "cursorName" (default "cursor"), then its hand and whether it
  // is open; the picture is one of the player's cursor images, none when there is none.
  static QString cursorImage(const TuioCursor& cursor);

 signals:
  void cursorsChanged();

 private:
  void rebuild(double width, double height);
  void cursorsMoved();

  TUIOClient& client_;
  std::unique_ptr<TouchControl> control_;
  QtTouchTasks tasks_;
  WindowPointerInjector pointer_;
  std::unique_ptr<TUIOTouchListener> listener_;
  double width_ = 0;
  double height_ = 0;
  QTimer cursorsTold_;
};

}  // namespace oblanto
