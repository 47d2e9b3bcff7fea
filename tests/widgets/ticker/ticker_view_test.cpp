// The ticker views drawn by the scene graph on a private X server, with the ticker's timers moved
// by hand, checked at the items and pixels that matter.
#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <cmath>

#include "playback/play_control.h"
#include "playback/schedule_test_support.h"
#include "support/content_elements.h"
#include "support/markup_text_probe.h"
#include "support/temp_dir.h"
#include "widgets/ticker/ticker_view_model.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

// Sets up what one ticker test needs: a temporary content directory, hand-moved timers, a control
// built on both, and a QML engine. A test builds a model with ticker(), draws it with draw() and
// then asks the item tree or the grabbed pixels. The timers move only when a test advances them,
// while card animations run in real time, so a test that advances them has to handle events before
// it looks.
class TickerView : public ::testing::Test {
 protected:
  // home_ is built from the path of dir_, which works because dir_ is declared first and members
  // are initialised in the order of their declaration.
  TickerView() : home_("OBLANTO_HOME", dir_.path().string()), timers_(testing::localTime("2026-03-05 15:30:00")) {
    PlaybackEnvironment env;
    // The control gets the address of the member, so timers_ has to outlive control_. The order of
    // declaration sees to that.
    env.timers = &timers_;
    env.timeZone = [] { return *TimeZone::named("Europe/Berlin"); };
    env.contentDirectory = [this] { return dir_.path(); };
    control_ = std::make_unique<PlayControl>(env);
    // The views import the framework's module from the program's resources.
    engine_.addImportPath(QStringLiteral("qrc:/"));
  }
  // The item sits in the window's content item, so it goes first and the window after it, both
  // while the engine still exists.
  ~TickerView() override {
    item_.reset();
    window_.reset();
  }

  // Builds a model for one ticker element. The list is cut at the hyphens: "Harbour opens at
  // eight-Ferry runs" has the first title "Harbour opens at eight". Without a style no STYLE entry
  // is added at all, which is a different case from an entry without a value.
  std::unique_ptr<TickerViewModel> ticker(const std::string& list, float positionHeight = 0.2f,
                                          std::optional<std::string> style = {}) {
    auto c = testing::element("ticker", ComponentType::ticker);
    c->data->setUrl(list);
    FontType font;
    // Pure red is what fontPixels() counts, so another colour here would make the pixel checks
    // fail.
    font.color = "FF0000";
    font.name = "DejaVu Sans";
    c->data->setFont(font);
    c->params->position.height = positionHeight;
    if (style) c->editMetadata().push_back(MetaType{style, "STYLE", std::string()});
    return std::make_unique<TickerViewModel>(c, testing::refOf(*c), *control_);
  }

  // Shows the model in a fresh window of the given size. The ASSERT macros return from this
  // function only, so after a failure here the calling test goes on with its next line.
  void draw(TickerViewModel& model, int w, int h) {
    // The old item has to go before the next line replaces, and so destroys, the window it is
    // placed in.
    item_.reset();
    window_ = std::make_unique<QQuickWindow>();
    window_->setColor(Qt::white);
    window_->resize(w, h);
    QQmlComponent component(&engine_, QUrl::fromLocalFile(QStringLiteral(OBLANTO_SOURCE_DIR "/qml/widgets/ticker/TickerComponentView.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The model is handed over at creation, so the bindings find it when they are first evaluated.
    // The cast gives null if the root object is not a QQuickItem, which the next check catches.
    item_.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties({{"model", QVariant::fromValue(&model)}})));
    ASSERT_NE(item_, nullptr);
    item_->setParentItem(window_->contentItem());
    item_->setSize(QSizeF(w, h));
    window_->show();
    settle();
  }
  // Handles events for at least `ms` and until the window is exposed, but for no more than 10 s. A
  // window exposed after 50 ms still gets the full 200 ms; one that is never exposed ends the loop
  // at 10 s without a failure of its own.
  void settle(int ms = 200) {
    QElapsedTimer waited;
    waited.start();
    while ((!window_->isExposed() || waited.elapsed() < ms) && waited.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Handles events until `done` holds, at most 20 s: a card change is animated on the window's
  // clock, which a loaded machine slows.
  template <class Condition>
  bool settleUntil(Condition done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a condition that came true in the last batch of events
    // still counts.
    return done();
  }
  // A change of cards is over: one card is left, inside the frame.
  bool changeIsOver() {
    // The count alone is not enough, because a single card could still be on its way in. Its left
    // edge must also be within one pixel of the scene's left edge.
    QQuickItem* cards = item_->findChild<QQuickItem*>(QStringLiteral("tickerCards"));
    return cards != nullptr && cards->childItems().size() == 1 &&
           std::abs(sceneRect(cards->childItems().last()).left()) <= 1;
  }
  // The visible item of that name in the card shown last.
  QQuickItem* shown(const char* name) {
    QQuickItem* cards = item_->findChild<QQuickItem*>(QStringLiteral("tickerCards"));
    if (cards == nullptr || cards->childItems().isEmpty()) return nullptr;
    // isVisible() also takes hidden parents into account, so a title inside a hidden layout is
    // passed over. Null therefore means either that there is no such item or that it is hidden.
    for (QQuickItem* found : cards->childItems().last()->findChildren<QQuickItem*>(QLatin1String(name)))
      if (found->isVisible()) return found;
    return nullptr;
  }
  // Unlike shown(), this needs the tickerCards item to exist and to hold at least one card. An
  // empty text means that no title in the last card is visible.
  QString shownTitle() {
    QQuickItem* card = item_->findChild<QQuickItem*>(QStringLiteral("tickerCards"))->childItems().last();
    for (QQuickItem* t : card->findChildren<QQuickItem*>(QStringLiteral("tickerTitle")))
      if (t->isVisible()) return t->property("text").toString();
    return {};
  }
  // Counts red samples in an area given in window coordinates. It looks at every second pixel in
  // both directions, so a box of 100 by 50 gives 50 × 25 = 1250 samples.
  int fontPixels(QRectF area) {
    const QImage shot = window_->grabWindow();
    // The grabbed image is in device pixels. With an image 3840 wide for a window of 1920 the
    // scale is 2, and x = 100 is read at 200.
    const double scale = shot.width() / double(window_->width());
    int n = 0;
    for (int y = int(area.top()); y < int(area.bottom()); y += 2)
      for (int x = int(area.left()); x < int(area.right()); x += 2) {
        const QColor c = shot.pixelColor(int(x * scale), int(y * scale));
        // The limits leave room for smoothed glyph edges, yet the white background fails them with
        // its green and blue of 255.
        if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++n;
      }
    return n;
  }
  static QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

  // The order matters: members are destroyed from the last to the first, so the item goes before
  // the window, the window before the engine, and the control before the timers it points to.
  testing::TempDir dir_;
  testing::ScopedEnv home_;
  ManualPlaybackTimers timers_;
  std::unique_ptr<PlayControl> control_;
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QQuickItem> item_;
};

TEST_F(TickerView, PicksTheLayoutByTheFrame) {
  struct Case {
    int w, h;
    float positionHeight;
    const char* layout;
    bool textShown;
  };
  // Both the frame and the position's height decide. At height 0.2 the ratio 16:9 gives the wide
  // layout and 16:10 the stacked one, while a flat 1920 by 300 frame is stacked once the height is
  // 0.6.
  for (const Case& c : std::vector<Case>{{1920, 1080, 0.2f, "tickerWide", false},
                                         {1920, 1200, 0.2f, "tickerStacked", true},
                                         {1080, 1920, 0.2f, "tickerPortrait", true},
                                         {1920, 300, 0.6f, "tickerStacked", true}}) {
    SCOPED_TRACE(c.layout + std::string(" ") + std::to_string(c.w) + "x" + std::to_string(c.h));
    auto model = ticker("Harbour opens at eight-Ferry runs", c.positionHeight);
    draw(*model, c.w, c.h);
    ASSERT_NE(shown(c.layout), nullptr);
    for (const char* other : {"tickerWide", "tickerStacked", "tickerPortrait", "tickerBrenwick"}) {
      // One side is made a std::string so that the characters are compared and not the pointers.
      if (std::string(other) != c.layout) {
        EXPECT_EQ(shown(other), nullptr) << other;
      }
    }
    QQuickItem* title = shown("tickerTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Harbour opens at eight"));
    EXPECT_GT(fontPixels(sceneRect(title)), 20);
    // The text shrank to fit its box.
    EXPECT_LE(title->property("contentWidth").toDouble(), title->width() + 1);
    EXPECT_LE(title->property("contentHeight").toDouble(), title->height() + 1);
    EXPECT_EQ(item_->findChild<QQuickItem*>(QStringLiteral("dateText")), nullptr);
  }
}

// An item without picture or video keeps its media box at the size a 16:9 picture would take,
// empty: its texts stand where they would beside a picture, and nothing is drawn in the box.
TEST_F(TickerView, AnItemWithoutMediaKeepsItsEmptyMediaBox) {
  struct Case {
    int w, h;
    const char* layout;
    QRectF media;  // pad, then the box; the title beside it or, in the portrait layout, below it
    bool titleBelow;
  };
  // The pad is 8 % of the shorter side: 24 of 300, 96 of 1200, 86.4 of 1080. The wide box takes
  // the height left between two pads, 300 − 48 = 252, and the stacked one 40 % of it, 0.4 × 1008 =
  // 403.2. The portrait box takes the width between the pads instead. The last box starts at the
  // left edge, 318.75 down.
  for (const Case& c :
       std::vector<Case>{{1920, 300, "tickerWide", {24, 24, 252 * 16 / 9.0, 252}, false},
                         {1920, 1200, "tickerStacked", {96, 96, 403.2 * 16 / 9.0, 403.2}, false},
                         {1080, 1920, "tickerPortrait", {86.4, 86.4, 907.2, 907.2 * 9 / 16.0}, true},
                         {1920, 1080, "tickerBrenwick", {0, 1080 * 85 / 288.0, 453.6 * 16 / 9.0, 453.6}, false}}) {
    SCOPED_TRACE(c.layout);
    auto model =
        ticker("Harbour opens at eight-Ferry runs", 0.2f,
               c.layout == std::string("tickerBrenwick") ? std::optional<std::string>("brenwick") : std::nullopt);
    draw(*model, c.w, c.h);
    ASSERT_NE(shown(c.layout), nullptr);
    QQuickItem* media = shown("tickerMedia");
    ASSERT_NE(media, nullptr);
    const QRectF box = sceneRect(media);
    EXPECT_NEAR(box.left(), c.media.left(), 1);
    EXPECT_NEAR(box.top(), c.media.top(), 1);
    EXPECT_NEAR(box.width(), c.media.width(), 1);
    EXPECT_NEAR(box.height(), c.media.height(), 1);
    QQuickItem* title = shown("tickerTitle");
    ASSERT_NE(title, nullptr);
    const QRectF text = sceneRect(title);
    if (c.titleBelow) {
      EXPECT_GT(text.top(), box.bottom());
    } else {
      EXPECT_GT(text.left(), box.right());
    }
    EXPECT_GT(fontPixels(text), 20);
    // No red in the box also shows that the title does not run into it.
    EXPECT_EQ(fontPixels(box), 0);
  }
}

TEST_F(TickerView, TheNewsStyleAddsTheDateLine) {
  // The style is in capitals here and in small letters in the other tests, and both have to choose
  // the same layout.
  auto model = ticker("Harbour opens at eight-Ferry runs", 0.2f, "BRENWICK");
  draw(*model, 1920, 1080);
  ASSERT_NE(shown("tickerBrenwick"), nullptr);
  // Searched in the whole item and not just in the last card, unlike the title below.
  auto* date = item_->findChild<QQuickItem*>(QStringLiteral("dateText"));
  ASSERT_NE(date, nullptr);
  EXPECT_FALSE(date->property("text").toString().isEmpty());
  QQuickItem* title = shown("tickerTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_NEAR(title->property("font").value<QFont>().pixelSize(), 1080 * 63 / 1080, 1);
  EXPECT_GE(sceneRect(title).top(), 1080 * 85 / 288.0 - 1);
}

TEST_F(TickerView, ChangesCardsOnTheTimers) {
  auto c = testing::element("ticker", ComponentType::ticker);
  c->data->setUrl("one-two-three");
  TransitionType scroll;
  scroll.type = animationType::scroll;
  scroll.speed = 2;
  c->data->setAnimation(scroll);
  TickerViewModel model(c, testing::refOf(*c), *control_);
  draw(model, 1920, 200);
  EXPECT_EQ(shownTitle(), QStringLiteral("one"));
  // One millisecond short of the 3 s a card stands, so the first title must still be there.
  timers_.advance(2999ms);
  settle(50);
  EXPECT_EQ(shownTitle(), QStringLiteral("one"));
  timers_.advance(1ms);
  // The old card goes once the change is over; the new one stands inside the frame.
  EXPECT_TRUE(settleUntil([&] { return shownTitle() == QStringLiteral("two") && changeIsOver(); }))
      << shownTitle().toStdString() << ", "
      << item_->findChild<QQuickItem*>(QStringLiteral("tickerCards"))->childItems().size() << " cards";
  // Six seconds are two changes, from "two" over "three" and back to "one", so this also covers
  // the wrap at the end of the list.
  timers_.advance(6s);
  EXPECT_TRUE(settleUntil([&] { return shownTitle() == QStringLiteral("one") && changeIsOver(); }))
      << shownTitle().toStdString();
}

// A feed's title that looks like markup is drawn as written in each of the four layouts, and one
// that is a picture as rich text asks nothing of the picture's address.
TEST_F(TickerView, ATitleThatLooksLikeMarkupIsDrawnAsWritten) {
  testing::PictureListener listener;
  struct Case {
    int w, h;
    const char* layout;
  };
  for (const Case& c : std::vector<Case>{{1920, 300, "tickerWide"},
                                         {1920, 1200, "tickerStacked"},
                                         {1080, 1920, "tickerPortrait"},
                                         {1920, 1080, "tickerBrenwick"}}) {
    for (const QString& title : {testing::kBoldMarkup, listener.pictureMarkup()}) {
      SCOPED_TRACE(std::string(c.layout) + ": " + title.toStdString());
      auto model =
          ticker(title.toStdString() + "-Ferry runs", 0.2f,
                 c.layout == std::string("tickerBrenwick") ? std::optional<std::string>("brenwick") : std::nullopt);
      draw(*model, c.w, c.h);
      ASSERT_NE(shown(c.layout), nullptr);
      QQuickItem* shownTitle = shown("tickerTitle");
      ASSERT_NE(shownTitle, nullptr);
      // The property must hold the markup unchanged up to the hyphen that ends the title; the next
      // check is about how it is drawn.
      EXPECT_EQ(shownTitle->property("text").toString(), title);
      EXPECT_TRUE(testing::drawnAsWritten(shownTitle));
      // Only the picture title carries an address that could be asked for, so the bold one gets 0
      // here and costs no time.
      EXPECT_FALSE(listener.asked(title == testing::kBoldMarkup ? 0 : 2000)) << "the ticker asked for the picture";
    }
  }
}

TEST_F(TickerView, ShowsNothingWithoutItems) {
  auto c = testing::element("ticker", ComponentType::ticker);
  TickerViewModel model(c, testing::refOf(*c), *control_);
  draw(model, 800, 200);
  // Asks for the item itself, since shown() would also give null for cards that exist but are
  // empty or hidden.
  EXPECT_EQ(item_->findChild<QQuickItem*>(QStringLiteral("tickerCards")), nullptr);
}

}  // namespace
}  // namespace oblanto
