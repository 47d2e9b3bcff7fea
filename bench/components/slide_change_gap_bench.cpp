// The slide change as a viewer sees it, on the player's own views (needs an X display; run it
// under tests/support/with-xvfb):
//  1. each transition of the default content's loop (day program, then the evening program):
//     the longest gap between two frames in real time, and whether any frame of the change,
//     grabbed one animation frame at a time, was black at more than 2 % of its points;
//  2. the change to a slide with a 6000 x 4000 photo, made at run time: the longest frame gap
//     with the picture view (decoded off the main thread, at the size shown) against a
//     synchronous full-size decode of the same photo in the same run, and their ratio.
//
//   slide_change_gap_bench [rounds of the photo change, 5]
#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "playback/play_control.h"
#include "playback/schedule_test_support.h"
#include "playback/slide_state.h"
#include "support/content_elements.h"
#include "support/default_content_stage.h"
#include "support/element_slide.h"

Q_IMPORT_QML_PLUGIN(Oblanto_ComponentsPlugin)

namespace {

using namespace oblanto;
using namespace std::chrono_literals;

// Frame times of a window, in ms since it was made.
class FrameClock {
 public:
  explicit FrameClock(QQuickWindow& window) {
    clock_.start();
    QObject::connect(&window, &QQuickWindow::frameSwapped, [this] { frames_.push_back(now()); });
  }
  double now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
  // The longest wait for a frame from `from` to `to`: the first one counts from `from`.
  double longestGap(double from, double to) const {
    double last = from, worst = 0;
    for (double f : frames_) {
      if (f <= from) continue;
      if (f > to) break;
      worst = std::max(worst, f - last);
      last = f;
    }
    return worst;
  }

 private:
  QElapsedTimer clock_;
  std::vector<double> frames_;
};

void run(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Transition {
  std::string name;
  double longestGapMs = 0;
  double blackShare = 0;
};

using Changes = std::map<std::string, Transition>;

// Real time at full HD: the longest frame gap of each change.
void measureGaps(const char* at, int changes, Changes& out) {
  testing::DefaultContentStage stage(QSize(1920, 1080), testing::localTime(at), false);
  FrameClock frames(stage.view());
  stage.run(1500ms);
  for (int i = 0; i < changes; ++i) {
    const std::string from = stage.mainSlide();
    if (!stage.nextChange(60s)) break;
    const double start = frames.now();
    stage.run(1500ms);  // the longest transition is 1 s
    Transition& t = out[from + " -> " + stage.mainSlide()];
    t.name = from + " -> " + stage.mainSlide();
    t.longestGapMs = frames.longestGap(start, frames.now());
  }
}

// Every animation frame of each change grabbed, and the slide as it rests before: the largest
// share of near-black points (the default content has none at rest).
void sampleFrames(const char* at, int changes, Changes& out) {
  testing::DefaultContentStage stage(QSize(960, 540), testing::localTime(at), true);
  for (int i = 0; i < changes; ++i) {
    const std::string from = stage.mainSlide();
    double worst = testing::blackShare(stage.grab());
    if (!stage.nextChange(60s)) break;
    for (int f = 0; f < 90; ++f) worst = std::max(worst, testing::blackShare(stage.step()));
    Transition& t = out[from + " -> " + stage.mainSlide()];
    t.name = from + " -> " + stage.mainSlide();
    t.blackShare = worst;
  }
}

// A photo of 6000 x 4000 pixels: colour gradients under noise, so that it compresses like one.
void makePhoto(const QString& file) {
  QImage photo(6000, 4000, QImage::Format_RGB32);
  QPainter painter(&photo);
  QLinearGradient gradient(0, 0, 6000, 4000);
  gradient.setColorAt(0, QColor(40, 90, 160));
  gradient.setColorAt(0.5, QColor(200, 170, 60));
  gradient.setColorAt(1, QColor(30, 120, 50));
  painter.fillRect(photo.rect(), gradient);
  painter.end();
  QRandomGenerator random(7);
  for (int y = 0; y < photo.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
    for (int x = 0; x < photo.width(); ++x) {
      const int n = static_cast<int>(random.bounded(24)) - 12;
      const QRgb p = line[x];
      line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255), std::clamp(qBlue(p) + n, 0, 255));
    }
  }
  photo.save(file, "JPG", 90);
}

// A layer changing from a colour slide to the photo slide, in real time.
class PhotoChange {
 public:
  explicit PhotoChange(const std::filesystem::path& media) : media_(media) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [media] { return media; };
    control_ = std::make_unique<PlayControl>(env);
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    view_.setColor(Qt::black);
    view_.setInitialProperties({{"slideState", QVariant::fromValue<QObject*>(&layer_)}});
    view_.setSource(QUrl(QStringLiteral("qrc:/Oblanto/PlaybackViews/PlayerTimeline.qml")));
    for (const auto& e : view_.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
    view_.resize(1920, 1080);
    frames_ = std::make_unique<FrameClock>(view_);
    view_.show();
    run(1000ms);
  }

  enum class Photo { pictureView, wholeOnMainThread, none };

  // The longest frame gap of a change to a slide with the photo as a full-slide picture; with
  // `wholeOnMainThread`, to a plain slide over which the photo is decoded whole on the main
  // thread, as a picture view that neither reduces nor defers it would; with `none`, to a plain
  // slide.
  double change(const std::string& file, Photo kind) {
    const bool synchronous = kind == Photo::wholeOnMainThread;
    auto plain = slide("plain", "#203040");
    layer_.setElement(plain.get(), false, *control_);
    run(1200ms);
    auto photo = slide(kind == Photo::pictureView ? "photo" : "plain-again", "#203040");
    if (kind == Photo::pictureView) {
      auto picture = testing::element("picture", ComponentType::image, 0, 0, 1, 1);
      picture->data->setMediaFile(file);
      photo->add(picture);
    }
    const double start = frames_->now();
    layer_.setElement(photo.get(), false, *control_);
    std::unique_ptr<QObject> whole;
    if (synchronous) {
      QQmlComponent image(view_.engine());
      image.setData(QByteArrayLiteral("import QtQuick\nImage { anchors.fill: parent; asynchronous: false; "
                                      "fillMode: Image.PreserveAspectCrop }"),
                    QUrl());
      whole.reset(image.beginCreate(view_.rootContext()));
      auto* item = qobject_cast<QQuickItem*>(whole.get());
      item->setParentItem(view_.rootObject());
      item->setProperty("source", QUrl::fromLocalFile(QString::fromStdString((media_ / file).string())));
      image.completeCreate();
    }
    run(2000ms);
    const double gap = frames_->longestGap(start, frames_->now());
    whole.reset();
    layer_.clear();
    run(1200ms);
    return gap;
  }

 private:
  std::shared_ptr<testing::ElementSlide> slide(const std::string& id, const std::string& colour) {
    auto s = std::make_shared<testing::ElementSlide>("30", media_, id);
    s->effects.push_back(testing::colourEffect(colour));
    s->in = s->out = testing::transition(animationType::fade, 0.5f);
    slides_.push_back(s);
    return s;
  }

  std::filesystem::path media_;
  // Kept for the run: the layer's models point at their slides.
  std::vector<std::shared_ptr<testing::ElementSlide>> slides_;
  ManualPlaybackTimers timers_;
  VolumeState volume_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
  SlideState layer_{Timeline::main};
  QQuickView view_;
  std::unique_ptr<FrameClock> frames_;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QSG_RENDER_LOOP", "basic");
  QGuiApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const QStringList args = app.arguments();
  const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;

  // The photo change first: the frame-stepped sampling below keeps animation time for itself.
  QTemporaryDir media;
  const std::filesystem::path folder = media.path().toStdString();
  QElapsedTimer made;
  made.start();
  makePhoto(media.filePath(QStringLiteral("photo-0.jpg")));
  std::printf("photo 6000 x 4000 made in %.1f s\n", static_cast<double>(made.elapsed()) / 1000.0);
  std::vector<double> async, sync, none, small;
  QImage(64, 64, QImage::Format_RGB32).save(media.filePath(QStringLiteral("small.jpg")), "JPG");
  {
    PhotoChange change(folder);
    for (int r = 0; r < rounds; ++r) {
      // A copy per change, so no change finds the picture in the image cache.
      for (const auto kind : {PhotoChange::Photo::pictureView, PhotoChange::Photo::wholeOnMainThread}) {
        const bool synchronous = kind == PhotoChange::Photo::wholeOnMainThread;
        const QString name = QStringLiteral("photo-%1-%2.jpg").arg(synchronous ? "sync" : "async").arg(r);
        QFile::copy(media.filePath(QStringLiteral("photo-0.jpg")), media.filePath(name));
        (synchronous ? sync : async).push_back(change.change(name.toStdString(), kind));
      }
      none.push_back(change.change("", PhotoChange::Photo::none));
      small.push_back(change.change("small.jpg", PhotoChange::Photo::pictureView));
    }
  }

  Changes changes;
  measureGaps("2026-12-16 10:00", 5, changes);
  measureGaps("2026-12-16 19:00", 2, changes);
  sampleFrames("2026-12-16 10:00", 5, changes);
  sampleFrames("2026-12-16 19:00", 2, changes);

  std::printf("default content, per transition (1920 x 1080 real time; every frame sampled at 960 x 540):\n");
  bool anyBlack = false;
  for (const auto& [name, t] : changes) {
    const bool black = t.blackShare > 0.02;
    anyBlack = anyBlack || black;
    std::printf("  %-20s longest frame gap %6.1f ms, black frame: %s (largest black share %.3f)\n", name.c_str(),
                t.longestGapMs, black ? "YES" : "no", t.blackShare);
  }
  std::printf("default content loop: %s\n", anyBlack ? "a change showed black" : "no black frame at any change");

  const double before = median(sync), after = median(async);
  std::printf("change to a 6000 x 4000 photo, longest frame gap, median of %d: synchronous full-size decode %.1f ms, "
              "picture view %.1f ms, ratio %.1f (the same change without a picture: %.1f ms, with a 64 x 64 one: "
              "%.1f ms)\n",
              rounds, before, after, after > 0 ? before / after : 0.0, median(none), median(small));
  return anyBlack ? 1 : 0;
}
