// The calendar widget reading its text from a real HTTP server on loopback and from the media
// folder, with its minute tick on timers moved by hand, and drawn on a private X server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QThreadPool>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "factory/default_component_factory.h"
#include "playback/play_control.h"
#include "playback/schedule_test_support.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/folder_http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"
#include "widgets/calendar/calendar_widget_view_model.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kCalendars = OBLANTO_SOURCE_DIR "/tests/fixtures/calendar";

// Items of a name below `root` in the visual tree (delegates have no object parent to search).
void itemsNamed(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) out.append(child);
    itemsNamed(child, name, out);
  }
}

using testing::spinUntil;
using CalendarServer = testing::FolderHttpServer;

class Calendar : public ::testing::Test {
 protected:
  Calendar() : home_("OBLANTO_HOME", dir_.path().string()), timers_(testing::localTime("2026-03-29 09:59:30")) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.timeZone = [] { return testing::berlin(); };
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
    std::filesystem::create_directories(media_);
    std::filesystem::copy_file(kCalendars / "spring.ics", media_ / "spring.ics");
  }
  ~Calendar() override {
    item_.reset();
    window_.reset();
  }

  static std::shared_ptr<ContentType> content(const std::string& reference) {
    auto c = testing::element("calendar", ComponentType::shape);
    c->editMetadata().push_back(MetaType{std::string("calendar"), "widget", std::string()});
    c->editMetadata().push_back(MetaType{reference, "calendar", std::string()});
    return c;
  }
  std::unique_ptr<CalendarWidgetViewModel> calendar(const std::shared_ptr<ContentType>& c) {
    return std::make_unique<CalendarWidgetViewModel>(c, testing::refOf(*c), *control_, media_);
  }
  std::unique_ptr<CalendarWidgetViewModel> calendar(const std::string& reference) {
    return calendar(content(reference));
  }
  // A calendar in the media folder whose reading steps `rules` rules minute by minute from 2000:
  // about a tenth of a second each.
  void writeSlowCalendar(const std::string& file, int rules, const std::string& name = {}) {
    std::ofstream slow(media_ / file, std::ios::binary);
    slow << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    if (!name.empty()) slow << "X-WR-CALNAME:" << name << "\r\n";
    for (int i = 0; i < rules; ++i)
      slow << "BEGIN:VEVENT\r\nUID:r" << i << "\r\nDTSTART:20000101T000000Z\r\nDTEND:20000101T000030Z\r\n"
           << "RRULE:FREQ=MINUTELY;COUNT=50000000\r\nSUMMARY:Jede Minute\r\nEND:VEVENT\r\n";
    slow << "END:VCALENDAR\r\n";
  }
  static std::vector<std::string> summaries(const CalendarWidgetViewModel& m) {
    std::vector<std::string> out;
    for (const SIEvent& e : m.day().events) out.push_back(e.summary);
    return out;
  }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  ManualPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
  std::filesystem::path media_ = dir_.path() / "group" / "media";
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQuickItem> item_;
};

TEST_F(Calendar, TheFactoryMakesItForTheWidgetMetadata) {
  auto c = testing::element("calendar", ComponentType::shape);
  c->editMetadata().push_back(MetaType{std::string("calendar"), "widget", std::string()});
  EXPECT_TRUE(CalendarWidgetViewModel::isCalendar(*c));
  c->editMetadata()[0].value = "Calendar";
  EXPECT_FALSE(CalendarWidgetViewModel::isCalendar(*c));
}

TEST_F(Calendar, ReadsFromTheServerAndTheMediaFolder) {
  CalendarServer server(QString::fromStdString(kCalendars.string()));
  ASSERT_NE(server.port(), 0);
  for (const std::string& reference :
       {server.url("spring.ics"), std::string("spring.ics"),
        QUrl::fromLocalFile(QString::fromStdString((media_ / "spring.ics").string())).toString().toStdString()}) {
    SCOPED_TRACE(reference);
    auto m = calendar(reference);
    ASSERT_TRUE(spinUntil([&] { return m->loaded(); }, 60000));
    EXPECT_EQ(m->kalenderName(), QStringLiteral("Rathaus"));
    ASSERT_EQ(m->day().events.size(), 9u);
    EXPECT_FALSE(m->empty());
  }
}

TEST_F(Calendar, ShowsNoEventsForWhatCannotBeRead) {
  testing::TempDir served;
  std::ofstream(served / "page.ics") << "<html><body>Login required</body></html>";
  std::ofstream(served / "latin1.ics", std::ios::binary)
      << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nDTSTART:20260329T100000\r\nDTEND:20260329T110000\r\n"
         "SUMMARY:Pr\xFC" "fung\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const std::string spring = [] {
    std::ifstream in(kCalendars / "spring.ics", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  std::ofstream(served / "cut.ics", std::ios::binary) << spring.substr(0, 300);
  {
    std::ofstream big(served / "big.ics", std::ios::binary);
    big << "BEGIN:VCALENDAR\r\n";
    const std::string line = "X-FILL:" + std::string(1000, 'x') + "\r\n";
    for (int i = 0; i < 50 * 1024; ++i) big << line;
    big << "END:VCALENDAR\r\n";
  }
  CalendarServer server(QString::fromStdString(served.path().string()));
  ASSERT_NE(server.port(), 0);
  QTcpServer refusing;
  ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost));
  const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.serverPort()) + "/x.ics";
  refusing.close();
  std::ofstream(dir_.path() / "outside.ics") << spring;
  ASSERT_EQ(::mkfifo((media_ / "fifo.ics").c_str(), 0600), 0);

  struct Case {
    std::string reference, reason;
  };
  for (const Case& c :
       std::vector<Case>{{server.url("page.ics"), "no calendar"},
                         {server.url("latin1.ics"), "not UTF-8"},
                         {server.url("big.ics"), "larger than 5 MiB"},
                         {closed, "refused"},
                         {"fifo.ics", "fifo.ics is not a regular file"},
                         {"../outside.ics", "outside the media folder"},
                         {QUrl::fromLocalFile(QString::fromStdString((dir_.path() / "outside.ics").string()))
                              .toString()
                              .toStdString(),
                          "outside the media folder"},
                         {"ftp://127.0.0.1/spring.ics", "only http, https"},
                         {"", "no calendar address"}}) {
    SCOPED_TRACE(c.reference);
    testing::LogLines log;
    auto m = calendar(c.reference);
    ASSERT_TRUE(spinUntil([&] { return m->loaded(); }, 60000));
    EXPECT_TRUE(m->empty());
    EXPECT_TRUE(m->rows().isEmpty());
    EXPECT_NE(log.text().find(c.reason), std::string::npos) << log.text();
  }
  // A cut file shows the complete events it holds, or none; it never hangs.
  auto cut = calendar(server.url("cut.ics"));
  ASSERT_TRUE(spinUntil([&] { return cut->loaded(); }, 60000));
  EXPECT_LE(cut->day().events.size(), 1u);
}

// The events libical cannot read are logged once for the file and reason, also when the list is
// built again for the next day; the rest of the file shows.
TEST_F(Calendar, LogsTheEventsItCannotReadOnceAndShowsTheRest) {
  std::filesystem::copy_file(kCalendars / "unreadable.ics", media_ / "unreadable.ics");
  testing::LogLines log;
  auto m = calendar("unreadable.ics");
  ASSERT_TRUE(spinUntil([&] { return m->loaded(); }, 60000));
  EXPECT_EQ(summaries(*m), (std::vector<std::string>{"Abnahme", "Feierabend"}));
  EXPECT_FALSE(m->empty());
  const auto lines = [&] {
    return std::pair(log.count("leaves out 2 events it cannot read: COMPONENT-PARSE-ERROR: Got a data line"),
                     log.count("leaves out 1 events it cannot read: VALUE-PARSE-ERROR: Can't parse as DATE-TIME"));
  };
  EXPECT_EQ(lines(), std::pair(1, 1)) << log.text();
  timers_.advanceTo(testing::localTime("2026-03-30 00:00:30"));
  ASSERT_TRUE(spinUntil([&] { return m->day().events.empty(); }, 60000));
  EXPECT_EQ(lines(), std::pair(1, 1)) << log.text();
  EXPECT_EQ(log.count("Calendar of"), 2) << log.text();
}

// A calendar of 20,000 events libical cannot read, each quoting a value of its own with ": " and
// a terminal escape, served over http and shown again and again (a model a show): one line for
// the run, with the count, and no control character of the file in the log.
TEST_F(Calendar, AFloodOfUnreadableEventsIsOneLineARun) {
  testing::TempDir served;
  {
    std::ofstream flood(served / "flood.ics", std::ios::binary);
    flood << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Flut\r\n";
    for (int i = 0; i < 20000; ++i)
      flood << "BEGIN:VEVENT\r\nUID:e" << i << "\r\nSUMMARY:Termin " << i << "\r\nDTSTART:E" << i
            << ": \x1b[31mrot: x\r\nEND:VEVENT\r\n";
    flood << "BEGIN:VEVENT\r\nUID:ok\r\nSUMMARY:Abnahme\r\nDTSTART:20260329T120000\r\nDTEND:20260329T130000\r\n"
             "END:VEVENT\r\nEND:VCALENDAR\r\n";
  }
  CalendarServer server(QString::fromStdString(served.path().string()));
  ASSERT_NE(server.port(), 0);
  testing::LogLines log;
  for (int show = 0; show < 5; ++show) {
    SCOPED_TRACE(show);
    auto m = calendar(server.url("flood.ics"));
    ASSERT_TRUE(spinUntil([&] { return m->loaded(); }, 60000));
    EXPECT_EQ(summaries(*m), std::vector<std::string>{"Abnahme"});
  }
  const std::string text = log.text();
  EXPECT_EQ(
      log.count("Calendar of calendar-name leaves out 20000 events it cannot read: VALUE-PARSE-ERROR: Can't parse "
                "as DATE-TIME value in DTSTART property. Removing entire property\n"),
      1)
      << text.substr(0, 2000);
  EXPECT_EQ(log.count("leaves out"), 1);
  EXPECT_LT(text.size(), 1000u) << text.substr(0, 2000);
  EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char c) { return c != '\n' && (c < 0x20 || c == 0x7F); }), 0);
}

// A model that goes while its calendar is still being read stops the reading: the application's
// end waits for the threads of the pool it reads on. Reading this one (a thousand rules stepped
// from their start in 2000) takes minutes.
TEST_F(Calendar, AModelThatGoesStopsItsReading) {
  writeSlowCalendar("slow.ics", 1000);
  QThreadPool& pool = *QThreadPool::globalInstance();
  ASSERT_TRUE(pool.waitForDone(30000));
  auto m = calendar("slow.ics");
  // The file is read in a moment; then its reading keeps a thread of the pool busy.
  QElapsedTimer busy;
  ASSERT_TRUE(spinUntil(
      [&] {
        if (pool.activeThreadCount() == 0) busy.invalidate();
        else if (!busy.isValid()) busy.start();
        return busy.isValid() && busy.elapsed() > 1000;
      },
      60000));
  EXPECT_FALSE(m->loaded());
  m.reset();
  EXPECT_TRUE(pool.waitForDone(30000));
}

// A slide shown in turn makes its calendar's model again at every show, and a big calendar takes
// longer to read than a show lasts: its reading goes on from one show to the next while the
// content that names it is loaded, and is done once; the shows after it take the reading kept.
TEST_F(Calendar, ShowsInTurnShareOneReading) {
  writeSlowCalendar("busy.ics", 30, "Lang");
  QThreadPool& pool = *QThreadPool::globalInstance();
  ASSERT_TRUE(pool.waitForDone(30000));
  testing::LogLines log;
  const auto named = content("busy.ics");
  auto first = calendar(named);
  ASSERT_TRUE(spinUntil([&] { return log.count("Calendar: reading ") == 1; }, 60000));
  EXPECT_FALSE(first->loaded());
  first.reset();  // its show ends before the reading
  for (int show = 0; show < 3; ++show) {
    SCOPED_TRACE(show);
    auto m = calendar(named);
    ASSERT_TRUE(spinUntil([&] { return m->loaded(); }, 300000));
    EXPECT_EQ(m->kalenderName(), QStringLiteral("Lang"));
  }
  EXPECT_EQ(log.count("Calendar: reading "), 1) << log.text();
}

// The player's control has children of its own before any calendar shows (timers, services): the
// readings are found by their own type among them, never taken for another child.
TEST_F(Calendar, ReadsBesideOtherChildrenOfThePlayer) {
  auto* other = new QTimer(control_.get());
  other->setObjectName(QStringLiteral("not the readings"));
  const auto children = [&] { return control_->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly).size(); };
  const auto before = children();
  auto m = calendar("spring.ics");
  ASSERT_TRUE(spinUntil([&] { return m->loaded(); }, 60000));
  EXPECT_FALSE(summaries(*m).empty());
  EXPECT_EQ(children(), before + 1) << "one set of readings beside the other children";
}

TEST_F(Calendar, FollowsTheMinuteAndTheDay) {
  auto m = calendar("spring.ics");
  ASSERT_TRUE(spinUntil([&] { return m->loaded(); }, 60000));
  EXPECT_EQ(m->timeText(), QStringLiteral("09:59"));
  EXPECT_EQ(m->dateText(), QStringLiteral("Sonntag, 29. März 2026"));
  auto running = [&](const std::string& summary) {
    const QVariantList rows = m->rows();
    for (int i = 0; i < rows.size(); ++i)
      if (m->day().events[static_cast<std::size_t>(i)].summary == summary) return rows[i].toMap()["running"].toBool();
    return false;
  };
  EXPECT_TRUE(running("Chorprobe"));
  EXPECT_FALSE(running("UTC Sonntag"));
  timers_.advance(30s);
  EXPECT_EQ(m->timeText(), QStringLiteral("10:00"));
  EXPECT_FALSE(running("UTC Sonntag"));  // it starts exactly now
  timers_.advance(1min);
  EXPECT_TRUE(running("UTC Sonntag"));

  // At midnight the list is the new day's.
  timers_.advanceTo(testing::localTime("2026-03-30 00:00:30"));
  ASSERT_TRUE(spinUntil([&] { return summaries(*m) == std::vector<std::string>{"Abendrunde"}; }, 60000));
  EXPECT_EQ(m->dateText(), QStringLiteral("Montag, 30. März 2026"));
}

TEST_F(Calendar, DrawsRunningEventsGreenAndOthersOrange) {
  auto m = calendar("spring.ics");
  ASSERT_TRUE(spinUntil([&] { return m->loaded(); }, 60000));
  window_ = std::make_unique<QQuickWindow>();
  window_->resize(1920, 1080);
  // The views import the framework's module from the program's resources.
  engine_.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine_, QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/qml/widgets/calendar/CalendarWidgetComponentView.qml")));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  item_.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"model", QVariant::fromValue(m.get())}})));
  ASSERT_NE(item_, nullptr);
  item_->setParentItem(window_->contentItem());
  item_->setSize(QSizeF(1920, 1080));
  window_->show();
  QElapsedTimer waited;
  waited.start();
  while ((!window_->isExposed() || waited.elapsed() < 300) && waited.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const QImage shot = window_->grabWindow();
  const double scale = shot.width() / 1920.0;
  QList<QQuickItem*> bars;
  itemsNamed(item_.get(), QStringLiteral("calendarBar"), bars);
  ASSERT_EQ(bars.size(), 9);
  std::vector<std::string> colours;
  for (QQuickItem* bar : bars) {
    const QPointF centre = bar->mapToScene(QPointF(bar->width() * 0.9, bar->height() / 2));
    // Rows a full day pushes below the frame are not drawn.
    if (centre.y() >= 1080) continue;
    const QColor c = shot.pixelColor(int(centre.x() * scale), int(centre.y() * scale));
    colours.push_back(c.green() > 150 && c.red() < 120 ? "green" : c.red() > 200 && c.green() < 180 ? "orange" : c.name().toStdString());
  }
  // At 09:59:30 the whole day and the choir run; the night shift has ended, the rest waits.
  EXPECT_EQ(colours, (std::vector<std::string>{"orange", "green", "green", "orange", "orange", "orange", "orange",
                                               "orange"}));
  auto* empty = item_->findChild<QQuickItem*>(QStringLiteral("calendarEmpty"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->opacity(), 0);
  auto* date = item_->findChild<QQuickItem*>(QStringLiteral("calendarDate"));
  EXPECT_EQ(date->property("text").toString(), QStringLiteral("Sonntag, 29. März 2026"));
}

}  // namespace
}  // namespace oblanto
