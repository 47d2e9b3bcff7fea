/*
 * Builds playback components that play nothing and note their playback calls as text in a journal
 * the factory owns. Each component writes through a reference to that journal, so the calls of
 * several components stand in one list in the order they arrive. The factory must therefore
 * outlive the components it makes, and clearing its journal clears it for those already made.
 */
#include "support/recording_component_factory.h"

#include <cmath>

namespace oblanto::testing {
namespace {

class RecordingComponent final : public PlaybackComponent {
 public:
  RecordingComponent(ContentRef content, std::vector<std::string>& journal)
      : content_(std::move(content)), journal_(journal) {}

  const std::string& id() const override { return content_.id; }
  const std::string& name() const override { return content_.name; }
  const std::string& kind() const override { return content_.kind; }
  const ContentRef& content() const override { return content_; }
  void play() override { note("play"); }
  void stop() override { note("stop"); }
  // The duration goes onto the entry note() has just pushed, so note() has to come first. Parts of
  // a millisecond are cut off: 0.5 s on image img-1 gives "stopOver image img-1 500ms".
  void stopOver(double seconds) override {
    note("stopOver");
    journal_.back() += " " + std::to_string(static_cast<int>(seconds * 1000)) + "ms";
  }
  void pause(bool) override { note("pause"); }
  void resume() override { note("resume"); }
  void updateButtonState() override {}
  bool hasError() const override { return error_; }
  void clearError() override {
    error_ = false;
    note("clearError");
  }
  void setZ(double z) override { z_ = z; }
  // Rounded, not cut, so that a product just below a whole number does not read one too low: 1.25
  // s at rate 0.98 ends the entry with "1250ms x98%".
  void applyMasterTime(double position, double rate) override {
    note("masterTime");
    journal_.back() += " " + std::to_string(static_cast<int>(std::lround(position * 1000))) + "ms x" +
                       std::to_string(static_cast<int>(std::lround(rate * 100))) + "%";
  }
  // A synchronised video stands in as one that last sent its position 12 s into the file.
  std::optional<SyncTask> videoSyncTask() const override {
    if (content_.kind != "video" || content_.syncId.empty()) return std::nullopt;
    SyncTask task;
    task.action = SyncTaskAction::componentTimecode;
    task.syncid = content_.syncId;
    task.timecode = 12.0;
    task.playbackrate = 1.0;
    task.uuid = "VIDEO-" + content_.id;
    return task;
  }

 private:
  void note(const char* what) { journal_.push_back(std::string(what) + " " + content_.kind + " " + content_.id); }

  ContentRef content_;
  std::vector<std::string>& journal_;
  bool error_ = false;
  double z_ = 0;
};

}  // namespace

std::unique_ptr<PlaybackComponent> RecordingComponentFactory::makeComponentViewModel(const ContentRef& content,
                                                                                     PlayControl&, const PlayNode&) {
  // Counts on across clear(), which empties the journal alone.
  ++made_;
  return std::make_unique<RecordingComponent>(content, journal_);
}

}  // namespace oblanto::testing
