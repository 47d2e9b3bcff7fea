#include "media/shared/stream_player.h"

#include <QCoreApplication>
#include <QVideoFrame>
#include <QVideoSink>

namespace oblanto {

StreamPlayer::StreamPlayer(QObject* parent) : QObject(parent) {}

StreamPlayer::~StreamPlayer() = default;

void StreamPlayer::attachView(QVideoSink* sink) {
  if (sink == nullptr || views_.contains(sink)) return;
  views_.append(sink);
}

void StreamPlayer::detachView(QVideoSink* sink) {
  views_.removeAll(sink);
  views_.removeAll(nullptr);
}

void StreamPlayer::showFrame(const QVideoFrame& frame) {
  ++framesShown_;
  for (const auto& view : views_)
    if (view) view->setVideoFrame(frame);
}

std::shared_ptr<StreamPlayer> sharedStreamPlayer(StreamPlayer* player) {
  return std::shared_ptr<StreamPlayer>(player, [](StreamPlayer* p) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
      delete p;
      return;
    }
    // A queued call, not deleteLater(): it also runs in an event loop of a nested or no exec().
    QMetaObject::invokeMethod(
        app, [p] { delete p; }, Qt::QueuedConnection);
  });
}

}  // namespace oblanto
