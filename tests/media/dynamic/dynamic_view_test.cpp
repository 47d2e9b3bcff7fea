#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include "content/model/media_file_data_type.h"
#include "content/model/media_type.h"
#include "core/volume/volume_state.h"
#include "dynamic_fixture.h"
#include "factory/default_component_factory.h"
#include "media/dynamic/dynamic_component_view_model.h"
#include "playback/play_control.h"
#include "support/command_output.h"
#include "support/content_elements.h"
#include "support/event_loop_wait.h"
#include "support/log_lines.h"
#include "support/markup_text_probe.h"
#include "support/qml_view_shot.h"
#include "support/temp_dir.h"

namespace oblanto {
namespace {

using testing::commandOutput;

constexpr int kWidth = 400;
constexpr int kHeight = 300;

// Runs the event loop for about `ms`, so that the views' animations run (not a timing check).
void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool near(QRgb c, QColor want) {
  return std::abs(qRed(c) - want.red()) < 40 && std::abs(qGreen(c) - want.green()) < 40 &&
         std::abs(qBlue(c) - want.blue()) < 40;
}

// A dynamic component over three one-colour pictures of a media folder, shown by its view in a
// window of its own under the private X server; the element timer runs on manual timers.
class DynamicView : public testing::DynamicFixture {
 protected:
  DynamicView() {
    std::vector<std::shared_ptr<MediaFileType>> files;
    for (const auto& [name, colour] : colours_) {
      QImage picture(100, 100, QImage::Format_RGB32);
      picture.fill(colour);
      picture.save(QString::fromStdString((mediaFolder() / name).string()));
      files.push_back(testing::mediaFile(name, MediaTypeEnum::IMAGE));
    }
    library(std::move(files));
  }

  // A fade of 1 s unless another transition is given.
  QImage show(PageControllerMode mode, bool controls = true, std::optional<TransitionType> transition = std::nullopt) {
    auto c = testing::element("dyn", ComponentType::dynamic);
    c->data->dynamicmediasource = DynamicMediaSource::folder;
    c->data->setMediaFolder("f");
    c->data->setItemduration(5);
    c->data->setContentfit("stretch");
    c->data->continuous = true;
    c->data->controls = controls;
    c->data->pagecontrollermode = mode;
    if (!transition) {
      transition.emplace();
      transition->type = animationType::fade;
      transition->duration = 1.0f;
    }
    c->data->setTransition(*transition);
    model_ = std::make_shared<DynamicComponentViewModel>(c, testing::refOf(*c), *control_, std::nullopt, mediaFolder(),
                                                         testing::imageAndVideoElements());
    timers_.runDue();
    model_->play();
    QImage shot = view_.show("qml/media/dynamic/DynamicComponentView.qml",
                             {{"model", QVariant::fromValue<QObject*>(model_.get())}}, QSize(kWidth, kHeight),
                             Qt::black);
    timers_.runDue();  // the first element comes on screen once the view was shown
    settle(300);
    return view_.grab();
  }

  // The colour in the upper part of the frame, clear of the dots and the strip.
  QRgb centre() { return view_.grab().pixel(kWidth / 2, kHeight / 3); }
  // The colour there once a change has faded in (a busy machine draws late).
  bool centreBecomes(QColor want) {
    return testing::spinUntil([&] { return near(centre(), want); }, 10000);
  }

  // A drag with the real mouse of the X server, in the view's own points.
  void drag(QPointF from, QPointF to) {
    const QPoint a = view_.item()->mapToGlobal(from).toPoint();
    const QPoint b = view_.item()->mapToGlobal(to).toPoint();
    std::string cmd = "xdotool mousemove --sync " + std::to_string(a.x()) + " " + std::to_string(a.y()) + " mousedown 1";
    for (int i = 1; i <= 8; ++i) {
      const int x = a.x() + (b.x() - a.x()) * i / 8;
      const int y = a.y() + (b.y() - a.y()) * i / 8;
      cmd += " sleep 0.03 mousemove " + std::to_string(x) + " " + std::to_string(y);
    }
    cmd += " sleep 0.05 mouseup 1";
    commandOutput(cmd + " 2>&1");
    settle(900);
  }
  void click(QPointF at) { drag(at, at); }
  QQuickItem* swipeArea() const { return view_.item()->findChild<QQuickItem*>(QStringLiteral("dynamicSwipe")); }

  const std::vector<std::pair<std::string, QColor>> colours_{
      {"a.png", QColor(220, 0, 0)}, {"b.png", QColor(0, 0, 220)}, {"c.png", QColor(0, 200, 0)}};
  std::shared_ptr<DynamicComponentViewModel> model_;
  testing::QmlViewShot view_;
};

TEST_F(DynamicView, ColourPicturesFadeEveryFiveSeconds) {
  show(PageControllerMode::none);
  EXPECT_TRUE(near(centre(), colours_[0].second)) << std::hex << centre();
  // The element time is 5 s less the fade of 1 s: the next picture fades in over the shown one.
  timers_.advance(std::chrono::milliseconds(4000));
  bool blended = false;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 1500) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QRgb c = centre();
    if (qRed(c) > 50 && qBlue(c) > 50) blended = true;
  }
  EXPECT_TRUE(blended) << "a frame shows both pictures while the fade runs";
  EXPECT_TRUE(near(centre(), colours_[1].second)) << std::hex << centre();
  timers_.advance(std::chrono::milliseconds(4000));
  settle(1500);
  EXPECT_TRUE(near(centre(), colours_[2].second)) << std::hex << centre();
  timers_.advance(std::chrono::milliseconds(4000));
  settle(1500);
  EXPECT_TRUE(near(centre(), colours_[0].second)) << "the continuous list starts again";
}

struct MoveCase {
  const char* name;
  directionType direction;
  QPoint enters;  // a point the new picture covers first
  QPoint leaves;  // a point it covers only at the end
  friend void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }
};

class DynamicViewMove : public DynamicView, public ::testing::WithParamInterface<MoveCase> {};

// A move of 3 s comes in across the edge it names: from the top or the bottom along the height,
// from a side along the width. Some frame while it runs shows the new picture at that edge and the
// old one or the ground at the far side; at its end the new one fills the frame.
TEST_P(DynamicViewMove, TheNewPictureMovesInFromItsEdge) {
  const MoveCase& c = GetParam();
  TransitionType move;
  move.type = animationType::movein;
  move.direction = c.direction;
  move.duration = 3.0f;
  show(PageControllerMode::none, true, move);
  ASSERT_TRUE(near(centre(), colours_[0].second)) << std::hex << centre();
  timers_.advance(std::chrono::milliseconds(2000));  // 5 s less the move
  const QColor fresh = colours_[1].second;
  bool halfWay = false;
  QElapsedTimer t;
  t.start();
  while (!halfWay && t.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const QImage shot = view_.grab();
    halfWay = near(shot.pixel(c.enters), fresh) && !near(shot.pixel(c.leaves), fresh);
  }
  EXPECT_TRUE(halfWay) << "no frame showed the new picture at its edge alone";
  EXPECT_TRUE(testing::spinUntil(
      [&] {
        const QImage shot = view_.grab();
        return near(shot.pixel(c.enters), fresh) && near(shot.pixel(c.leaves), fresh);
      },
      10000));
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DynamicViewMove,
    ::testing::Values(MoveCase{"Top", directionType::top, {kWidth / 2, 4}, {kWidth / 2, kHeight - 4}},
                      MoveCase{"Bottom", directionType::bottom, {kWidth / 2, kHeight - 4}, {kWidth / 2, 4}},
                      MoveCase{"Left", directionType::left, {4, kHeight / 2}, {kWidth - 4, kHeight / 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DynamicView, SwipesStepAndTheDotsFollow) {
  show(PageControllerMode::dots);
  ASSERT_NE(swipeArea(), nullptr);
  EXPECT_TRUE(swipeArea()->isEnabled());
  // Three dots of 8 points 8 apart, centred at 90 % of the height: the shown one is white.
  auto dotIsWhite = [&](int i) {
    const QImage shot = view_.grab();
    return near(shot.pixel(kWidth / 2 - 20 + 16 * i + 4, static_cast<int>(0.9 * kHeight)), Qt::white);
  };
  EXPECT_TRUE(dotIsWhite(0));
  EXPECT_FALSE(dotIsWhite(1));

  drag({300, 100}, {100, 110});  // to the left: the next picture
  EXPECT_EQ(model_->index(), 1);
  EXPECT_TRUE(centreBecomes(colours_[1].second)) << std::hex << centre();
  EXPECT_TRUE(dotIsWhite(1));
  EXPECT_FALSE(dotIsWhite(0));

  drag({100, 100}, {300, 90});  // to the right: back again
  EXPECT_EQ(model_->index(), 0);
  EXPECT_TRUE(centreBecomes(colours_[0].second)) << std::hex << centre();
  EXPECT_TRUE(dotIsWhite(0));

  drag({200, 100}, {220, 105});  // too short to step: the element stays and its time runs on
  EXPECT_EQ(model_->index(), 0);
  EXPECT_TRUE(model_->timerRunning());
}

// Without controls a drag steps nothing and the element's time runs on.
TEST_F(DynamicView, WithoutControlsADragStepsNothing) {
  show(PageControllerMode::none, false);
  // No swipe area either: nothing tells an enabled one that takes no drags.
  EXPECT_EQ(swipeArea(), nullptr);
  drag({300, 100}, {100, 110});
  EXPECT_EQ(model_->index(), 0);
  EXPECT_TRUE(model_->timerRunning());
  EXPECT_TRUE(near(centre(), colours_[0].second)) << std::hex << centre();
}

TEST_F(DynamicView, AThumbnailTapJumps) {
  show(PageControllerMode::menu);
  // The strip is the lowest fifth; square thumbnails of 0.8 of its height, 0.1 apart.
  const double h = kHeight / 5.0;
  const double third = 0.1 * h + 2 * (0.8 * h + 0.1 * h) + 0.4 * h;
  EXPECT_TRUE(near(view_.grab().pixel(static_cast<int>(third), static_cast<int>(kHeight - h / 2)), colours_[2].second));
  click({third, kHeight - h / 2});
  EXPECT_EQ(model_->index(), 2);
  EXPECT_TRUE(centreBecomes(colours_[2].second)) << std::hex << centre();
}

// The thumbnails' corners are rounded by 0.08 of the strip's height (4.8 points of 60): the
// corner pixels show the pane over the element behind, the edges between them the picture.
TEST_F(DynamicView, TheThumbnailsHaveRoundedCorners) {
  show(PageControllerMode::menu);
  const int h = kHeight / 5;
  const QColor blue = colours_[1].second;
  // The second thumbnail, 0.8 of the strip high, square like its picture.
  const int left = h / 10 + 8 * h / 10 + h / 10;
  const int top = kHeight - h + h / 10;
  const int side = 8 * h / 10;
  const int right = left + side - 1;
  const int bottom = top + side - 1;
  ASSERT_TRUE(
      testing::spinUntil([&] { return near(view_.grab().pixel(left + side / 2, top + side / 2), blue); }, 10000));
  const QImage shot = view_.grab();
  for (const QPoint corner : {QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom)})
    EXPECT_FALSE(near(shot.pixel(corner), blue))
        << corner.x() << "," << corner.y() << " " << std::hex << shot.pixel(corner);
  for (const QPoint edge : {QPoint(left + side / 2, top), QPoint(left, top + side / 2), QPoint(right, top + side / 2),
                            QPoint(left + side / 2, bottom), QPoint(left + 5, top), QPoint(left, top + 5)})
    EXPECT_TRUE(near(shot.pixel(edge), blue)) << edge.x() << "," << edge.y() << " " << std::hex << shot.pixel(edge);
}

// A drag across the strip logs each step's rounded translation and its increment, at debug level.
TEST_F(DynamicView, ADragAcrossTheStripLogsItsSteps) {
  show(PageControllerMode::menu);
  const double y = kHeight - kHeight / 10.0;
  testing::LogLines log;
  drag({300, y}, {200, y});
  const std::string lines = log.text();
  EXPECT_EQ(log.count("debug mouse dragged, scrollX: -100.000000, scrollY: 0.000000"), 1) << lines;
  EXPECT_GE(log.count("debug mouse dragged, corrected scrollX: -"), 1) << lines;
  // The increments add up to the whole drag.
  double sum = 0;
  const std::string corrected = "debug mouse dragged, corrected scrollX: ";
  for (auto at = lines.find(corrected); at != std::string::npos; at = lines.find(corrected, at + 1))
    sum += std::stod(lines.substr(at + corrected.size()));
  EXPECT_DOUBLE_EQ(sum, -100) << lines;
  EXPECT_EQ(model_->index(), 0);  // a drag is no tap
}

// A press on a thumbnail that moves 10 points or more, whichever way, is a drag of the strip: it
// logs its steps and jumps nowhere. Less is still a tap.
TEST_F(DynamicView, TenPointsInAnyDirectionMakeADragOfTheStrip) {
  show(PageControllerMode::menu);
  const double h = kHeight / 5.0;
  const QPointF third(0.1 * h + 2 * (0.8 * h + 0.1 * h) + 0.4 * h, kHeight - h / 2);
  struct Case {
    const char* name;
    QPointF by;
    bool drag;
  };
  const Case cases[] = {
      {"12 up", {0, -12}, true},
      {"12 down", {0, 12}, true},
      {"8 right and 8 down", {8, 8}, true},
      {"5 up: a tap", {0, -5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_->showElement(0);
    ASSERT_EQ(model_->index(), 0);
    testing::LogLines log;
    drag(third, third + c.by);
    EXPECT_EQ(log.count("debug mouse dragged, scrollX: ") >= 1, c.drag) << log.text();
    EXPECT_EQ(model_->index(), c.drag ? 0 : 2);
  }
}

// The items below `root` in the drawn tree named `name` (a repeater's items have no object parent).
std::vector<QQuickItem*> drawnItems(QQuickItem* root, const QString& name) {
  std::vector<QQuickItem*> found;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) found.push_back(child);
    for (QQuickItem* below : drawnItems(child, name)) found.push_back(below);
  }
  return found;
}

// A thumbnail whose picture cannot be read shows the element's title whole, black on white as
// wide as the text, short or long, beside a thumbnail that shows its picture.
TEST_F(DynamicView, AFailedThumbnailShowsItsWholeTitleOnWhiteAsWideAsTheText) {
  const std::vector<std::string> titles{"Ab", "Summer sale in every store, until August"};
  std::vector<std::shared_ptr<MediaFileType>> files;
  QImage red(100, 100, QImage::Format_RGB32);
  red.fill(colours_[0].second);
  red.save(QString::fromStdString((mediaFolder() / "a.png").string()));
  files.push_back(testing::mediaFile("a.png", MediaTypeEnum::IMAGE));
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const std::string name = "broken" + std::to_string(i) + ".png";
    std::ofstream(mediaFolder() / name) << "not a picture";
    files.push_back(testing::mediaFile(name, MediaTypeEnum::IMAGE));
    files.back()->fileData->originalname = titles[i];
  }
  library(std::move(files));
  show(PageControllerMode::menu);

  for (const std::string& title : titles) {
    SCOPED_TRACE(title);
    // The thumbnail whose title text is this one.
    QQuickItem* item = nullptr;
    QQuickItem* text = nullptr;
    ASSERT_TRUE(testing::spinUntil(
        [&] {
          for (QQuickItem* ground : drawnItems(view_.item(), QStringLiteral("menuTitle"))) {
            QQuickItem* candidate = ground->childItems().value(0);
            if (candidate != nullptr && candidate->property("text").toString() == QString::fromStdString(title)) {
              text = candidate;
              item = ground->parentItem();
            }
          }
          return item != nullptr;
        },
        10000));
    const double textWidth = text->implicitWidth();
    ASSERT_GT(textWidth, 0);
    // Once the picture has failed, the item holds the title and nothing else.
    ASSERT_TRUE(testing::spinUntil([&] { return std::abs(item->width() - textWidth) < 0.5; }, 10000))
        << item->width() << " for a text of " << textWidth;
    // The text lies whole inside the item, which clips.
    const QRectF textBox = text->mapRectToItem(item, QRectF(0, 0, text->width(), text->height()));
    EXPECT_GE(textBox.left(), -0.5);
    EXPECT_LE(textBox.right(), item->width() + 0.5);

    // On screen: above the text (below the rounded corners), white from the item's left edge to
    // its right one; black letters along its middle.
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QImage shot = view_.grab();
    const int y = static_cast<int>(box.center().y());
    const int above = static_cast<int>(box.top() + 0.2 * box.height());
    int whiteLeft = -1, whiteRight = -1, black = 0;
    // From inside the gaps of 6 points to the thumbnails beside it.
    for (int x = std::max(0, static_cast<int>(box.left()) - 3);
         x < std::min(shot.width(), static_cast<int>(box.right()) + 3); ++x) {
      if (near(shot.pixel(x, above), Qt::white)) {
        if (whiteLeft < 0) whiteLeft = x;
        whiteRight = x;
      }
      for (int dy = -3; dy <= 3; ++dy) black += near(shot.pixel(x, y + dy), Qt::black) ? 1 : 0;
    }
    EXPECT_NEAR(whiteLeft, box.left(), 2);
    EXPECT_NEAR(whiteRight, box.right() - 1, 2);
    EXPECT_GT(black, 0);
  }
}

// Titles of the strip's thumbnails that look like markup are drawn as written, and one that is a
// picture as rich text asks nothing of the picture's address.
TEST_F(DynamicView, ThumbnailTitlesThatLookLikeMarkupAreDrawnAsWritten) {
  testing::PictureListener listener;
  const std::vector<QString> titles{testing::kBoldMarkup, listener.pictureMarkup()};
  std::vector<std::shared_ptr<MediaFileType>> files;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const std::string name = "broken" + std::to_string(i) + ".png";
    std::ofstream(mediaFolder() / name) << "not a picture";
    files.push_back(testing::mediaFile(name, MediaTypeEnum::IMAGE));
    files.back()->fileData->originalname = titles[i].toStdString();
  }
  library(std::move(files));
  show(PageControllerMode::menu);
  for (const QString& title : titles) {
    SCOPED_TRACE(title.toStdString());
    std::vector<QQuickItem*> shown;
    ASSERT_TRUE(
        testing::spinUntil([&] { return !(shown = testing::textsShowing(view_.item(), title)).empty(); }, 10000));
    for (QQuickItem* item : shown) EXPECT_TRUE(testing::drawnAsWritten(item));
  }
  EXPECT_FALSE(listener.asked()) << "the strip asked for the picture";
}

}  // namespace
}  // namespace oblanto
