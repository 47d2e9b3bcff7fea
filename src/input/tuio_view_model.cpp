/*
 * Connects the TUIO client to the touch overlay. rebuild() makes a listener for the current
 * content size and registers it with the client; cursor changes reported by the listener are
 * gathered by a short timer into cursorsChanged(). cursors() then reads positions and pictures
 * from the listener at the moment it is asked.
 */
#include "input/tuio_view_model.h"

#include <QFile>
#include <QVariantMap>

#include "base/settings/settings.h"
#include "input/tuio_client.h"

namespace oblanto {
namespace {

TouchCalibration calibrationSettings() {
  return {settings::doubleForKey(settings::kInputXKey), settings::doubleForKey(settings::kInputYKey),
          settings::doubleForKey(settings::kInputWidthKey), settings::doubleForKey(settings::kInputHeightKey)};
}

}  // namespace

TUIOViewModel::TUIOViewModel(TUIOClient& client, std::unique_ptr<TouchControl> control, QWindow* window, double width,
                             double height, QObject* parent)
    : QObject(parent), client_(client), control_(std::move(control)), pointer_(window) {
  cursorsTold_.setSingleShot(true);
  cursorsTold_.setInterval(16);
  connect(&cursorsTold_, &QTimer::timeout, this, &TUIOViewModel::cursorsChanged);
  rebuild(width, height);
  // The result can be ignored, since a client that fails to bind tries again by itself.
  if (!client_.connected()) client_.connect();
}

// The client is only referenced here and can outlive this object, so the listener must be taken
// off before it is destroyed.
TUIOViewModel::~TUIOViewModel() { client_.removeTuioListener(*listener_); }

void TUIOViewModel::rebuild(double width, double height) {
  width_ = width;
  height_ = height;
  // The old listener leaves the client before the assignment below destroys it. On the first call,
  // from the constructor, there is none.
  if (listener_) client_.removeTuioListener(*listener_);
  listener_ = std::make_unique<TUIOTouchListener>(*control_, tasks_, pointer_, TouchGeometry{width, height},
                                                  calibrationSettings);
  listener_->setCursorsChanged([this] { cursorsMoved(); });
  client_.addTuioListener(*listener_);
}

void TUIOViewModel::cursorsMoved() {
  // A running timer is not restarted, otherwise steady movement would put the signal off without
  // end. Moves at 0, 5 and 10 ms give one signal at about 16 ms.
  if (!cursorsTold_.isActive()) cursorsTold_.start();
}

void TUIOViewModel::setGeometry(double width, double height) {
  rebuild(width, height);
  // Told at once, not through the timer: the listener is new and positions depend on the size.
  emit cursorsChanged();
}

QString TUIOViewModel::cursorImage(const TuioCursor& cursor) {
  QString name = QString::fromStdString(settings::stringForKey(settings::kCursorNameKey).value_or("cursor"));
  name += (cursor.session_id & TUIO_RIGHT_HAND) != 0 ? QStringLiteral("_right") : QStringLiteral("_left");
  name += (cursor.session_id & TUIO_OPEN_HAND) != 0 ? QStringLiteral("_open") : QStringLiteral("_closed");
  // With no name set and both bits present this is cursor_right_open.png. QFile wants the ":/"
  // form, while the returned URL needs "qrc" in front of it.
  const QString file = QStringLiteral(":/Oblanto/InputViews/cursors/%1.png").arg(name);
  return QFile::exists(file) ? QStringLiteral("qrc") + file : QString();
}

QVariantList TUIOViewModel::cursors() const {
  QVariantList out;
  for (const TuioCursor* c : listener_->cursors()) {
    const ScreenPoint p = listener_->screenPosition(*c);
    out.push_back(QVariantMap{
        {QStringLiteral("x"), p.x}, {QStringLiteral("y"), p.y}, {QStringLiteral("image"), cursorImage(*c)}});
  }
  return out;
}

}  // namespace oblanto
