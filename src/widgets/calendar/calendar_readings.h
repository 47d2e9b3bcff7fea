#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "widgets/calendar/model/day_agenda.h"

namespace oblanto {

class ContentType;
class PlayControl;

// The readings of calendar texts for a day, shared by the calendar models of one player. A model
// is made again at every show of its slide, and a big calendar can take longer to read than a
// show lasts: so a text under way is read once for all the models that wait for it, and its
// reading goes on between the shows while the content that names it is still loaded. It stops
// once no model waits and that content is gone, or with the player. The last few finished
// readings are kept for the shows that follow. Main thread only; the reading runs on the pool.
class CalendarReadings final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t kReadingsKept = 8;
  using Done = std::function<void(const DayAgenda&)>;

  static CalendarReadings& of(PlayControl& control);
  explicit CalendarReadings(QObject* parent) : QObject(parent) {}
  ~CalendarReadings() override;

  // The day's reading of `text` for `now` in `zone`, given to `done` on the main thread unless
  // `receiver` is gone by then. `content` is what names the calendar.
  void read(const std::string& text, TimePoint now, const TimeZone& zone, std::shared_ptr<const ContentType> content,
            QObject* receiver, Done done);

 private:
  using Key = std::tuple<QByteArray, int, int, int, std::string>;  // digest, local day, zone
  struct Waiter {
    QPointer<QObject> receiver;
    Done done;
  };
  struct Job {
    std::stop_source stop;
    std::vector<Waiter> waiting;
    std::vector<std::weak_ptr<const ContentType>> contents;
  };

  void finish(const Key& key, const std::shared_ptr<Job>& job, DayAgenda day);
  // Stops the readings that no model but `gone` waits for and no loaded content names.
  void dropUnwanted(const QObject* gone);

  std::map<Key, std::shared_ptr<Job>> jobs_;
  std::deque<std::pair<Key, std::shared_ptr<const DayAgenda>>> kept_;  // newest last
};

}  // namespace oblanto
