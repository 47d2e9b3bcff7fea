// The calendar widget drawn by the scene graph on a private X server, as the player draws it: the
// bars' shadow is a shader effect, which the software renderer of the other calendar tests leaves
// out. Texts are measured by the rows of white pixels they cover.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQuickItem>

#include <cmath>
#include <fstream>

#include "playback/play_control.h"
#include "playback/schedule_test_support.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/markup_text_probe.h"
#include "support/qml_view_shot.h"
#include "support/temp_dir.h"
#include "widgets/calendar/calendar_widget_view_model.h"

namespace oblanto {
namespace {

constexpr const char* kView = "qml/widgets/calendar/CalendarWidgetComponentView.qml";

class CalendarView : public ::testing::Test {
 protected:
  CalendarView() : home_("OBLANTO_HOME", dir_.path().string()), timers_(testing::localTime("2026-03-29 09:59:30")) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.timeZone = [] { return testing::berlin(); };
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
    std::filesystem::create_directories(media_);
    // One event this morning, whose row is far longer than the frame is wide.
    std::ofstream(media_ / "long.ics", std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Rathaus\r\nBEGIN:VEVENT\r\nUID:a\r\n"
           "DTSTART:20260329T090000\r\nDTEND:20260329T100000\r\nSUMMARY:Sitzung des Ausschusses fuer "
           "Stadtentwicklung, Verkehr und Umwelt im grossen Saal des Rathauses am Marktplatz\r\nEND:VEVENT\r\n"
           "END:VCALENDAR\r\n";
    std::ofstream(media_ / "empty.ics", std::ios::binary) << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n";
  }

  std::unique_ptr<CalendarWidgetViewModel> calendar(const std::string& file) {
    auto c = testing::element("calendar", ComponentType::shape);
    c->editMetadata().push_back(MetaType{std::string("calendar"), "widget", std::string()});
    c->editMetadata().push_back(MetaType{file, "calendar", std::string()});
    auto m = std::make_unique<CalendarWidgetViewModel>(c, testing::refOf(*c), *control_, media_);
    EXPECT_TRUE(testing::spinUntil([&] { return m->loaded(); }, 60000));
    return m;
  }
  // How many rows of pixels white text covers inside the area.
  static int textHeight(const QImage& shot, QRect area) {
    int top = -1, bottom = -1;
    for (int y = std::max(0, area.top()); y <= std::min(shot.height() - 1, area.bottom()); ++y)
      for (int x = std::max(0, area.left()); x <= std::min(shot.width() - 1, area.right()); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
      }
    return top < 0 ? 0 : bottom - top + 1;
  }
  static QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  }

  testing::TempDir dir_;
  testing::ScopedEnv home_;
  ManualPlaybackTimers timers_;
  std::unique_ptr<PlayControl> control_;
  std::filesystem::path media_ = dir_.path() / "media";
};

// Items of a name below `root` in the visual tree (delegates have no object parent to search).
QQuickItem* firstItemNamed(QQuickItem* root, const QString& name) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = firstItemNamed(child, name)) return found;
  }
  return nullptr;
}

// A bar casts a thin black shadow: the ground next to its left and right edges is darker, a few
// pixels further off it is not.
TEST_F(CalendarView, BarsCastAThinShadow) {
  auto m = calendar("long.ics");
  testing::QmlViewShot view;
  const QImage shot = view.show(kView, {{"model", QVariant::fromValue(m.get())}}, QSize(1920, 1080), Qt::white);
  ASSERT_FALSE(shot.isNull());
  QQuickItem* bar = firstItemNamed(view.item(), QStringLiteral("calendarBar"));
  ASSERT_NE(bar, nullptr);
  const QRectF r = sceneRect(bar);
  const int y = int(r.center().y());
  auto darkening = [&](int x, int ground) {
    const QColor near = shot.pixelColor(x, y), far = shot.pixelColor(ground, y);
    return (far.red() + far.green() + far.blue()) - (near.red() + near.green() + near.blue());
  };
  const int left = int(std::floor(r.left())), right = int(std::ceil(r.right()));
  SCOPED_TRACE("bar " + std::to_string(left) + " to " + std::to_string(right) + " at " + std::to_string(y));
  EXPECT_GT(darkening(left - 1, left - 12), 20);
  EXPECT_GT(darkening(right, right + 11), 20);
  EXPECT_LE(std::abs(darkening(left - 6, left - 12)), 3);
  EXPECT_LE(std::abs(darkening(right + 5, right + 11)), 3);
}

// The header's texts are drawn at 60 points and the rows' at 50 whatever the frame: a frame too
// small for them cuts them rather than shrinking them.
TEST_F(CalendarView, TextsKeepTheirSizes) {
  auto m = calendar("long.ics");
  auto empty = calendar("empty.ics");
  struct Case {
    const char* name;
    CalendarWidgetViewModel* model;
    QSize frame;
    const char* item;
    double left, width;  // the part of the item measured, digits or "Noch", as fractions of it
    int pointSize;
  };
  for (const Case& c :
       std::vector<Case>{{"clock of a small frame", m.get(), {800, 450}, "calendarTime", 0.3, 0.4, 60},
                         {"row longer than the frame", m.get(), {1920, 1080}, "calendarRowText", 0, 0.12, 50},
                         {"empty text of a narrow frame", empty.get(), {640, 360}, "calendarEmpty", 0, 0.2, 60}}) {
    SCOPED_TRACE(c.name);
    testing::QmlViewShot view;
    const QImage shot = view.show(kView, {{"model", QVariant::fromValue(c.model)}}, c.frame, Qt::white);
    ASSERT_FALSE(shot.isNull());
    QQuickItem* item = firstItemNamed(view.item(), QString::fromLatin1(c.item));
    ASSERT_NE(item, nullptr);
    const QRectF r = sceneRect(item);
    // A little taller than the item's box: where the frame is small the glyphs stand out of it.
    const QRect area(int(r.left() + c.left * r.width()), int(r.top() - c.pointSize / 6), int(c.width * r.width()),
                     int(r.height() + c.pointSize / 3));
    // Digits and the capitals and ascenders of "Noch" are about 0.73 of the size.
    EXPECT_GE(textHeight(shot, area), int(0.65 * c.pointSize)) << textHeight(shot, area);
    EXPECT_LE(textHeight(shot, area), int(0.85 * c.pointSize)) << textHeight(shot, area);
  }
}

// A calendar's name and an event's summary that look like markup are drawn as written, the row's
// blanks between time and summary kept, and ones that are a picture as rich text ask nothing of
// the picture's address.
TEST_F(CalendarView, TextsThatLookLikeMarkupAreDrawnAsWritten) {
  testing::PictureListener listener;
  for (const QString& text : {testing::kBoldMarkup, listener.pictureMarkup()}) {
    SCOPED_TRACE(text.toStdString());
    std::ofstream(media_ / "markup.ics", std::ios::binary)
        << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:" << text.toStdString()
        << "\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260329T090000\r\nDTEND:20260329T100000\r\nSUMMARY:"
        << text.toStdString() << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    auto m = calendar("markup.ics");
    testing::QmlViewShot view;
    view.show(kView, {{"model", QVariant::fromValue<QObject*>(m.get())}}, QSize(1920, 1080), Qt::black);
    ASSERT_NE(view.item(), nullptr);
    const std::vector<QQuickItem*> names = testing::textsShowing(view.item(), text);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(testing::drawnAsWritten(names.front()));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(
        testing::spinUntil([&] { return (row = firstItemNamed(view.item(), "calendarRowText")) != nullptr; }, 20000));
    const QString rowText = row->property("text").toString();
    EXPECT_TRUE(rowText.endsWith(QStringLiteral("        ") + text)) << rowText.toStdString();
    EXPECT_TRUE(testing::drawnAsWritten(row));
    EXPECT_FALSE(listener.asked(text == testing::kBoldMarkup ? 0 : 2000)) << "the calendar asked for the picture";
  }
}

}  // namespace
}  // namespace oblanto
