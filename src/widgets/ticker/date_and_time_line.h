#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "base/model/time_zone.h"
#include "playback/playback_timers.h"

namespace oblanto {

class ComponentViewModel;

// The date-and-time line of the ticker's news layout: the date and the time now, refreshed at each
// whole minute while the line exists (the refresh ends with it, or with its component), in the
// component's font and two fixed colours, placed and sized as fractions of the frame.
class DateAndTimeLine : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_MOC_INCLUDE("components/component_view_model.h")
  Q_PROPERTY(oblanto::ComponentViewModel* component READ component WRITE setComponent NOTIFY componentChanged)
  Q_PROPERTY(double frameWidth READ frameWidth WRITE setFrameWidth NOTIFY layoutChanged)
  Q_PROPERTY(double frameHeight READ frameHeight WRITE setFrameHeight NOTIFY layoutChanged)
  Q_PROPERTY(QString dateText READ dateText NOTIFY timeChanged)
  Q_PROPERTY(QString timeText READ timeText NOTIFY timeChanged)
  Q_PROPERTY(QString dateColour READ dateColour CONSTANT)
  Q_PROPERTY(QString timeColour READ timeColour CONSTANT)
  Q_PROPERTY(QString fontName READ fontName NOTIFY componentChanged)
  Q_PROPERTY(double centerX READ centerX NOTIFY layoutChanged)
  Q_PROPERTY(double centerY READ centerY NOTIFY layoutChanged)
  Q_PROPERTY(double fontSize READ fontSize NOTIFY layoutChanged)
  Q_PROPERTY(double spacing READ spacing NOTIFY layoutChanged)

 public:
  explicit DateAndTimeLine(QObject* parent = nullptr);
  ~DateAndTimeLine() override;

  ComponentViewModel* component() const { return component_.data(); }
  void setComponent(ComponentViewModel* component);
  double frameWidth() const { return w_; }
  void setFrameWidth(double w);
  double frameHeight() const { return h_; }
  void setFrameHeight(double h);

  QString dateText() const { return dateText_; }
  QString timeText() const { return timeText_; }
  QString dateColour() const;
  QString timeColour() const;
  QString fontName() const;
  double centerX() const;
  double centerY() const;
  double fontSize() const;
  double spacing() const;
  bool refreshing() const { return refresh_.has_value(); }

 signals:
  void componentChanged();
  void layoutChanged();
  void timeChanged();

 private:
  void refresh();
  void cancel();

  QPointer<ComponentViewModel> component_;
  PlaybackTimers* timers_ = nullptr;
  std::optional<PlaybackTimers::Id> refresh_;
  double w_ = 0, h_ = 0;
  QString dateText_, timeText_;
};

}  // namespace oblanto
