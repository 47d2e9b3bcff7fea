#pragma once

#include <QString>
#include <QVariantList>

#include <filesystem>
#include <optional>
#include <string>

#include "components/component_view_model.h"
#include "widgets/calendar/model/day_agenda.h"

namespace oblanto {

// The calendar widget of a component whose metadata "widget" is "calendar": today's events of the
// iCalendar text at its metadata "calendar", under the calendar's name, the time and the date, in
// German. The text is read off the main thread: an http or https address (30 s, 5 MiB at most),
// or a file inside the content group's media folder (a bare name is taken from that folder). The
// header clock and the running/coming colours follow each whole minute; the list is built again
// at midnight. Events it cannot read are logged once a run for each calendar and kind of fault,
// with their count, whatever the number of models made for it. A text is read once for a day
// however many models show it (CalendarReadings).
class CalendarWidgetViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(QString kalenderName READ kalenderName NOTIFY eventsChanged)
  Q_PROPERTY(QString timeText READ timeText NOTIFY minuteChanged)
  Q_PROPERTY(QString dateText READ dateText NOTIFY minuteChanged)
  // One entry per event, in order: "text" (the row's text) and "running" (green, else orange).
  Q_PROPERTY(QVariantList rows READ rows NOTIFY minuteChanged)
  Q_PROPERTY(bool empty READ empty NOTIFY eventsChanged)

 public:
  CalendarWidgetViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                          std::optional<std::filesystem::path> mediaFolder, QObject* parent = nullptr);
  ~CalendarWidgetViewModel() override;

  // True for a content the content view shows as a calendar.
  static bool isCalendar(const ContentType& content);

  QString kalenderName() const { return QString::fromStdString(day_.info.kalenderName); }
  QString timeText() const { return timeText_; }
  QString dateText() const { return dateText_; }
  QVariantList rows() const;
  bool empty() const { return day_.events.empty(); }
  const DayAgenda& day() const { return day_; }
  // The text has been read (or found unreadable) at least once.
  bool loaded() const { return loaded_; }

 signals:
  void minuteChanged();
  void eventsChanged();
  // Each finished reading, whatever it found.
  void loadFinished();

 private:
  void read();
  void fail(const std::string& reason);
  void build();
  void tick();
  void scheduleTick();

  std::optional<std::filesystem::path> mediaFolder_;
  std::optional<std::string> text_;  // the calendar's text once read
  // The content that names the calendar: its reading goes on while that is loaded.
  std::weak_ptr<const ContentType> namedBy_;
  DayAgenda day_;
  LocalDateTime shownDay_;
  QString timeText_, dateText_;
  bool loaded_ = false;
  int generation_ = 0;
  std::optional<PlaybackTimers::Id> tick_;
};

}  // namespace oblanto
