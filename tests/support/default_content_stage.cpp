#include "support/default_content_stage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlEngine>
#include <QQuickView>
#include <QThread>
#include <QTimer>

#include <cmath>

#include "playback/model/group_play_node.h"
#include "playback/schedule_test_support.h"
#include "support/stepped_animation_driver.h"

namespace oblanto::testing {
namespace {

const std::filesystem::path kContent = std::filesystem::path(OBLANTO_DEFAULT_CONTENT_DIR);

}  // namespace

DefaultContentStage::DefaultContentStage(QSize size, TimePoint start, bool stepped, std::filesystem::path content)
    : oldHome_(qgetenv("OBLANTO_HOME")), timers_(start), stepped_(stepped) {
  if (content.empty()) content = kContent;
  qputenv("OBLANTO_HOME", home_.path().toUtf8());
  PlaybackEnvironment env;
  env.timers = &timers_;
  env.factory = &factory_;
  env.volumeState = &volume_;
  env.timeZone = [] { return berlin(); };
  env.random = [](std::size_t) { return std::size_t{0}; };
  env.contentDirectory = [content] { return content; };
  env.serialNumber = [] { return std::string("STAGESERIAL1"); };
  env.loadGroup = loadGroupPlayNode;
  control_ = std::make_unique<MainPlayControl>(env);

  view_ = std::make_unique<QQuickView>();
  // The views' modules are compiled in, under qrc:/.
  view_->engine()->addImportPath(QStringLiteral("qrc:/"));
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  view_->setColor(Qt::black);
  view_->setInitialProperties({{"playback", QVariant::fromValue<QObject*>(&control_->current())}});
  view_->setSource(QUrl(QStringLiteral("qrc:/Oblanto/PlaybackViews/PlayerProgram.qml")));
  for (const auto& e : view_->errors()) qWarning("%s", qPrintable(e.toString()));
  view_->resize(size);
  view_->show();
  // The X server maps the window in its own time; bounded at 20 s.
  QElapsedTimer waited;
  waited.start();
  while (!view_->isExposed() && waited.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  if (stepped_) SteppedAnimationDriver::shared().installOnce();
  // Whether each change of the main slide shows the model prepared ahead of it. The layer says
  // so first, then drops its prepared model; a model dropped unused is no longer the one prepared.
  SlideState& main = control_->current().observableMainSlide();
  QObject::connect(&main, &SlideState::preparedChanged, &main, [this, &main] { lastPrepared_ = main.prepared(); });
  QObject::connect(&main, &SlideState::modelChanged, &main, [this](SlideViewModel*, SlideViewModel* shown) {
    changeWasPrepared_ = shown != nullptr && shown == lastPrepared_;
  });
  control_->start();
  timers_.runDue();
  // The first slide fully in.
  for (int i = 0; i < 90; ++i) step();
}

DefaultContentStage::~DefaultContentStage() {
  view_.reset();
  control_.reset();
  qputenv("OBLANTO_HOME", oldHome_);
}

bool DefaultContentStage::ok() const { return view_->status() == QQuickView::Ready && view_->isExposed(); }

std::string DefaultContentStage::mainSlide() const {
  const SlideViewModel* m = control_->current().layer(Timeline::main).model();
  return m != nullptr && m->slide() != nullptr ? m->slide()->id() : "-";
}

bool DefaultContentStage::nextChange(std::chrono::milliseconds limit) {
  const SlideViewModel* before = control_->current().layer(Timeline::main).model();
  auto changed = [&] { return control_->current().layer(Timeline::main).model() != before; };
  QElapsedTimer waited;
  waited.start();
  auto began = std::chrono::steady_clock::now();
  while (!changed()) {
    const bool timed = before != nullptr && std::isfinite(before->duration());
    const auto next = timers_.nextFireTime();
    began = std::chrono::steady_clock::now();
    if (timed && next) {
      timers_.advanceTo(*next);
      if (changed()) break;
      // What the timer started (a delayed component fading in) comes to rest.
      began = std::chrono::steady_clock::now();
      if (stepped_) {
        for (int i = 0; i < 60; ++i) step();
      } else {
        run(std::chrono::milliseconds(700));
      }
      continue;
    }
    if (waited.elapsed() > limit.count()) return false;
    // A slide without end waits in real time, its clock going with it, as in the player: what it
    // prepares a little after it came on is prepared then.
    const auto from = std::chrono::steady_clock::now();
    run(std::chrono::milliseconds(10));
    if (changed()) break;
    // What the content's end posted (the slide moves on) runs here.
    began = std::chrono::steady_clock::now();
    timers_.advance(began - from);
  }
  changeBegan_ = began;
  return true;
}

QImage DefaultContentStage::step() {
  if (stepped_) SteppedAnimationDriver::shared().step();
  QCoreApplication::processEvents();
  return view_->grabWindow();
}

QImage DefaultContentStage::grab() {
  QCoreApplication::processEvents();
  return view_->grabWindow();
}

void DefaultContentStage::run(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
}

double blackShare(const QImage& image) {
  if (image.isNull()) return 1.0;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  long black = 0, points = 0;
  for (int y = 4; y < rgb.height(); y += 8) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 4; x < rgb.width(); x += 8) {
      const QRgb p = line[x];
      ++points;
      if (qRed(p) <= 10 && qGreen(p) <= 10 && qBlue(p) <= 10) ++black;
    }
  }
  return points > 0 ? static_cast<double>(black) / static_cast<double>(points) : 1.0;
}

}  // namespace oblanto::testing
