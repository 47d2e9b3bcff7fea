/*
 * Drives a calendar display: it loads the text once, has it read for the current day and refreshes
 * the clock each minute. The constructor starts both paths. read() fetches over the network or
 * from the media folder and, back on the main thread, calls build(), which takes its result from
 * the shared readings. tick() re-arms itself and calls build() again when the local date changes.
 * Failures to load also end in loadFinished(), so a listener hears of an outcome either way.
 */
#include "widgets/calendar/calendar_widget_view_model.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <deque>
#include <set>

#include "base/file_text.h"
#include "base/logging/log.h"
#include "core/bounded_fetch.h"
#include "core/network_access_rule.h"
#include "playback/play_control.h"
#include "widgets/calendar/calendar_readings.h"

namespace oblanto {
namespace {

// 5 * 1024 * 1024 is 5242880 bytes, used for downloads and files alike; the message in read()
// spells the limit out and must change with it.
constexpr qint64 kMaxCalendarBytes = 5 * 1024 * 1024;
constexpr std::chrono::milliseconds kReadTimeout{30000};

// A missing entry and an entry without a value both give an empty string, which read() reports as
// no address.
std::string metadataValue(const ContentType& content, std::string_view name) {
  const MetaType* entry = MetaType::first(name, content.metadata());
  return entry != nullptr && entry->value ? *entry->value : std::string();
}

// True the first time in this run that a calendar's events of a kind are left out: a model is
// made again at every show of its slide, and finds the same faults each time. The calendars seen
// last are kept, a bounded number of them. Main thread only.
bool firstSkipOfRun(const std::string& calendar, const std::string& kind) {
  constexpr std::size_t kCalendarKindsKept = 1024;
  static std::set<std::string> said;
  static std::deque<std::string> order;
  std::string key = calendar + '\n' + kind;
  if (!said.insert(key).second) return false;
  order.push_back(std::move(key));
  // A repeat returns above without moving its key, so keys leave in the order they were first
  // seen. The 1025th new key pushes out the first, whose next fault is then logged again.
  if (order.size() > kCalendarKindsKept) {
    said.erase(order.front());
    order.pop_front();
  }
  return true;
}

std::string joined(const std::vector<std::string>& texts, std::string_view between) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : std::string(between)) + t;
  return out;
}

}  // namespace

CalendarWidgetViewModel::CalendarWidgetViewModel(std::shared_ptr<ContentType> content, ContentRef ref,
                                                 PlayControl& control, std::optional<std::filesystem::path> mediaFolder,
                                                 QObject* parent)
    : ComponentViewModel(content, std::move(ref), control, parent),
      mediaFolder_(std::move(mediaFolder)),
      namedBy_(content) {
  // Set before the first tick(), which would otherwise see a changed day and call build() early.
  shownDay_ = this->control().timeZone().toLocal(this->control().timers().now());
  tick();
  read();
}

CalendarWidgetViewModel::~CalendarWidgetViewModel() {
  // The timer's callback holds a bare this, so it must not outlive the model.
  if (tick_) control().timers().cancel(*tick_);
}

bool CalendarWidgetViewModel::isCalendar(const ContentType& content) {
  return metadataValue(content, "widget") == "calendar";
}

// A fault that read() finds directly during construction is signalled before outside code can
// connect; loaded() still tells of it.
void CalendarWidgetViewModel::fail(const std::string& reason) {
  LOG_WARNING("Calendar of {} shows no events: {}", name(), reason);
  loaded_ = true;
  emit loadFinished();
}

void CalendarWidgetViewModel::read() {
  const std::string reference = metadataValue(element(), "calendar");
  if (reference.empty()) return fail("no calendar address");
  const QUrl url(QString::fromStdString(reference), QUrl::StrictMode);
  if (!url.isValid()) return fail("\"" + reference + "\" is no URL");
  QPointer<CalendarWidgetViewModel> self(this);
  // Called from the network callback or a pool thread, so it only queues the outcome. The model is
  // tested and changed on the main thread, where it may have been destroyed meanwhile.
  auto arrive = [self](std::optional<std::string> text, std::string error) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, text = std::move(text), error = std::move(error)] {
          if (!self) return;
          if (!text) return self->fail(error);
          self->text_ = std::move(*text);
          self->build();
        },
        Qt::QueuedConnection);
  };
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    FetchLimits limits;
    limits.timeout = kReadTimeout;
    limits.maxBytes = kMaxCalendarBytes;
    boundedFetch(widgetNetworkThread(), url, limits, [arrive](FetchResult result) {
      if (!result.body) return arrive(std::nullopt, result.error.toStdString());
      arrive(result.body->toStdString(), {});
    });
    return;
  }
  if (!scheme.isEmpty() && scheme != QLatin1String("file")) return fail("only http, https and media files are read");
  if (!mediaFolder_) return fail("the content has no media folder");
  const std::filesystem::path named =
      scheme.isEmpty() ? std::filesystem::path(url.path().toStdString()) : std::filesystem::path(url.toLocalFile().toStdString());
  const auto file = fileInsideFolder(*mediaFolder_, named);
  if (!file) return fail("\"" + reference + "\" is outside the media folder");
  QThreadPool::globalInstance()->start([arrive, path = *file] {
    auto text = readFileText(path, std::uintmax_t(kMaxCalendarBytes));
    if (text) return arrive(std::move(*text), {});
    // errno belongs to this thread and tells why the read failed, so it is examined here, before
    // the hand-over to the main thread.
    if (errno == EFBIG) return arrive(std::nullopt, "the file is larger than 5 MiB");
    if (notRegularFile(errno)) return arrive(std::nullopt, path.string() + " is not a regular file");
    arrive(std::nullopt, "cannot open " + path.string());
  });
}

void CalendarWidgetViewModel::build() {
  if (!text_) return;
  // Outdates readings still under way. If the first build() is unanswered when midnight brings the
  // second, the answer numbered 1 no longer matches 2 and is dropped, so yesterday's events cannot
  // replace today's.
  const int generation = ++generation_;
  // The reading is shared with the models of the shows before and after this one.
  CalendarReadings::of(control()).read(*text_, control().timers().now(), control().timeZone(), namedBy_.lock(), this,
                                       [this, generation](const DayAgenda& read) {
                                         if (generation != generation_) return;
                                         // The result is shared with other models, so this one
                                         // takes its own copy. A result with an error has no
                                         // events and therefore empties the list.
                                         DayAgenda day = read;
                                         if (!day.error.empty())
                                           LOG_WARNING("Calendar of {} shows no events: {}", name(), day.error);
                                         const std::string calendar = metadataValue(element(), "calendar");
                                         for (const SkippedEvents& skipped : day.skipped) {
                                           if (!firstSkipOfRun(calendar, skipped.kind)) continue;
                                           const std::string reasons = joined(skipped.reasons, " | ");
                                           LOG_WARNING("Calendar of {} leaves out {} events it cannot read: {}{}{}",
                                                       name(), skipped.count, skipped.kind, reasons.empty() ? "" : ": ",
                                                       reasons);
                                         }
                                         day_ = std::move(day);
                                         loaded_ = true;
                                         emit eventsChanged();
                                         // The rows property is notified by this signal, not by
                                         // eventsChanged; without it new events would show only at
                                         // the next minute.
                                         emit minuteChanged();
                                         emit loadFinished();
                                       });
}

QVariantList CalendarWidgetViewModel::rows() const {
  QVariantList out;
  const TimePoint now = control().timers().now();
  // Whether an event runs is worked out at each call, with both ends exclusive: one from 10:00 to
  // 11:00 is not running at exactly 10:00 or 11:00, but is at 10:01.
  for (const SIEvent& e : day_.events)
    out.append(QVariantMap{{QStringLiteral("text"), QString::fromStdString(calendarRowText(e))},
                           {QStringLiteral("running"), isRunning(e, now)}});
  return out;
}

void CalendarWidgetViewModel::tick() {
  // The timer that led here has fired, so its id must not be cancelled later.
  tick_.reset();
  const TimeZone zone = control().timeZone();
  const TimePoint now = control().timers().now();
  const LocalDateTime local = zone.toLocal(now);
  const QLocale german(QLocale::German, QLocale::Germany);
  timeText_ = QString::fromStdString(calendarTimeText(now, zone));
  dateText_ = german.toString(QDate(local.year, local.month, local.day), QStringLiteral("dddd, d. MMMM yyyy"));
  // Compares the date in the player's zone, so a changed zone can also cause a rebuild. Before the
  // text has arrived build() does nothing, and the later build() reads for the day then current.
  if (local.year != shownDay_.year || local.month != shownDay_.month || local.day != shownDay_.day) {
    shownDay_ = local;
    build();
  }
  emit minuteChanged();
  scheduleTick();
}

void CalendarWidgetViewModel::scheduleTick() {
  using namespace std::chrono;
  const TimePoint now = control().timers().now();
  const TimePoint next = floor<minutes>(now) + minutes(1);
  // Rounded up so that the timer is not set short of the minute: at 10:15:42.3004 the remaining
  // 17.6996 s become 17700 ms, where 17699 ms would end within 10:15. Each wait is measured from
  // the clock anew, so delays do not add up.
  tick_ = control().timers().start(ceil<milliseconds>(next - now), [this] { tick(); });
}

}  // namespace oblanto
