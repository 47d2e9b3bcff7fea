/*
 * Reads calendar texts on the thread pool and hands each result to the receivers that asked for
 * it. A request is looked up by text digest, local date and zone name: first among the finished
 * readings, then among the jobs under way, and only then is a new job started. Finished results
 * come back through the main thread's event queue, so the maps and lists are touched there alone.
 */
#include "widgets/calendar/calendar_readings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QThreadPool>

#include <algorithm>

#include "base/logging/log.h"
#include "playback/play_control.h"

namespace oblanto {

CalendarReadings& CalendarReadings::of(PlayControl& control) {
  PlayControl& player = control.mainControl() != nullptr ? *control.mainControl() : control;
  if (auto* r = player.findChild<CalendarReadings*>(QString(), Qt::FindDirectChildrenOnly)) return *r;
  return *new CalendarReadings(&player);
}

CalendarReadings::~CalendarReadings() {
  // The application's end waits for the pool's threads.
  for (const auto& [key, job] : jobs_) job->stop.request_stop();
}

void CalendarReadings::read(const std::string& text, TimePoint now, const TimeZone& zone,
                            std::shared_ptr<const ContentType> content, QObject* receiver, Done done) {
  const LocalDateTime local = zone.toLocal(now);
  Key key{QCryptographicHash::hash(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())),
                                   QCryptographicHash::Sha256),
          local.year, local.month, local.day, zone.name()};
  if (auto it = std::find_if(kept_.begin(), kept_.end(), [&key](const auto& k) { return k.first == key; });
      it != kept_.end()) {
    const std::shared_ptr<const DayAgenda> day = it->second;
    // The newest used stays longest; the answer comes later, as a reading's does.
    kept_.push_back(*it);
    kept_.erase(it);
    QMetaObject::invokeMethod(
        this,
        [receiver = QPointer<QObject>(receiver), done = std::move(done), day] {
          if (receiver) done(*day);
        },
        Qt::QueuedConnection);
    return;
  }
  auto& job = jobs_[key];
  const bool started = job != nullptr;
  if (!job) job = std::make_shared<Job>();
  job->waiting.push_back(Waiter{receiver, std::move(done)});
  // Held weakly, and also added when joining a running job. Expiry is noticed only when some
  // receiver is destroyed, since dropUnwanted() runs on that signal.
  job->contents.push_back(content);
  // By this signal the model has let its content go too.
  connect(receiver, &QObject::destroyed, this, [this, receiver] { dropUnwanted(receiver); });
  if (started) return;
  LOG_DEBUG("Calendar: reading {} bytes for {:04}-{:02}-{:02}", text.size(), local.year, local.month, local.day);
  QPointer<CalendarReadings> self(this);
  // The lambda copies the text and the zone, as the caller's references may end before a pool
  // thread starts.
  QThreadPool::globalInstance()->start([self, key, job, text, now, zone, stop = job->stop.get_token()] {
    DayAgenda day = dayAgenda(text, now, zone, stop);
    // A stopped reading is partial, so it is neither kept nor delivered.
    if (day.stopped) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, key, job, day = std::move(day)]() mutable {
          if (self) self->finish(key, job, std::move(day));
        },
        Qt::QueuedConnection);
  });
}

void CalendarReadings::finish(const Key& key, const std::shared_ptr<Job>& job, DayAgenda day) {
  // A job dropped just after its reading ended may have a successor under the same key, which must
  // stay listed. Removing the job before the callbacks run also keeps a read() made by one of them
  // from growing the list being walked.
  if (auto it = jobs_.find(key); it != jobs_.end() && it->second == job) jobs_.erase(it);
  auto kept = std::make_shared<const DayAgenda>(std::move(day));
  kept_.emplace_back(key, kept);
  if (kept_.size() > kReadingsKept) kept_.pop_front();
  for (const Waiter& w : job->waiting)
    if (w.receiver) w.done(*kept);
}

void CalendarReadings::dropUnwanted(const QObject* gone) {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    Job& job = *it->second;
    std::erase_if(job.waiting, [gone](const Waiter& w) { return w.receiver.isNull() || w.receiver.data() == gone; });
    std::erase_if(job.contents, [](const std::weak_ptr<const ContentType>& c) { return c.expired(); });
    // Either list alone keeps the job going: with no waiter left, a loaded content still lets the
    // reading finish for a later show.
    if (job.waiting.empty() && job.contents.empty()) {
      job.stop.request_stop();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace oblanto
