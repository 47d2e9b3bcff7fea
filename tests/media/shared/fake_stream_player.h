/*
 * Stands in for a stream backend: playback commands are appended as text to a call list, in order,
 * and change no state by themselves. A test plays the backend's part by reporting a state, telling
 * new metadata or handing over a painted frame, which the code under test receives through the
 * base class's signals and showFrame.
 */
#pragma once

#include <QColor>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <optional>
#include <string>
#include <vector>

#include "media/shared/stream_player.h"

namespace oblanto::testing {

// A stream player that records what it is asked and reports the states and frames a test gives it.
class FakeStreamPlayer final : public StreamPlayer {
 public:
  bool setMedia(const QUrl& url) override {
    calls.push_back("media " + url.toString().toStdString());
    url_ = url;
    return true;
  }
  std::optional<QUrl> mediaUrl() const override { return url_; }
  void play() override { calls.push_back("play"); }
  void pause() override { calls.push_back("pause"); }
  void stop() override { calls.push_back("stop"); }
  // The number is cut to three characters: 1.5 is recorded as "rate 1.5", but 0.25 as "rate 0.2".
  void setRate(float rate) override { calls.push_back("rate " + std::to_string(rate).substr(0, 3)); }
  void setPosition(float position) override { calls.push_back("position " + std::to_string(position).substr(0, 3)); }
  int subtitleCount() const override { return static_cast<int>(subtitles.size()); }
  std::vector<int> subtitleIndexes() const override { return subtitles; }
  int currentSubtitleIndex() const override { return subtitle; }
  void setSubtitleIndex(int index) override {
    calls.push_back("subtitle " + std::to_string(index));
    subtitle = index;
  }
  bool hasAudioOutput() const override { return audio; }
  int audioVolume() const override { return volume; }
  // Leaves no entry in calls; a test reads the volume itself.
  void setAudioVolume(int percent) override { volume = percent; }
  void logToConsole() override { calls.push_back("log"); }

  StreamMeta meta() const override { return told; }

  void report(StreamState state) { emit stateChanged(state); }
  // The stream tells about itself.
  void tell(StreamMeta meta) {
    // Stored before the signal, so a slot that calls meta() gets the new value.
    told = std::move(meta);
    emit metaChanged();
  }
  // A frame of one colour, as the decoder would hand it over.
  void frame(const QColor& colour, QSize size = {64, 32}) {
    QVideoFrame f(QVideoFrameFormat(size, QVideoFrameFormat::Format_BGRX8888));
    if (!f.map(QVideoFrame::WriteOnly)) return;
    for (int y = 0; y < size.height(); ++y) {
      // Rows are found by the mapped stride, which may be wider than four bytes a pixel.
      uchar* line = f.bits(0) + y * f.bytesPerLine(0);
      for (int x = 0; x < size.width(); ++x) {
        line[4 * x] = static_cast<uchar>(colour.blue());
        line[4 * x + 1] = static_cast<uchar>(colour.green());
        line[4 * x + 2] = static_cast<uchar>(colour.red());
        line[4 * x + 3] = 255;
      }
    }
    // The write mapping ends before the frame is handed on, so a receiver can map it for reading.
    f.unmap();
    showFrame(f);
  }
  // Counts whole entries: "rate" does not match "rate 1.5".
  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }

  StreamMeta told;
  std::vector<std::string> calls;
  std::vector<int> subtitles;
  int subtitle = -1;
  bool audio = true;
  int volume = 100;

 private:
  std::optional<QUrl> url_;
};

}  // namespace oblanto::testing
