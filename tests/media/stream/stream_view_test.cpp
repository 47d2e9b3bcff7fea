// The stream view under a private X server: the guide's place and look over the stream, its
// coming and going on the model's timers, and a view removed while its stream still opens.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTimer>

#include "media/shared/fake_stream_player.h"
#include "media/shared/stream_test_support.h"
#include "media/shared/vlc_stream_player.h"
#include "media/stream/stream_view_model.h"
#include "playlist/model/epg_data.h"
#include "support/component_fixture.h"
#include "support/qml_view_shot.h"

namespace oblanto {
namespace {

using namespace std::chrono;
using testing::FakeStreamPlayer;
using testing::spinFor;
using testing::spinUntil;

class StreamView : public testing::ComponentFixture {
 protected:
  StreamView() {
    const TimePoint now = timers_.now();
    ChannelGuide guide;
    EPGDataProgrammeType on;
    on.title = "Evening Film";
    on.desc = "A film about trains.";
    on.startDate = now - minutes(30);
    on.stopDate = now + minutes(30);
    guide.program = {on};
    EPGData::shared().setEPGData("chan", std::make_shared<const ChannelGuide>(guide));
  }
  ~StreamView() override {
    view_.reset();
    models_.clear();
    EPGData::shared().clearEPGData();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::shared_ptr<StreamViewModel> model(const testing::StreamSpec& spec, const StreamPlayerMaker& maker) {
    auto c = testing::streamElement("s", spec);
    models_.push_back(std::make_shared<StreamViewModel>(c, testing::refOf(*c), *control_, maker));
    return models_.back();
  }
  QImage draw(StreamViewModel& m, QSize size) {
    view_ = std::make_unique<testing::QmlViewShot>();
    return view_->show("qml/media/stream/StreamComponentView.qml", {{"model", QVariant::fromValue<QObject*>(&m)}}, size,
                       Qt::black);
  }
  QQuickItem* find(const char* name) const { return view_->item()->findChild<QQuickItem*>(name); }
  // The item's frame in the view's coordinates.
  QRectF frame(const char* name) const {
    QQuickItem* item = find(name);
    if (item == nullptr) return {};
    return QRectF(item->mapToItem(view_->item(), QPointF(0, 0)), item->size());
  }

  FakeStreamPlayer* fake_ = nullptr;
  StreamPlayerMaker fakeMaker_ = [this] {
    fake_ = new FakeStreamPlayer();
    return sharedStreamPlayer(fake_);
  };
  std::vector<std::shared_ptr<StreamViewModel>> models_;  // outlive the views
  std::unique_ptr<testing::QmlViewShot> view_;
};

// A 1000 x 500 component: the guide is 960 x 165, 20 px from the left, right and bottom edges,
// in after 1 s of the model's clock and gone at the 6 s tick; the stream shows around it.
TEST_F(StreamView, GuideSlidesInOverTheStream) {
  auto m = model({.url = "http://127.0.0.1:9/live.ts", .epgid = "chan"}, fakeMaker_);
  m->play();
  draw(*m, QSize(1000, 500));
  for (int i = 0; i < 5; ++i) fake_->frame(QColor(220, 30, 30));
  QQuickItem* layer = find("epgLayer");
  ASSERT_NE(layer, nullptr);
  EXPECT_FALSE(layer->isVisible());
  seconds(0.999);
  EXPECT_FALSE(m->showEPG());
  seconds(0.001);
  EXPECT_TRUE(m->showEPG());
  // The slide up takes 1 s of the animation clock.
  EXPECT_TRUE(spinUntil([&] { return std::abs(frame("epgView").bottom() - 480) < 0.5; }, 10000))
      << frame("epgView").y();
  const QRectF guide = frame("epgView");
  EXPECT_NEAR(guide.x(), 20, 0.5);
  EXPECT_NEAR(guide.width(), 960, 0.5);
  EXPECT_NEAR(guide.height(), 165, 0.5);
  EXPECT_NEAR(guide.bottom(), 480, 0.5);
  // The logo box of a 165 px high guide: 176 x 132 with 16.5 px on either side.
  EXPECT_NEAR(frame("epgLogoBox").width(), 165 * 0.8 * 4 / 3 + 33, 0.5);
  const QImage shot = view_->grab();
  // The stream around the guide, and the guide darkened over it.
  const QColor stream = shot.pixelColor(500, 100);
  EXPECT_GT(stream.red(), 180);
  EXPECT_LT(stream.green(), 80);
  const QColor pane = shot.pixelColor(25, 475);
  EXPECT_LT(pane.red(), stream.red() - 50);
  EXPECT_LT(qGray(shot.pixel(10, 490)), qGray(stream.rgb()) + 1);
  seconds(5);
  EXPECT_FALSE(m->showEPG());
  EXPECT_TRUE(spinUntil([&] { return !layer->isVisible(); }, 10000));
  // The stream alone again.
  const QImage after = view_->grab();
  EXPECT_GT(after.pixelColor(25, 475).red(), 180);
}

// Without a guide the stream shows alone, whatever the timers say.
TEST_F(StreamView, NoGuideNoLayer) {
  auto m = model({.url = "http://127.0.0.1:9/live.ts", .epgid = "unknown"}, fakeMaker_);
  m->play();
  draw(*m, QSize(400, 200));
  seconds(1);
  EXPECT_TRUE(m->showEPG());
  spinFor(1500);
  EXPECT_FALSE(find("epgLayer")->isVisible());
}

// The view's sink is let go when the view goes; the player is stopped.
TEST_F(StreamView, ViewLetsThePlayerGo) {
  auto m = model({.url = "http://127.0.0.1:9/live.ts"}, fakeMaker_);
  m->play();
  draw(*m, QSize(400, 200));
  EXPECT_EQ(fake_->viewCount(), 1);
  fake_->frame(Qt::green);
  view_.reset();
  EXPECT_EQ(fake_->viewCount(), 0);
  fake_->frame(Qt::green);  // reaches no view
  EXPECT_TRUE(spinUntil([&] { return fake_->count("stop") == 1; }, 10000));
  EXPECT_TRUE(spinUntil([&] { return !m->isVisible(); }, 10000));
}

// A view removed while its stream still opens (a server that takes the connection and never
// answers): the stop runs on a worker and a main-thread timer keeps its time meanwhile.
TEST_F(StreamView, RemovedWhileOpening) {
  const int port = testing::freeTcpPort();
  testing::Server silent("python3",
                         {"-c", "import socket,time\n"
                                "s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                                "s.bind(('127.0.0.1'," +
                                    QString::number(port) +
                                    ")); s.listen(8)\n"
                                    "held=[]\n"
                                    "while True: held.append(s.accept())\n"});
  ASSERT_TRUE(spinUntil([&] { return testing::listening(port); }, 20000));
  auto m = model({.url = "http://127.0.0.1:" + std::to_string(port) + "/live.ts"},
                 [] { return sharedStreamPlayer(new VlcStreamPlayer()); });
  m->play();
  draw(*m, QSize(400, 200));
  spinFor(500);
  QElapsedTimer clock;
  qint64 last = 0, longest = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, clock.elapsed() - last);
    last = clock.elapsed();
  });
  tick.start(20);
  clock.start();
  view_.reset();
  m.reset();
  models_.clear();  // the slide goes with its view
  spinFor(1500);
  // Generous: a loaded machine may hold the thread back for a while, a stop on it for far longer.
  EXPECT_LT(longest, 3000) << "the main thread stood still for " << longest << " ms";
  EXPECT_TRUE(spinUntil([] { return VlcStreamPlayer::liveLibraries() == 0; }, 60000));
}

}  // namespace
}  // namespace oblanto
