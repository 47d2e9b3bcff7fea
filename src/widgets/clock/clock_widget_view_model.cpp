/*
 * Keeps the shown time in step with the whole seconds through a chain of timers, each of which
 * starts the next. A tick passes the current time to setTime, which derives the local time, hand
 * angles and texts, and then schedules the following second. tick_ holds the id of the one pending
 * timer and is empty while the clock stands still.
 */
#include "widgets/clock/clock_widget_view_model.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <chrono>

#include "components/model/widget_style.h"
#include "core/main_thread.h"
#include "playback/play_control.h"

namespace oblanto {
namespace {

// A timer that wakes this close before its second shows that second.
constexpr auto kEarlyWake = std::chrono::milliseconds(50);

}  // namespace

ClockWidgetViewModel::ClockWidgetViewModel(std::shared_ptr<ContentType> content, ContentRef ref,
                                           PlayControl& control, QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent) {
  style_ = widgetStyle(element().metadata());
  appearance_ = clockAppearance(style_);
  // The parameter hides the method of the same name, hence the "this".
  setTime(this->control().timers().now());
  scheduleAfter(time_);
}

// The pending callback captures this object, so it must be cancelled before the object goes.
ClockWidgetViewModel::~ClockWidgetViewModel() { stopTicking(); }

void ClockWidgetViewModel::play() {
  ComponentViewModel::play();
  runOnMainSync([this] { startTicking(); });
}

void ClockWidgetViewModel::stop(double seconds) {
  ComponentViewModel::stop(seconds);
  runOnMainSync([this] { stopTicking(); });
}

void ClockWidgetViewModel::startTicking() {
  // A second chain would overwrite the id of the first, which could then no longer be cancelled.
  if (tick_) return;
  setTime(control().timers().now());
  scheduleAfter(time_);
}

void ClockWidgetViewModel::stopTicking() {
  if (tick_) control().timers().cancel(*tick_);
  tick_.reset();
}

void ClockWidgetViewModel::scheduleAfter(TimePoint shown) {
  using namespace std::chrono;
  // Shown 10:00:00.300 gives 10:00:01; shown exactly 10:00:01 gives 10:00:02. The delay is rounded
  // up so as not to end before that second.
  const TimePoint due = floor<seconds>(shown) + seconds(1);
  const auto delay = ceil<milliseconds>(due - control().timers().now());
  tick_ = control().timers().start(delay, [this, due] {
    // Cleared before the tick, which stores the id of the next timer here.
    tick_.reset();
    tick(due);
  });
}

void ClockWidgetViewModel::tick(TimePoint due) {
  TimePoint now = control().timers().now();
  // Woken at 10:00:00.970 for 10:00:01, it shows second 1 and aims at second 2; otherwise second 0
  // would be shown again.
  if (now < due && due - now <= kEarlyWake) now = due;
  setTime(now);
  scheduleAfter(now);
}

void ClockWidgetViewModel::setTime(TimePoint t) {
  time_ = t;
  local_ = control().timeZone().toLocal(t);
  angles_ = clockHandAngles(local_);
  const QLocale locale = QLocale::system();
  timeText_ = locale.toString(QTime(local_.hour, local_.minute, local_.second), QLocale::ShortFormat);
  dateText_ = locale.toString(QDate(local_.year, local_.month, local_.day), QLocale::ShortFormat);
  // Emitted last, since the getters return the fields stored above.
  emit timeChanged();
}

QDateTime ClockWidgetViewModel::time() const {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time_.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

double ClockWidgetViewModel::digitalFontSize(double w, double h, const QString& timeText,
                                             const QString& dateText) const {
  return digitalClockFontSize(w, h, static_cast<std::size_t>(timeText.size()),
                              static_cast<std::size_t>(dateText.size()), appearance_.withDate);
}

}  // namespace oblanto
