/*
 * Turns slide and component plays into play-log rows. Each play call builds its facts with a
 * facts() overload, has the collector make a log entry from them and writes it straight away. The
 * component overload starts from the slide's facts when there is a slide and then overwrites what
 * differs, so a change to the slide facts also reaches component rows.
 */
#include "playback/play_log_slide_recorder.h"

#include "core/play_log/play_log_collector.h"
#include "playback/model/filter_schedule_text.h"

namespace oblanto {

// Climbs the parent chain one level at a time. A missing parent makes each level above it null,
// and column() leaves those columns empty: a slide whose timeline has no parent logs its
// composition but no program, channel or content group.
PlayFacts PlayLogSlideRecorder::facts(const PlaybackState& startState, const PlayNode& slide, TimePoint startTime) {
  auto column = [](const PlayNode* node) -> std::optional<PlayLogNode> {
    if (node == nullptr) return std::nullopt;
    return PlayLogNode{filterScheduleText(node->name()), node->id()};
  };
  const PlayNode* timeline = slide.parent();
  const PlayNode* program = timeline != nullptr ? timeline->parent() : nullptr;
  const PlayNode* channel = program != nullptr ? program->parent() : nullptr;
  const PlayNode* root = channel != nullptr ? channel->parent() : nullptr;
  PlayFacts f;
  f.logType = PlayLog::LogType::Slide;
  f.start = startTime;
  f.composition = column(&slide);
  f.program = column(program);
  f.channel = column(channel);
  f.contentGroup = column(root);
  f.estimatedDuration = slide.plannedDuration();
  if (std::string ref = slide.customerRef(); !ref.empty()) f.referenceId = std::move(ref);
  f.trigger = startState.trigger.description();
  f.scheduler = std::string(playLogText(startState.schedulerState));
  return f;
}

PlayFacts PlayLogSlideRecorder::facts(const PlaybackState& state, const PlayNode* slide, const ComponentPlay& play) {
  PlayFacts f;
  if (slide != nullptr) {
    f = facts(state, *slide, play.startTime);
  } else {
    f.trigger = state.trigger.description();
    f.scheduler = std::string(playLogText(state.schedulerState));
  }
  f.logType = PlayLog::LogType::Component;
  f.start = play.startTime;
  // The component's own duration when it has one, else the slide's planned one.
  if (play.plannedDuration) f.estimatedDuration = play.plannedDuration;
  // Replaces the slide's customer reference copied above, so the row carries the component's own.
  f.referenceId = play.referenceId;
  f.customerId = play.name;
  f.componentId = play.id;
  return f;
}

void PlayLogSlideRecorder::componentPlayed(const PlaybackState& state, const PlayNode* slide, const ComponentPlay& play) {
  collector_.writePlayLogToFile(collector_.makePlayLog(facts(state, slide, play)));
}

void PlayLogSlideRecorder::slidePlayed(const PlaybackState& startState, const PlayNode& slide, TimePoint startTime,
                                       TimePoint) {
  collector_.writePlayLogToFile(collector_.makePlayLog(facts(startState, slide, startTime)));
}

}  // namespace oblanto
