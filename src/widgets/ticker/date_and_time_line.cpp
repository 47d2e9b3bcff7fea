/*
 * Keeps a date text and a time text current by a chain of timers: refresh() writes both, then
 * starts the timer that calls it again at the next whole minute. setComponent() ends the old chain
 * before it starts one on the new component's timers. Colours, font and layout are worked out at
 * each read, so the frame setters only store a value and signal.
 */
#include "widgets/ticker/date_and_time_line.h"

#include "components/component_effects.h"
#include "components/component_view_model.h"
#include "playback/play_control.h"
#include "widgets/ticker/model/date_and_time_format.h"

namespace oblanto {

DateAndTimeLine::DateAndTimeLine(QObject* parent) : QObject(parent) {}

DateAndTimeLine::~DateAndTimeLine() { cancel(); }

void DateAndTimeLine::setComponent(ComponentViewModel* component) {
  if (component_ == component) return;
  // Must come before timers_ is replaced below: the pending id belongs to the old component's
  // timers.
  cancel();
  // Otherwise the old component's destruction would later cancel the new component's refresh.
  if (component_) disconnect(component_, nullptr, this, nullptr);
  component_ = component;
  if (component_) {
    timers_ = &component_->control().timers();
    // The controller outlives its components: its timers can still be told when one goes.
    connect(component_, &QObject::destroyed, this, [this] { cancel(); });
    refresh();
  }
  emit componentChanged();
}

void DateAndTimeLine::cancel() {
  if (refresh_ && timers_ != nullptr) timers_->cancel(*refresh_);
  refresh_.reset();
}

void DateAndTimeLine::refresh() {
  // The QPointer reads null once the component is gone, which ends the chain here.
  if (!component_) return;
  const LocalDateTime now = component_->control().timeZone().toLocal(timers_->now());
  dateText_ = QString::fromStdString(dateAndTimeDateText(now));
  timeText_ = QString::fromStdString(dateAndTimeTimeText(now));
  emit timeChanged();
  refresh_ = timers_->start(dateAndTimeRefreshDelay(now), [this] {
    // This timer has fired, so its id is dropped before refresh() stores the next one.
    refresh_.reset();
    refresh();
  });
}

void DateAndTimeLine::setFrameWidth(double w) {
  // An unchanged value emits nothing, which spares the bindings a new evaluation.
  if (w_ == w) return;
  w_ = w;
  emit layoutChanged();
}

void DateAndTimeLine::setFrameHeight(double h) {
  if (h_ == h) return;
  h_ = h;
  emit layoutChanged();
}

QString DateAndTimeLine::dateColour() const { return ComponentEffects::colour(kDateAndTimeDateColour, 1.0); }
QString DateAndTimeLine::timeColour() const { return ComponentEffects::colour(kDateAndTimeTimeColour, 1.0); }

QString DateAndTimeLine::fontName() const {
  if (component_) {
    const ContentType& content = component_->element();
    if (content.data && content.data->font() && content.data->font()->name && !content.data->font()->name->empty())
      return QString::fromStdString(*content.data->font()->name);
  }
  return QString::fromLatin1(kDateAndTimeDefaultFont);
}

double DateAndTimeLine::centerX() const { return dateAndTimeLayout(w_, h_).centerX; }
double DateAndTimeLine::centerY() const { return dateAndTimeLayout(w_, h_).centerY; }
double DateAndTimeLine::fontSize() const { return dateAndTimeLayout(w_, h_).fontSize; }
double DateAndTimeLine::spacing() const { return dateAndTimeLayout(w_, h_).spacing; }

}  // namespace oblanto
