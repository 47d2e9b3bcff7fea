#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

#include "components/component_view_model.h"
#include "widgets/clock/model/clock_appearance.h"
#include "widgets/clock/model/clock_face.h"

namespace oblanto {

// The clock component: the moment it shows, published on every whole second, and the appearance
// its content picks with the metadata entry "style". The tick starts at creation on the next whole
// second, ends when the component stops or the model goes, and starts again on the second at the
// next play. Each tick is aligned anew, so a clock set back or forward shows the new time at the
// next tick without a burst of ticks. Hand angles and texts follow the local time of the
// controller's time zone, read at every tick.
class ClockWidgetViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(QDateTime time READ time NOTIFY timeChanged)
  Q_PROPERTY(qint64 style READ style CONSTANT)
  // The face drawn: the style number, 1 for a number outside 1 ... 9.
  Q_PROPERTY(int appearance READ appearance CONSTANT)
  Q_PROPERTY(bool digital READ digital CONSTANT)
  Q_PROPERTY(bool withDate READ withDate CONSTANT)
  Q_PROPERTY(bool blackText READ blackText CONSTANT)
  // Degrees clockwise from 12 o'clock.
  Q_PROPERTY(double hourAngle READ hourAngle NOTIFY timeChanged)
  Q_PROPERTY(double minuteAngle READ minuteAngle NOTIFY timeChanged)
  Q_PROPERTY(double secondAngle READ secondAngle NOTIFY timeChanged)
  // The system locale's short time and short date.
  Q_PROPERTY(QString timeText READ timeText NOTIFY timeChanged)
  Q_PROPERTY(QString dateText READ dateText NOTIFY timeChanged)

 public:
  ClockWidgetViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                       QObject* parent = nullptr);
  ~ClockWidgetViewModel() override;

  using ComponentViewModel::stop;
  void play() override;
  void stop(double seconds) override;

  TimePoint timePoint() const { return time_; }
  const LocalDateTime& localTime() const { return local_; }
  bool ticking() const { return tick_.has_value(); }

  QDateTime time() const;
  qint64 style() const { return style_; }
  int appearance() const { return appearance_.style; }
  bool digital() const { return appearance_.digital; }
  bool withDate() const { return appearance_.withDate; }
  bool blackText() const { return appearance_.blackText; }
  double hourAngle() const { return angles_.hour; }
  double minuteAngle() const { return angles_.minute; }
  double secondAngle() const { return angles_.second; }
  QString timeText() const { return timeText_; }
  QString dateText() const { return dateText_; }

  // The digital clock's font size for a frame of w x h showing these texts.
  Q_INVOKABLE double digitalFontSize(double w, double h, const QString& timeText, const QString& dateText) const;

 signals:
  void timeChanged();

 private:
  void setTime(TimePoint t);
  void startTicking();
  void stopTicking();
  // Schedules the tick of the whole second after `shown`.
  void scheduleAfter(TimePoint shown);
  void tick(TimePoint due);

  TimePoint time_;
  std::int64_t style_ = 1;
  ClockAppearance appearance_;
  LocalDateTime local_;
  ClockHandAngles angles_;
  QString timeText_, dateText_;
  std::optional<PlaybackTimers::Id> tick_;
};

}  // namespace oblanto
